// Headers of the mapset-wide subfiles: TYP, TRF, MMR, MD2, IDX (ISM.IDX),
// QSI, SID and JCV. Each is checked against its signature and keeps its
// first bytes with the few values the commands need; a subfile whose header
// is not what its type promises is marked and treated as unknown.
#include <algorithm>
#include <cstring>
#include <memory>

#include "img/block_io.h"
#include "img/product_key.h"
#include "img/product_section.h"
#include "img/reader.h"
#include "io/bytes.h"
#include "io/messages.h"

namespace vuk {

namespace {

constexpr uint32_t auxHeaderLimit = 512;

// How one kind is checked.
struct AuxRule {
  uint32_t kind;
  uint32_t minimumSize;        // smaller subfiles keep nothing
  uint32_t minimumLength;      // the header length (u16 at 0) must be at least this; 0: not tested
  const char* signature;       // nullptr: no signature
  uint32_t signatureAt;
  const char* warningName;     // the name in the warning
};

constexpr AuxRule auxRules[] = {
    {kindTyp, 91, 91, "GARMIN TYP", 2, "TYP"},
    {kindTrf, 73, 73, "GARMIN TRF", 2, "TRF"},
    {kindMmr, 150, 150, "GARMIN MMR", 2, "MMR"},
    {kindMd2, 73, 0, nullptr, 0, nullptr},
    {kindIdx, 33, 0, "ISM.IDX", 4, "ISM"},
    {kindQsi, 18, 0, "QSI", 0, "QSI"},
    {kindSid, 42, 0, "GARMIN SID", 0, "SID"},
    {kindJcv, 108, 0, "GARMIN JCV", 2, "JCV"},
};

const AuxRule* ruleFor(uint32_t kind) {
  for (const AuxRule& rule : auxRules)
    if (rule.kind == kind) return &rule;
  return nullptr;
}

// The header is too short to be used (kept without information).
bool headerTooShort(const AuxRule& rule, const std::vector<uint8_t>& header) {
  if (rule.minimumLength != 0 && readU16(header.data()) < rule.minimumLength) return true;
  if (rule.kind == kindIdx && readU32(header.data()) <= 32) return true;
  return false;
}

// The MMR keeps its map number at a place its header names; the product key
// of its records derives from it.
bool readMmrProduct(const ImgFile& file, const ByteSource& source, const Subfile& subfile, AuxInfo& info,
                    Messages& messages) {
  const uint8_t* header = info.header.data();
  const uint32_t size = subfile.size;
  if (readU32(header + 0x84) <= 3 || readU16(header + 0x88) <= 3) return true;
  const uint32_t valueAt = readU32(header + 0x80);
  if (static_cast<uint64_t>(valueAt) + 4 > size) return true;
  uint8_t stored[4];
  if (reportFailure(messages, readSubfileBytes(file, source, subfile, valueAt, stored, 4))) return false;
  info.storedValue = readU32(stored);
  if (info.storedValue == 0) return true;

  const uint16_t recordSize = readU16(header + 0x40);
  if (recordSize <= 4) return true;
  const ProductSectionPlace place{productKey(info.storedValue), readU32(header + 0x38), readU32(header + 0x3c),
                                  recordSize};
  if (!readProductSection(file, source, subfile, place, info.product, messages))
    return false;
  if (const auto ids = info.product.firstIds()) {
    info.familyId = ids->familyId;
    info.productId = ids->productId;
  }
  return true;
}

void keepValues(AuxInfo& info) {
  const uint8_t* header = info.header.data();
  switch (info.kind) {
    case kindTyp:
      info.codePage = readU16(header + 0x15);
      info.familyId = readU16(header + 0x2f);
      info.productId = readU16(header + 0x31);
      break;
    case kindTrf:
      info.codePage = readU16(header + 0x27);
      break;
    case kindMmr:
      info.codePage = readU16(header + 0x8c);
      break;
    case kindQsi:
      info.familyId = readU16(header + 0x10);
      break;
    case kindJcv:
      if (readU16(header + 0x62) > 7) {
        const uint32_t at = readU32(header + 0x5e);
        if (static_cast<uint64_t>(at) + 8 < info.header.size()) {
          info.hasJcvValues = true;
          info.jcvValues = {readU32(header + at), readU32(header + at + 4)};
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool readAuxHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages) {
  const AuxRule* rule = ruleFor(subfile.kind);
  if (rule == nullptr) return true;
  const uint32_t size = subfile.size;
  if (size < rule->minimumSize) return true;

  AuxInfo info;
  info.header.resize(std::min(size, auxHeaderLimit));
  if (reportFailure(messages, readSubfileBytes(file, source, subfile, 0, info.header.data(),
                                               static_cast<uint32_t>(info.header.size()))))
    return false;
  if (headerTooShort(*rule, info.header)) return true;
  if (rule->signature != nullptr &&
      !bytesEqual(info.header.data() + rule->signatureAt, rule->signature, std::strlen(rule->signature))) {
    messages.warning("== Warning: Bad data in %s subfile, file %s.\n", rule->warningName, file.path.c_str());
    subfile.kind = kindOther;
    subfile.badData = 1;
    return true;
  }

  info.kind = subfile.kind;
  keepValues(info);
  if (info.kind == kindMmr && !readMmrProduct(file, source, subfile, info, messages)) return false;

  if (file.isStandalone()) {
    file.soloFamilyId = info.familyId;
    file.soloProductId = info.productId;
    file.soloCodePage = info.codePage;
  }
  subfile.header = std::make_unique<SubfileHeader>(std::move(info));
  return true;
}

}  // namespace vuk

// Input files that are no container: a subfile saved as a file of its own
// (a .typ beside the maps, say), recognised by its name ending and content.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "img/reader.h"
#include "io/bytes.h"
#include "io/format.h"

namespace vuk {

namespace {

// The bound is tested before the compare, so a text that would pass count gives false and no byte
// behind it is read.
bool hasText(const uint8_t* bytes, uint32_t count, uint32_t at, const char* text) {
  size_t length = std::strlen(text);
  return at + length <= count && bytesEqual(bytes + at, text, length);
}

// The content test of the row for this ending, with the values it keeps.
bool endingApplies(ImgFile& file, uint32_t kind, const uint8_t* bytes, uint32_t n) {
  // The length the file states for its own header. A value is taken only when both this length and
  // the n bytes at hand reach past it.
  uint32_t headerLength = n >= 2 ? readU16(bytes) : 0;
  switch (kind) {
    case kindTyp:
      if (n <= 17 || !hasText(bytes, n, 2, "GARMIN TYP")) return false;
      // 51 is where the last of the three values ends: the u16 at 0x31 (49) fills bytes 49 and 50.
      // A shorter header still counts as a TYP, but the solo values stay as they were. The limits
      // 41 and 142 below follow from 0x27 and 0x8c in the same way.
      if (n >= 51 && headerLength >= 51) {
        file.soloCodePage = readU16(bytes + 0x15);
        file.soloFamilyId = readU16(bytes + 0x2f);
        file.soloProductId = readU16(bytes + 0x31);
      }
      return true;
    case kindTrf:
      if (n <= 17 || !hasText(bytes, n, 2, "GARMIN TRF")) return false;
      if (n >= 41 && headerLength >= 41) file.soloCodePage = readU16(bytes + 0x27);
      return true;
    case kindMmr:
      if (n <= 17 || !hasText(bytes, n, 2, "GARMIN MMR")) return false;
      if (n >= 142 && headerLength >= 142) file.soloCodePage = readU16(bytes + 0x8c);
      return true;
    case kindMd2:
      return n >= 4 && readU32(bytes) == 236;
    case kindIdx:
      return n > 52 && hasText(bytes, n, 4, "ISM.IDX");
    case kindQsi:
      return n > 16 && hasText(bytes, n, 0, "QSI");
    case kindSid:
      return n > 16 && hasText(bytes, n, 0, "GARMIN SID");
    case kindJcv:
      return n > 17 && hasText(bytes, n, 2, "GARMIN JCV");
    default:
      return false;
  }
}

// The kinds known by content alone: "GARMIN " and the type at byte 2.
SubfileKind kindByContent(const uint8_t* bytes, uint32_t n) {
  if (n <= 31 || !bytesEqual(bytes + 2, "GARMIN ", 7)) return kindNone;
  for (const KindRow& row : kindTable)
    if (row.knownByContent && bytesEqual(bytes + 9, row.type, 3)) return row.kind;
  return kindNone;
}

// Only text is folded to lower case, so ending must be given in lower case. The cast to unsigned
// char is needed because tolower is undefined for negative values.
bool endsWithIgnoringCase(const std::string& text, const char* ending) {
  size_t length = std::strlen(ending);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != ending[i]) return false;
  return true;
}

}  // namespace

bool identifyStandalone(ImgFile& file, const uint8_t* bytes, uint32_t count, const LoadSettings& settings) {
  if (file.path.size() <= 3) return false;
  for (const KindRow& row : kindTable) {
    if (row.ending == nullptr || !endsWithIgnoringCase(file.path, row.ending)) continue;
    if (endingApplies(file, row.kind, bytes, count)) {
      file.soloClass = row.mapClass;
      file.soloKind = row.kind;
      return true;
    }
    break;
  }
  if (const SubfileKind kind = kindByContent(bytes, count); kind != kindNone) {
    file.soloClass = classOther;
    file.soloKind = kind;
    return true;
  }
  if (settings.acceptOtherData) {
    file.soloClass = classOther;
    file.soloKind = kindNone;
    return true;
  }
  return false;
}

// Needs the soloKind that identifyStandalone sets. The Subfile goes into file.solo before its
// header is read, so it stays there when the reading fails.
bool describeStandalone(ImgFile& file, const ByteSource& source, Messages& messages) {
  auto solo = std::make_unique<Subfile>();
  solo->kind = file.soloKind;
  solo->name.fill(' ');
  std::string base = baseName(file.path);
  // The name ends at the first dot or control character and keeps its padding of blanks: "map.typ"
  // gives "map".
  for (size_t i = 0; i < base.size() && i < solo->name.size(); ++i) {
    auto c = static_cast<unsigned char>(base[i]);
    if (c == '.' || c < 0x20) break;
    solo->name[i] = static_cast<char>(c);
  }
  // The report name has three characters for every code, while typeOfKind is empty for kindNone
  // and too short for this copy.
  std::memcpy(solo->type.data(), kindName(file.soloKind), 3);
  // Sizes are 32 bits wide, so a larger file is cut to UINT32_MAX instead of wrapping to a small
  // number.
  solo->size = static_cast<uint32_t>(std::min<uint64_t>(file.fileSize, UINT32_MAX));
  solo->declaredSize = solo->size;
  file.solo = std::move(solo);
  Subfile& subfile = *file.solo;

  const bool ok = readSubfileHeader(file, source, subfile, messages);
  // Product records, where there are any, supply the IDs; otherwise those set earlier stay.
  if (const auto ids = subfile.tre() ? subfile.tre()->product.firstIds() : std::nullopt) {
    file.soloFamilyId = ids->familyId;
    file.soloProductId = ids->productId;
  }
  return ok;
}

}  // namespace vuk

// Collects the facts of a report from the model, for the text report and
// the JSON document alike.
#include "report/report_facts.h"

#include <algorithm>

#include "img/directory_entry.h"
#include "img/header_sector.h"
#include "img/product_code.h"
#include "img/tre_layout.h"
#include "report/kept_bytes.h"

namespace vuk::report {

namespace {

// Texts of 'F' and 'V' records are taken up to this many characters.
constexpr uint32_t recordTextLimit = 198;
constexpr uint32_t firstTextOffset = 11;

// The product code: 12 characters of 6 bits each (plus 32), four to each
// group of 3 bytes; the group at 0x36 holds the first four, the one at 0x30
// the last four. Trailing blanks are dropped.
std::string productCode(const KeptBytes& header) {
  uint8_t packed[packedProductCodeLength];
  for (size_t i = 0; i < packedProductCodeLength; ++i) packed[i] = header.u8(headersector::productCode + i);
  return unpackProductCode(packed);
}

// The text that starts at start and must end (with its zero byte) before end.
// found tells whether that zero byte was met; next is the offset behind it.
bool boundedText(const KeptBytes& record, uint32_t start, uint32_t end, MapTexts::Text& text, uint32_t& next) {
  for (uint32_t at = start; at < end && record.holds(at, 1); ++at) {
    uint8_t c = record.u8(at);
    if (c == 0) {
      text.counts = at > start;
      next = at + 1;
      return true;
    }
    text.text.push_back(static_cast<char>(c));
  }
  text.text.clear();
  return false;
}

MapTexts mapTexts(const KeptBytes& record, uint32_t end) {
  MapTexts texts;
  uint32_t next = firstTextOffset;
  if (boundedText(record, next, end, texts.first, next) && boundedText(record, next, end, texts.second, next))
    boundedText(record, next, end, texts.third, next);
  return texts;
}

// A text of at most limit bytes from at, up to its first zero byte.
std::string storedText(const KeptBytes& bytes, uint64_t at, uint64_t limit) {
  std::string text;
  for (uint64_t i = 0; i < limit && bytes.holds(at + i, 1); ++i) {
    uint8_t c = bytes.u8(at + i);
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// TYP, MMR and QSI carry their IDs in their own header.
std::optional<ProductPair> auxPair(const ImgFile& file, const ImgMap& map) {
  bool carriesIds = map.mapClass == classTyp || map.mapClass == classMmr || map.mapClass == classQsi;
  const AuxInfo* aux = file.aux(map);
  if (!carriesIds || aux == nullptr || aux->familyId + aux->productId == 0) return std::nullopt;
  return ProductPair{aux->familyId, aux->productId};
}

MapFacts factsOf(const ImgFile& file, uint32_t index, const ImgMap& map) {
  MapFacts facts;
  facts.index = index;
  facts.name.assign(map.name.data(), map.name.size());
  facts.mapClass = map.mapClass;
  facts.mapNumber = map.mapNumber;
  facts.totalSize = map.totalSize;
  facts.subfileCount = map.subfileCount;
  facts.badData = map.badDataCount != 0;
  facts.codePage = file.codePage(map);
  facts.routable = file.hasNod(map);
  facts.dem = file.hasDem(map);

  std::optional<ProductPair> pair = auxPair(file, map);
  if (const TreInfo* tre = file.tre(map)) {
    KeptBytes header(tre->header);
    facts.hasTre = true;
    facts.drawPriority = header.u8(tre::drawPriority);
    facts.transparent = (header.u8(tre::flags) & tre::transparentFlag) != 0;
    facts.signedMap = tre::isSignedMap(header.u16(tre::headerLength), header.u32(tre::signatureFirst),
                                       header.u32(tre::signatureSecond));
    // The first product record of the TRE names the map's product.
    if (const auto ids = tre->product.firstIds(); ids && ids->familyId + ids->productId != 0)
      pair = ProductPair{ids->familyId, ids->productId};
    else if (ids)
      pair.reset();
    KeptBytes levels(tre->levelTable);
    for (uint64_t i = 0; i < levels.size() / tre::levelRecordSize; ++i)
      facts.levelBits.push_back(levels.u8(tre::levelRecordSize * i + 1));
    facts.hasBounds = true;
    facts.bounds = mapBounds(*tre);
  }

  facts.ids = pair;
  if (const MpsRecordRef* record = file.mapRecord(map)) {
    facts.hasRecord = true;
    KeptBytes bytes(file.recordBytes(*record));
    if (!pair && record->length > 6 && bytes.size() != 0) facts.ids = ProductPair{bytes.u16(5), bytes.u16(3)};
    if (record->length > 22 && bytes.size() != 0) facts.texts = mapTexts(bytes, record->length - 8);
  }
  return facts;
}

MpsRecordFacts factsOf(const KeptBytes& r, uint8_t letter, uint32_t t) {
  MpsRecordFacts facts;
  facts.letter = letter;
  facts.length = t;
  const ProductPair ids{r.u16(5), r.u16(3)};
  switch (letter) {
    case 'F':
      if (t >= 7) facts.ids = ids;
      if (t > 7) facts.name = storedText(r, 7, std::min(t - 7, recordTextLimit));
      break;
    case 'V':
      if (t <= 3) break;
      facts.name = storedText(r, 3, std::min(t - 3, recordTextLimit));
      if (r.u8(t - 2) == 0) facts.lastByte = r.u8(t - 1);
      break;
    case 'D':
      if (t <= 10) break;
      facts.levels = std::pair<uint8_t, uint8_t>(r.u8(7), r.u8(8));
      facts.levelValue = r.u32(3);
      break;
    case 'L':
      if (t <= 6) break;
      facts.ids = ids;
      if (t > 21) {
        facts.mapId = r.u32(t - 8);
        facts.mapNumber = r.u32(7);
        facts.lastValue = r.u32(t - 4);
        facts.texts = mapTexts(r, t - 8);
      }
      break;
    case 'M':
      if (t <= 6) break;
      facts.mapId = r.u32(3);
      if (t > 12) {
        facts.levels = std::pair<uint8_t, uint8_t>(r.u8(11), r.u8(12));
        facts.levelValue = r.u32(7);
      }
      break;
    case 'P':
      if (t <= 6) break;
      facts.ids = ids;
      if (t > 12) facts.values = std::array<uint16_t, 3>{r.u16(7), r.u16(9), r.u16(11)};
      break;
    default:
      break;
  }
  return facts;
}

}  // namespace

std::optional<HeaderFacts> headerFacts(const ImgFile& file) {
  if (file.fatEnd() == 0 || file.headerArea.empty()) return std::nullopt;
  KeptBytes header(file.headerArea);
  HeaderFacts facts;
  facts.date = headerDate(header, headersector::creationDate);
  for (uint32_t i = 0; i < 6; ++i) facts.signature.push_back(static_cast<char>(header.u8(headersector::signatureDisk + i)));
  facts.scrambleByte = file.scrambleByte();
  facts.versionMajor = header.u8(headersector::versionMajor);
  facts.versionMinor = header.u8(headersector::versionMinor);
  facts.mapSourceFlag = header.u8(headersector::mapSourceFlag);
  facts.productCode = productCode(header);
  // The first character stays even when it is a blank or a control byte (a
  // zero byte ends the text).
  facts.description = file.description();
  if (const uint8_t first = header.u8(headersector::descriptionFirst); facts.description.empty() && first != 0)
    facts.description.push_back(static_cast<char>(first));
  return facts;
}

std::vector<MapFacts> mapFacts(const ImgFile& file) {
  std::vector<MapFacts> maps;
  for (const auto& [index, map] : file.mapsInOrder()) maps.push_back(factsOf(file, index, map));
  return maps;
}

std::vector<SubfileFacts> subfileFacts(const ImgFile& file) {
  std::vector<SubfileFacts> subfiles;
  if (file.subfiles.empty()) return subfiles;
  for (const FirstPart& part : file.directory.firstParts) {
    const Subfile* subfile = file.subfileOf(part);
    if (subfile == nullptr) {
      SubfileFacts unmade;
      unmade.dirOffset = part.dirOffset;
      unmade.made = false;
      subfiles.push_back(std::move(unmade));
      continue;
    }
    SubfileFacts facts;
    facts.name.assign(subfile->name.data(), subfile->name.size());
    facts.type.assign(subfile->type.data(), subfile->type.size());
    facts.kind = subfile->kind;
    facts.size = subfile->size;
    facts.dirOffset = subfile->dirOffset;
    facts.firstBlock = dirent::blockAt(file.headerArea.data() + subfile->dirOffset, 0);
    if (file.blockSize != 0) {
      const uint64_t blocks = (static_cast<uint64_t>(subfile->size) + file.blockSize - 1) / file.blockSize;
      facts.parts = static_cast<uint32_t>(std::max<uint64_t>(1, (blocks + blocksPerEntry - 1) / blocksPerEntry));
    }
    const TreInfo* tre = subfile->tre();
    const AuxInfo* aux = subfile->aux();
    facts.scrambled = (tre != nullptr && tre->product.key != 0) || (aux != nullptr && aux->product.key != 0);
    facts.damaged = subfile->badData != 0 || subfile->fatDefects != 0;
    subfiles.push_back(std::move(facts));
  }
  return subfiles;
}

std::optional<StandaloneFacts> standaloneFacts(const ImgFile& file) {
  if (file.soloClass == 0) return std::nullopt;
  StandaloneFacts facts;
  // A map subfile on its own is named by its kind.
  facts.kindName = className(file.soloClass);
  if (file.soloClass == classOther) facts.kindName = file.soloKind == kindNone ? " ? " : kindName(file.soloKind);
  facts.size = file.fileSize;
  facts.familyId = file.soloFamilyId;
  facts.productId = file.soloProductId;
  facts.codePage = file.soloCodePage;
  facts.name = baseName(file.path);
  return facts;
}

std::vector<MpsRecordFacts> mpsRecordFacts(const ImgFile& file) {
  std::vector<MpsRecordFacts> records;
  if (file.mpsLength == 0 || file.mpsData.empty()) return records;
  for (const MpsRecordRef& record : file.mpsRecords) {
    KeptBytes bytes(file.recordBytes(record));
    if (bytes.size() == 0) continue;  // not within the data the reader kept
    records.push_back(factsOf(bytes, record.letter, record.length));
  }
  return records;
}

}  // namespace vuk::report

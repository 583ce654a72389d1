// One row per map in directory order: name, class, size, subfile count, code
// page, draw priority with the transparent and signed flags, Product and
// Family ID, and the names of its MPS map record.
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {

constexpr uint32_t treFlags = 0x3f;
constexpr uint32_t trePriority = 0x40;
constexpr uint8_t transparentBit = 0x02;

// Family and Product ID as far as the row knows them.
struct ProductPair {
  uint32_t familyId = 0;
  uint32_t productId = 0;
  bool any() const { return familyId + productId != 0; }
};

// TYP, MMR and QSI carry their IDs in their own header.
ProductPair auxPair(const ImgMap& map) {
  bool carriesIds = map.mapClass == classTyp || map.mapClass == classMmr || map.mapClass == classQsi;
  if (!carriesIds || map.aux == nullptr) return {};
  return {map.aux->familyId, map.aux->productId};
}

const MpsRecordRef* mapRecord(const ImgFile& file, const ImgMap& map) {
  if (map.mpsRecord < 0 || static_cast<size_t>(map.mpsRecord) >= file.mpsRecords.size()) return nullptr;
  return &file.mpsRecords[static_cast<size_t>(map.mpsRecord)];
}

void printMapRow(const ImgFile& file, const ImgMap& map, const RunOptions& options) {
  std::string name(map.name.data(), map.name.size());
  message(" %s %s %9u%3u", name.c_str(), className(map.mapClass), map.totalSize, map.subfileCount);
  if (map.badDataCount != 0) message(" ???");

  ProductPair pair = auxPair(map);
  const MpsRecordRef* record = mapRecord(file, map);
  if (map.codePage != 0) {
    message("%6u", map.codePage);
  } else if (map.tre != nullptr || record != nullptr || pair.any()) {
    message("      ");
  } else {
    message("\n");
    return;
  }

  if (map.tre != nullptr) {
    KeptBytes tre(map.tre->header);
    uint8_t flags = tre.u8(treFlags);
    bool signedMap = tre.u16(0) > 248 && tre.u32(0xf1) != 0 && tre.u32(0xf5) != 0;
    message(" %3u %c%c", static_cast<unsigned>(tre.u8(trePriority)), flags & transparentBit ? 'T' : ' ',
            signedMap ? 'S' : ' ');
    // The first product record of the TRE names the map's product.
    const ProductSection& product = map.tre->product;
    if (product.present() && product.records.size() >= 3)
      pair = {readU16(product.records.data()), product.records[2]};
  } else if (record != nullptr || pair.any()) {
    message("        ");
  }

  KeptBytes recordBytes;
  if (record != nullptr) {
    recordBytes = mpsRecordBytes(file, *record);
    if (pair.any())
      message("%4u %5u", pair.productId, pair.familyId);
    else if (record->length > 6 && recordBytes.size() != 0)
      message("%4u %5u", static_cast<unsigned>(recordBytes.u16(3)), static_cast<unsigned>(recordBytes.u16(5)));
  } else if (pair.any()) {
    message("%4u %5u", pair.productId, pair.familyId);
  }

  if (record != nullptr && record->length > 22 && recordBytes.size() != 0) {
    MapTexts texts = mapTexts(recordBytes, record->length - 8);
    if (texts.second.counts) message("  %s", texts.second.text.c_str());
    if (options.verbose) printThirdAndFirst(texts);
  }
  message("\n");
}

}  // namespace

void printMapList(const ImgFile& file, const RunOptions& options) {
  if (file.maps.empty()) return;
  message("\nMap              length s-f  CP    prio  PID   FID  name\n");
  for (uint32_t index : file.mapOrder)
    if (index < file.maps.size()) printMapRow(file, file.maps[index], options);
}

}  // namespace vuk::report

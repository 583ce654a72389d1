// One row per map in directory order: name, class, size, subfile count, code
// page, draw priority with the transparent and signed flags, Product and
// Family ID, and the names of its MPS map record.
#include "img/tre_layout.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {


// Family and Product ID as far as the row knows them.
struct ProductPair {
  uint32_t familyId = 0;
  uint32_t productId = 0;
  bool any() const { return familyId + productId != 0; }
};

// TYP, MMR and QSI carry their IDs in their own header.
ProductPair auxPair(const ImgFile& file, const ImgMap& map) {
  bool carriesIds = map.mapClass == classTyp || map.mapClass == classMmr || map.mapClass == classQsi;
  const AuxInfo* aux = file.aux(map);
  if (!carriesIds || aux == nullptr) return {};
  return {aux->familyId, aux->productId};
}

void printMapRow(Messages& out, const ImgFile& file, const ImgMap& map, const ReportSettings& settings) {
  const std::string name = map.nameText();
  out.message(" %s %s %9u%3u", name.c_str(), className(map.mapClass), map.totalSize, map.subfileCount);
  if (map.badDataCount != 0) out.message(" ???");

  ProductPair pair = auxPair(file, map);
  const MpsRecordRef* record = file.mapRecord(map);
  const TreInfo* treInfo = file.tre(map);
  if (const uint32_t codePage = file.codePage(map); codePage != 0) {
    out.message("%6u", codePage);
  } else if (treInfo != nullptr || record != nullptr || pair.any()) {
    out.message("      ");
  } else {
    out.message("\n");
    return;
  }

  if (treInfo != nullptr) {
    KeptBytes tre(treInfo->header);
    const uint8_t flags = tre.u8(tre::flags);
    const bool signedMap =
        tre::isSignedMap(tre.u16(tre::headerLength), tre.u32(tre::signatureFirst), tre.u32(tre::signatureSecond));
    out.message(" %4u %c%c", static_cast<unsigned>(tre.u8(tre::drawPriority)), flags & tre::transparentFlag ? 'T' : ' ',
                signedMap ? 'S' : ' ');
    // The first product record of the TRE names the map's product.
    const ProductSection& product = treInfo->product;
    if (const auto ids = product.firstIds()) pair = {ids->familyId, ids->productId};
  } else if (record != nullptr || pair.any()) {
    out.message("        ");
  }

  KeptBytes recordBytes;
  if (record != nullptr) {
    recordBytes = KeptBytes(file.recordBytes(*record));
    if (pair.any())
      out.message("%4u %5u", pair.productId, pair.familyId);
    else if (record->length > 6 && recordBytes.size() != 0)
      out.message("%4u %5u", static_cast<unsigned>(recordBytes.u16(3)), static_cast<unsigned>(recordBytes.u16(5)));
  } else if (pair.any()) {
    out.message("%4u %5u", pair.productId, pair.familyId);
  }

  if (record != nullptr && record->length > 22 && recordBytes.size() != 0) {
    MapTexts texts = mapTexts(recordBytes, record->length - 8);
    if (texts.second.counts) out.message("  %s", texts.second.text.c_str());
    if (settings.verbose) printThirdAndFirst(out, texts);
  }
  out.message("\n");
}

}  // namespace

void printMapList(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  if (file.maps.empty()) return;
  out.message("\nMap              length s-f  CP    prio  PID   FID  name\n");
  for (const auto& [index, map] : file.mapsInOrder()) printMapRow(out, file, map, settings);
}

}  // namespace vuk::report

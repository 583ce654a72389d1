#include "modify/selection.h"

#include "img/mps_layout.h"
#include "io/bytes.h"

namespace vuk {

bool idsOfRecord(const ImgFile& file, const MpsRecordRef& record, MapIds& ids) {
  if (record.length <= 6 || static_cast<uint64_t>(record.offset) + record.length > file.mpsData.size()) return false;
  const uint8_t* bytes = file.mpsData.data() + record.offset;
  ids.productId = readU16(bytes + mps::productId);
  ids.familyId = readU16(bytes + mps::familyId);
  return true;
}

uint32_t selectFile(const ImgFile& file, const IdFilter& filter) {
  if (!filter.wantsAny()) return uint32_t{matchAll};
  if (file.isStandalone()) {
    if (filter.familyId && *filter.familyId != file.soloFamilyId) return 0;
    return !filter.productId || *filter.productId == file.soloProductId ? uint32_t{matchAux} : 0u;
  }

  uint32_t mask = 0;
  for (const auto& [index, map] : file.mapsInOrder()) {
    if (const AuxInfo* aux = file.aux(map); aux != nullptr && filter.matches(aux->familyId, aux->productId)) {
      mask |= matchAux;
      // The loop over the maps can set just these two bits, so it stops once both are there.
      if (mask & matchTreProduct) break;
    }
    if (const TreInfo* tre = file.tre(map)) {
      if (const auto ids = tre->product.firstIds(); ids && filter.matches(ids->familyId, ids->productId)) {
        mask |= matchTreProduct;
        if (mask & matchAux) break;
      }
    }
  }

  for (const MpsRecordRef& record : file.mpsRecords) {
    MapIds ids;
    if (!idsOfRecord(file, record, ids) || !filter.matches(ids.familyId, ids.productId)) continue;
    if (record.letter == 'F') mask |= matchProduct;
    if (record.letter == 'P') mask |= matchProductPair;
    if (record.letter == 'L') mask |= matchMapRecord;
  }
  return mask;
}

MapIds idsOfMap(const ImgFile& file, const ImgMap& map) {
  MapIds ids;
  // A readable map record wins even when its IDs are 0; the TRE header is consulted only without
  // one.
  if (const MpsRecordRef* record = file.mapRecord(map); record != nullptr && idsOfRecord(file, *record, ids))
    return ids;
  if (const TreInfo* tre = file.tre(map))
    if (const auto first = tre->product.firstIds()) return MapIds{first->familyId, first->productId};
  return MapIds{};
}

bool mapPassesFilter(const ImgFile& file, const ImgMap& map, const IdFilter& filter) {
  if (!filter.wantsAny()) return true;
  const MapIds ids = idsOfMap(file, map);
  // A wanted 0 lets every map pass here, whereas IdFilter::matches compares 0 like any other
  // value.
  if (filter.familyId && *filter.familyId != 0 && *filter.familyId != ids.familyId) return false;
  if (filter.productId && *filter.productId != 0 && *filter.productId != ids.productId) return false;
  return true;
}

}  // namespace vuk

/*
 * Looks for the Family ID in a different place for each kind of map: the map's name, the auxiliary
 * header, or, for MPC and NT maps, the ID pair found by mapProductIds. A class the switch does not
 * list has no family.
 */
#include "writer/map_family.h"

#include "img/map_numbers.h"
#include "img/mps_layout.h"
#include "io/bytes.h"

namespace vuk {

namespace {

constexpr uint32_t shortestFamilyPayload = 4;  // product and family of an 'L' record

}  // namespace

std::optional<ProductSection::Ids> mapProductIds(const ImgFile& file, const ImgMap& map) {
  if (const MpsRecordRef* linked = file.mapRecord(map)) {
    const std::span<const uint8_t> record = file.recordBytes(*linked);
    // A record too short to hold both IDs counts as absent, so the search goes on to the TRE
    // instead of reading behind the record's end.
    if (record.size() >= mpsRecordHeaderLength + shortestFamilyPayload)
      return ProductSection::Ids{readU16(record.data() + mps::familyId), readU16(record.data() + mps::productId)};
  }
  const TreInfo* tre = file.tre(map);
  return tre != nullptr ? tre->product.firstIds() : std::nullopt;
}

std::optional<uint32_t> mapFamily(const ImgFile& file, const ImgMap& map) {
  switch (map.mapClass) {
    case classTrf:
    case classMd2:
    case classSrt:
    case classIndex:
      return mapNumberFromName(map.name);
    case classTyp:
    case classMmr: {
      const AuxInfo* aux = file.aux(map);
      if (aux == nullptr) return std::nullopt;
      return aux->familyId;
    }
    case classMpc:
    case classNt: {
      const auto ids = mapProductIds(file, map);
      if (!ids) return std::nullopt;
      return ids->familyId;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vuk

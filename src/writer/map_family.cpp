#include "writer/map_family.h"

#include "img/map_numbers.h"
#include "io/bytes.h"
#include "writer/mps_records.h"

namespace vuk {

namespace {

constexpr uint32_t familyIdOffset = 5;  // in an 'L' record
constexpr uint32_t shortestFamilyPayload = 4;

}  // namespace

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
      if (const MpsRecordRef* linked = file.mapRecord(map)) {
        const std::span<const uint8_t> record = file.recordBytes(*linked);
        if (record.size() >= mpsRecordHeaderLength + shortestFamilyPayload)
          return readU16(record.data() + familyIdOffset);
      }
      const TreInfo* tre = file.tre(map);
      const auto ids = tre != nullptr ? tre->product.firstIds() : std::nullopt;
      if (!ids) return std::nullopt;
      return ids->familyId;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vuk

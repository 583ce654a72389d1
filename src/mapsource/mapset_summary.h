// The facts of one MapSource package gathered over all inputs: the area it
// covers, the map numbers, what kinds of data its maps carry, the product's
// IDs, name and code page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "img/map_bounds.h"
#include "io/messages.h"
#include "mapsource/mapsource_settings.h"
#include "mapsource/packaged_input.h"

namespace vuk {

// Map numbers of the preview map.
constexpr uint32_t highestPreviewNumber = 99999999;

struct MapsetSummary {
  uint32_t familyId = 0;
  uint32_t productId = 0;
  // The bytes of the first 'F' and 'V' MPS records met (letter, length,
  // payload); empty when none.
  std::vector<uint8_t> familyRecord;
  std::vector<uint8_t> versionRecord;
  uint32_t familyRecordCount = 0;
  uint32_t versionRecordCount = 0;
  // The package name; empty until chosen.
  std::string packageName;
  uint32_t previewMapNumber = highestPreviewNumber;
  uint32_t numberedMapCount = 0;
  uint32_t minMapNumber = 99999999;
  uint32_t maxMapNumber = 0;
  // Bits of the first zoom level, smallest over the maps.
  uint8_t previewBits = 24;
  // Bits of the first level that is not inherited, smallest over the maps.
  uint8_t minDetailBits = 24;
  bool hasRouting = false;
  bool needsExtendedTdb = false;
  bool someHaveDem = false;
  bool someLackDem = false;
  bool hasNtMaps = false;
  bool marine = false;
  // The box over all maps, in map units.
  int32_t north = -8388608;
  int32_t east = -8388608;
  int32_t south = 8388608;
  int32_t west = 8388608;
  uint32_t packageCodePage = 0;

  // Every map carries elevation data.
  bool allHaveDem() const { return someHaveDem && !someLackDem; }
};

// A map carries elevation data: its own, the empty DEM the split added, or
// the DEM subfile of the image that was there before the run.
inline bool mapHasDem(const ImgFile& file, const ImgMap& map, const PackagedMap& record) {
  return file.hasDem(map) || record.addedDemSize != 0 ||
         std::any_of(record.foundSubfiles.begin(), record.foundSubfiles.end(),
                     [](const FoundSubfile& s) { return s.kind == kindDem; });
}

// Adds one input's maps (those in the area that have TRE information) and
// its 'F' and 'V' MPS records to the summary.
void collectMapsetSummary(const PackagedInput& input, MapsetSummary& summary);

// The package's code page: -c when given, else the one most maps name (the
// first met wins a tie; "Multiple Code Pages, using %u.\n" when they differ),
// 1252 when none names one. At most 20 different values are counted.
uint32_t choosePackageCodePage(std::span<const PackagedInput> inputs, uint32_t codePageOption, Messages& messages);

// Family and Product ID from -f or the one 'F' record; prints why it fails.
bool chooseProductIds(MapsetSummary& summary, const MapSourceSettings& settings, Messages& messages);

// The package name from -m, the one 'F' record or the first 'V' record;
// prints why it fails.
bool choosePackageName(MapsetSummary& summary, const MapSourceSettings& settings, Messages& messages);

// The summary of the maps in the area with the code page and the preview
// bits decided; IDs and name still open.
MapsetSummary collectMapset(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                            Messages& messages);

// The whole summary, with IDs, name and code page decided; none after the
// message that says why no package can be made.
std::optional<MapsetSummary> summarizeMapset(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                                             Messages& messages);

}  // namespace vuk

// The product file MapSource reads to list a map product: its name and
// notice, the overview map, one record per map with its area and subfiles,
// and, in the newer layout, a checksum trailer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/messages.h"
#include "io/run_context.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/mapsource_settings.h"
#include "mapsource/packaged_input.h"

namespace vuk {

constexpr uint16_t tdbVersion4 = 407;
constexpr uint16_t tdbVersion3 = 300;

// The layout written: the older one only when asked for and when no map has
// a subfile it cannot describe.
uint16_t tdbVersionOf(const MapsetSummary& summary, const MapSourceSettings& settings);

// Appends the map record of one map; false (nothing appended) when the map
// gets none.
bool appendTdbMapRecord(std::vector<uint8_t>& tdb, const PackagedInput& input, uint32_t mapIndex,
                        const MapsetSummary& summary, uint16_t version);

// The whole file.
std::vector<uint8_t> buildTdb(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                              const MapSourceSettings& settings);

// Writes "<filesName>.tdb" into the output folder; false after the message.
bool writeTdb(std::span<const PackagedInput> inputs, const MapsetSummary& summary, const MapSourceSettings& settings,
              const std::string& filesName, const RunContext& context);

}  // namespace vuk

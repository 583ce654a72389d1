// An empty DEM subfile: a DEM header and one level record per zoom level,
// each with a single empty tile over a box. The MapSource split adds one to
// maps without elevation data, and the package writes one for its preview.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "img/img_file.h"
#include "io/run_context.h"
#include "mapsource/mapset_summary.h"

namespace vuk {

// A header date: 16-bit year, month, day, hour, minute, second.
using HeaderDate = std::array<uint8_t, 7>;

HeaderDate headerDate(const RunTime& time);
// The date of a TRE header (offsets 14 to 20); zeros when it holds none.
HeaderDate treDate(const TreInfo& tre);

constexpr uint32_t emptyDemSize(uint32_t levels) { return 64 * levels + 37; }

// The empty DEM of levels zoom levels over a box in map units.
std::vector<uint8_t> buildEmptyDem(const MapBounds& box, const HeaderDate& date, uint32_t levels);

// The number of zoom levels an empty DEM of a map gets: counting back from
// the last level record of its TRE to the nearest inherited one (counted
// too) or the first; 0 when the last one is inherited or there is none.
uint32_t demLevelCount(const TreInfo& tre);

}  // namespace vuk

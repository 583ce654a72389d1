// The box a map covers, as its TRE header holds it.
#pragma once

#include <cstdint>

#include "img/img_file.h"

namespace vuk {

// The boundaries of a map in signed map units of 360 / 2^24 degrees.
struct MapBounds {
  int32_t north = 0;
  int32_t east = 0;
  int32_t south = 0;
  int32_t west = 0;
};

// The bounds the TRE header holds: north and east read as negative above
// 0x800000 (0x800000 itself is +180 degrees), south and west from 0x800000
// on. All 0 when the header is too short to hold them.
MapBounds mapBounds(const TreInfo& tre);

}  // namespace vuk

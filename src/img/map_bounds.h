// The area a map covers, from the four boundaries of its TRE header.
#pragma once

#include <cstdint>

#include "img/img_file.h"

namespace vuk {

// Boundaries in signed map units of 360 / 2^24 degrees.
struct MapBounds {
  int32_t north = 0;
  int32_t east = 0;
  int32_t south = 0;
  int32_t west = 0;
};

// North and east read as negative above 0x800000 (0x800000 itself is +180
// degrees), south and west from 0x800000 on. A header too short for a
// boundary leaves it 0.
MapBounds mapBounds(const TreInfo& tre);

inline double unitsToDegrees(int32_t units) { return static_cast<double>(units) * 360.0 / 16777216.0; }

}  // namespace vuk

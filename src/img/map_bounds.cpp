#include "img/map_bounds.h"

#include "img/tre_layout.h"
#include "io/bytes.h"

namespace vuk {

namespace {

constexpr int32_t unitRange = 1 << 24;
constexpr int32_t halfRange = 1 << 23;

int32_t boundUnits(const TreInfo& tre, uint32_t at, bool negativeFromHalf) {
  if (tre.header.size() < at + 3) return 0;
  const auto value = static_cast<int32_t>(readU24(tre.header.data() + at));
  return value > halfRange || (negativeFromHalf && value == halfRange) ? value - unitRange : value;
}

}  // namespace

MapBounds mapBounds(const TreInfo& tre) {
  MapBounds bounds;
  bounds.north = boundUnits(tre, tre::northBound, false);
  bounds.east = boundUnits(tre, tre::eastBound, false);
  bounds.south = boundUnits(tre, tre::southBound, true);
  bounds.west = boundUnits(tre, tre::westBound, true);
  return bounds;
}

}  // namespace vuk

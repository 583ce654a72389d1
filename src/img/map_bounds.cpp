#include "img/map_bounds.h"

#include "img/tre_layout.h"
#include "io/bytes.h"

namespace vuk {

namespace {

// A 24-bit boundary that reads as negative above limit.
int32_t signedBound(uint32_t value, uint32_t limit) {
  return value > limit ? static_cast<int32_t>(value) - 0x1000000 : static_cast<int32_t>(value);
}

}  // namespace

MapBounds mapBounds(const TreInfo& tre) {
  MapBounds bounds;
  if (tre.header.size() < tre::westBound + 3) return bounds;
  const uint8_t* h = tre.header.data();
  bounds.north = signedBound(readU24(h + tre::northBound), 0x800000);
  bounds.east = signedBound(readU24(h + tre::eastBound), 0x800000);
  bounds.south = signedBound(readU24(h + tre::southBound), 0x7fffff);
  bounds.west = signedBound(readU24(h + tre::westBound), 0x7fffff);
  return bounds;
}

}  // namespace vuk

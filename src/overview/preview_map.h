// The overview (preview) map of a MapSource product as one list of objects:
// what the map source text prints and what the overview compiler stores, so
// the two cannot disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuk {

// Where a map's description ends and the name of its file begins in the
// label of its rectangle.
constexpr char previewLabelSeparator = 0x1d;

// A corner or a point in degrees, as the source text prints it.
struct PreviewPoint {
  double latitude = 0;
  double longitude = 0;
};

enum class PreviewShape { polygon, point };

struct PreviewObject {
  PreviewShape shape = PreviewShape::polygon;
  // Polygons: the type (0x4a, 0x4b). Points: type in the high byte, subtype
  // in the low one (0x0b00).
  uint16_t type = 0;
  // The label bytes in the product's code page, 0x1d where the description
  // ends and the file name begins; empty for none.
  std::string label;
  // The background polygon, which has no label.
  bool background = false;
  // Objects of one group are printed together: the pieces of one rectangle.
  uint32_t group = 0;
  // The corners in order (a polygon closes by itself), or the one point.
  std::vector<PreviewPoint> points;
};

struct PreviewMap {
  uint32_t number = 0;        // the preview map number
  uint32_t codePage = 0;      // of the labels
  unsigned bits = 0;          // of the detailed level; the other has two fewer
  std::vector<PreviewObject> objects;
  // The empty DEM of the product's area when every map has elevation data;
  // empty otherwise.
  std::vector<uint8_t> dem;
};

}  // namespace vuk

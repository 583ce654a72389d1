// The texts of -k: a map source for the cgpsmapper map compiler that
// describes an empty map with the ID, levels and bounding box of a real one
// (a template to build a map of the same place from), and the lines of the
// bounding-box list of an input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "img/img_file.h"
#include "img/map_bounds.h"

namespace vuk {

// The map source of the map; none when its most detailed level is inherited
// (or it has no levels), so there is nothing to describe.
std::optional<std::string> mapSourceText(const TreInfo& tre, uint32_t codePage, const std::array<char, 8>& mapName);

// The three lines of the map in the bounding-box list: the box in map units
// under the map number, then in degrees under the map name, then an empty
// line.
std::string boxListEntry(const TreInfo& tre, const std::array<char, 8>& mapName);

}  // namespace vuk

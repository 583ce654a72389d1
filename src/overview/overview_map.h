// The overview map compiler: turns the preview object list of a MapSource
// product into the subfiles of a one-map image (TRE, RGN, LBL, and DEM when
// the product has one), laid out as map programs expect an overview map:
// the detailed-map flag of the TRE header clear, two levels of which the
// upper is inherited and empty, every object on the detailed level.
//
// Coordinates are stored at the detailed level's resolution, each degree
// value rounded to the nearest unit of it (halves away from zero, the same
// both ways); subdivisions are small enough that every object's first
// corner lies within the 16-bit reach of its subdivision's centre, however
// wide the product.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/file_error.h"
#include "io/run_context.h"
#include "overview/preview_map.h"

namespace vuk {

// One subfile of the overview map, made in memory.
struct OverviewSubfile {
  std::string name;  // 8 characters: the preview map number
  std::string type;  // "TRE", "RGN", "LBL" or "DEM"
  std::vector<uint8_t> bytes;
};

// The subfiles of the overview map of map, dated date, in the order an image
// holds them.
std::vector<OverviewSubfile> buildOverviewSubfiles(const PreviewMap& map, const RunTime& date);

// Writes subfiles as one IMG container named name in folder (replacing a
// file of that name), its header described by description, through the
// one-map planner, the image writer and the output layer. Prints nothing;
// the failure names the file.
FileError writeOverviewImage(std::span<const OverviewSubfile> subfiles, const std::string& folder,
                             const std::string& name, const std::string& description, const RunContext& context);

// Units of a level of bits per coordinate nearest to degrees.
int32_t degreesToLevelUnits(double degrees, unsigned bits);

}  // namespace vuk

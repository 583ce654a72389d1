// Which maps of the inputs a joined file holds, and under which numbers: the
// map is the unit of the join. A map equal to one taken already (the same
// map given twice) is taken once; a map whose name or number an earlier,
// different map has is taken under a new number, its TRE and the index
// subfiles of its input rewritten for it as the map-ID change of -w -e
// rewrites them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "img/img_file.h"
#include "io/messages.h"
#include "writer/image_layout.h"

namespace vuk {

// One map of the inputs that is written.
struct PlannedMap {
  size_t input = 0;  // its input's place in the run, from 0
  uint32_t map = 0;  // its index in that input's maps
};

struct JoinMaps {
  // Every map written, in run order, the maps of an input in directory
  // order. Maps of stand-alone inputs are not listed: those are written as
  // they are.
  std::vector<PlannedMap> maps;
  // One per input, for the planner and the passes.
  std::vector<InputMaps> inputs;
};

// Decides the maps of the join over all inputs and prints a warning for each
// map given a new number, for each index naming such a map that is left out
// because its list of map IDs cannot be read (the others are updated), and
// for what a device cannot show (two TYP files for one Family ID,
// one product under different mapset names). False (after the message) when
// an input cannot be read or memory runs out. A command that writes the
// inputs into several files plans once over all of them, so that no number
// is given twice.
bool planJoinMaps(std::span<const ImgFile> inputs, JoinMaps& plan, Messages& messages);

}  // namespace vuk

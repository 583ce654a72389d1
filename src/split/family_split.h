// -G: one new image per Family ID that a container's MPS lists, holding the
// maps and data of that family and an MPS of its own. It is written with
// the join's planner, writer, category passes and MPS writer, over the one
// input and only the maps of the family.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "split/split_context.h"

namespace vuk {

// One 'F' record of an input's MPS.
struct FamilyEntry {
  uint32_t familyId = 0;
  uint32_t productId = 0;
  std::string name;
};

// The families of an input, sorted by Family ID, then Product ID.
std::vector<FamilyEntry> familyList(const ImgFile& file);

// The maps a family file takes, by map index.
std::vector<bool> familyMaps(const ImgFile& file, uint32_t familyId);

// The per-input step of -G. A family file that exists already or cannot be
// made costs that family only; a failed plan, read or write fails the step.
bool splitInputFamilies(const ImgFile& file, const SplitContext& context);

}  // namespace vuk

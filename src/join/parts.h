// A join cut into parts under a size limit (-j -p): the maps of all inputs
// are cut into areas by the centres of their bounds, each area cut in two
// across its longer side until it fits, so that every part covers one
// compact area (pieces without bounds follow in run order, each part as
// large as fits). Every part is an image of
// its own, written as the join writes one: its maps, an MPS of their
// records and families, and the TYP, SRT, TRF and MMR data of those
// families. An index of all maps (MDR, MD2) cannot be cut and is left out
// unless everything fits in one part.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "img/img_file.h"
#include "io/run_context.h"
#include "join/join.h"
#include "join/join_plan.h"

namespace vuk {

// The name of part number (from 1) of the output: the name itself for the
// first, the name with "_number" before its extension for the others.
std::string partName(const std::string& outputName, uint32_t number);

// Plans every part before the first is written; a map that does not fit
// alone fails the join with its name and size, and no part is written.
// The maps are those the join decided on, each under the number it gave.
bool joinInParts(std::span<const ImgFile> inputs, const JoinMaps& maps, const JoinSettings& settings,
                 const RunContext& context);

}  // namespace vuk

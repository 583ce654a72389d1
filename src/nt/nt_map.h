// The in-memory part of the NT conversion: a classic map's TRE, RGN, LBL,
// NET, NOD and DEM subfiles become one GMP subfile, whose bytes are built
// here completely before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "img/img_file.h"

namespace vuk {

// Builds the GMP subfile of a classic map: loads the selected parts (kinds in
// selectedKinds, a bit mask 1u << kind), relocates their headers and lays
// them out behind a 63-byte GMP header. Returns false (after printing the
// messages the conversion prints) when the map cannot be converted. name
// receives the TRE subfile's 8-character name. file.stream must be open.
bool buildNtMap(const ImgFile& file, const ImgMap& map, uint32_t selectedKinds, std::vector<uint8_t>& gmp,
                std::array<char, 8>& name);

}  // namespace vuk

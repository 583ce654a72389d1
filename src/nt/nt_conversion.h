// Conversion of a classic map into one GMP subfile while the join writes it
// (-j -z): the TRE, RGN, LBL, NET, NOD and DEM parts follow a small GMP
// header inside one subfile.
#pragma once

#include <cstdint>

#include "img/img_file.h"
#include "writer/image_writer.h"

namespace vuk {

// Writes the classic map as one GMP subfile of the writer, with the parts
// whose kind bit is in kindMask; its directory entries carry the TRE
// subfile's name (or the writer's mapName when renameMaps is set) and type
// GMP. False when the map could not be converted; the caller reports it.
bool convertToNtMap(const ImgFile& file, const ImgMap& map, ImageWriter& writer, uint32_t kindMask);

}  // namespace vuk

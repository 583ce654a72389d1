// Whatever a writing command takes over from its inputs unchanged reaches the
// new file through these two copies: the subfiles of one map, or a whole
// stand-alone input file as one subfile. Both append at the writer's place in
// steps of at most copyChunk bytes, pad to the block boundary and add the
// directory entries.
#pragma once

#include <cstdint>

#include "cli/run_options.h"
#include "img/img_file.h"
#include "writer/image_writer.h"

namespace vuk {

// Subfile kinds whose data must start with "GARMIN" at byte 2: TYP, TRF,
// MMR, MDR, SRT, DEM, LBL, NET, NOD, RGN, TRE, GMP and JCV.
constexpr uint32_t signedKinds = 0xbfc5c;

// Copies the subfiles of the map whose kind bit is in kindMask. The input's
// stream must be open. A classic map goes to the NT conversion under -z.
bool copyMapSubfiles(const ImgFile& file, const ImgMap& map, ImageWriter& writer, uint32_t kindMask,
                     const RunOptions& options);

// Copies a whole stand-alone input file under the given directory name.
bool copyStandaloneFile(const ImgFile& file, ImageWriter& writer, const DirectoryName& name);

// The directory name a stand-alone file is stored under.
DirectoryName standaloneDirectoryName(const ImgFile& file);

}  // namespace vuk

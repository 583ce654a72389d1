// Loading one input file into its model.
#pragma once

#include "cli/run_options.h"
#include "img/img_file.h"

namespace vuk {

// Opens, checks and reads the whole file: header, directory, subfile headers,
// maps and MPS records; closes it again. On failure the message is printed
// and loadStatus names the stage that failed.
bool loadImgFile(ImgFile& file, const RunOptions& options);

}  // namespace vuk

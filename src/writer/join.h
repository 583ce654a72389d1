// Joining every input into one new IMG file (-j).
#pragma once

#include <vector>

#include "cli/run_options.h"
#include "img/img_file.h"

namespace vuk {

bool joinFiles(std::vector<ImgFile>& files, const RunOptions& options);

}  // namespace vuk

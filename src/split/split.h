// The split commands (-s, -S, -G, -g, -k).
#pragma once

#include <vector>

#include "cli/run_options.h"
#include "img/img_file.h"

namespace vuk {

bool splitFiles(std::vector<ImgFile>& files, const RunOptions& options);

}  // namespace vuk

// The information report of one input file (-i).
#pragma once

#include "cli/run_options.h"
#include "img/img_file.h"

namespace vuk {

void printReport(const ImgFile& file, const RunOptions& options);

}  // namespace vuk

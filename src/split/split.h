// The split commands (-s, -S, -G, -g, -k).
#pragma once

#include <vector>

#include "img/img_file.h"
#include "io/run_context.h"

namespace vuk {

bool splitFiles(std::vector<ImgFile>& files, const RunContext& context);

}  // namespace vuk

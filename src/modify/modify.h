// In-place changes of one input file (-w).
#pragma once

#include <vector>

#include "img/img_file.h"
#include "io/run_context.h"

namespace vuk {

// files is the whole input list, for the edits that look at the other inputs.
bool modifyFile(ImgFile& file, std::vector<ImgFile>& files, const RunContext& context);

}  // namespace vuk

// -g: every subfile of a container written as a file of its own, named
// NAME.TYPE after its directory entry.
#pragma once

#include "img/img_file.h"
#include "split/split_context.h"

namespace vuk {

// The per-input step. A file that exists already or cannot be made costs
// that subfile only; a failed read or write fails the step.
bool splitInputSubfiles(const ImgFile& file, const SplitContext& context);

}  // namespace vuk

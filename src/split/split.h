// The split driver shared by -s, -S, -G, -g and -k: takes the containers of
// the run apart into files in the output directory, one input at a time,
// with "split.lst" under -t.
#pragma once

#include <span>

#include "img/img_file.h"
#include "io/run_context.h"
#include "split/split_settings.h"

namespace vuk {

// Runs the per-input step of the command for every input in run order.
// Fails when a step fails (the files written before stay) or the output
// directory is not there.
bool splitFiles(std::span<const ImgFile> inputs, const SplitSettings& settings, const RunContext& context);

}  // namespace vuk

// In-place changes of one input file (-w): which edits apply to it, and in
// which order they run.
#pragma once

#include <span>

#include "img/img_file.h"
#include "io/run_context.h"
#include "modify/modify_settings.h"

namespace vuk {

// Runs the edits the settings ask for on file, in their fixed order; files
// is the whole input list, into whose containers a stand-alone TYP file is
// written (-x). Every edit runs even when an earlier one failed; the result
// is false when any of them failed to open, read or write a file. Memory
// that runs out goes up as std::bad_alloc; the model then still describes
// the file as it is.
bool modifyFile(ImgFile& file, std::span<ImgFile> files, const ModifySettings& settings, ModifyRun& run,
                const RunContext& context);

}  // namespace vuk

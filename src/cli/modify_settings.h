// The settings of -w, taken from the command line's options.
#pragma once

#include "cli/run_options.h"
#include "modify/modify_settings.h"

namespace vuk {

ModifySettings modifySettingsFrom(const RunOptions& options);

// The state a run of -w starts with.
ModifyRun modifyRunFrom(const RunOptions& options);

}  // namespace vuk

// Process-wide facts of one run, fixed at start-up: the version text and the
// date and time every written header carries.
#pragma once

#include <cstdint>
#include <string>

#include "io/run_context.h"

namespace vuk {

const std::string& versionText();

// Taken once by startRun; the same value for every file the run writes.
const RunTime& runTime();

// Takes the run time.
void startRun();

}  // namespace vuk

// Process-wide facts of one run, fixed at start-up: the version text, the
// date and time every written header carries, and the environment's locale
// language.
#pragma once

#include <cstdint>
#include <string>

#include "io/run_context.h"

namespace vuk {

const std::string& versionText();

// Taken once by startRun; the same value for every file the run writes.
const RunTime& runTime();

// The locale the environment selects, cut at its last "." (pl_PL.UTF-8
// gives pl_PL); empty when it selects none.
const std::string& localeLanguage();

// Builds the version text, takes the run time, records the locale language
// and puts every locale category back to "C".
void startRun();

}  // namespace vuk

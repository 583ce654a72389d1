// Process-wide facts of one run, fixed at start-up: the version text, the
// date and time every written header carries, and the environment's locale
// language.
#pragma once

#include <cstdint>
#include <string>

namespace vuk {

struct RunTime {
  uint16_t year = 0;  // full year, such as 2015
  uint8_t month = 0;  // 1 to 12
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

const std::string& versionText();

// Taken once by startRun; the same value for every file the run writes.
const RunTime& runTime();

// The locale the environment selects, cut at its last "." (pl_PL.UTF-8
// gives pl_PL); empty when it selects none.
const std::string& localeLanguage();

// Builds the version text, takes the run time, records the locale language,
// puts every locale category back to "C" and selects code page 1252 for
// character classification.
void startRun();

}  // namespace vuk

/*
 * Keeps the version text and the start time in two variables that startRun fills and the accessors
 * return by reference. Until startRun has been called the version text is empty.
 */
#include "cli/run_state.h"

#include <cstdio>
#include <ctime>

#include "io/platform.h"

namespace vuk {

namespace {

std::string version;
RunTime startTime;

std::string makeVersionText() {
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu%s", 0ul, 8ul, 220ul, 853ul, "b");
  return text;
}

RunTime takeLocalTime() {
  std::tm local{};
  RunTime result;
  // Without a local time the result keeps the defaults of RunTime.
  if (localTimeNow(local)) {
    // tm counts years from 1900 and months from 0, hence the two offsets.
    result.year = static_cast<uint16_t>(local.tm_year + 1900);
    result.month = static_cast<uint8_t>(local.tm_mon + 1);
    result.day = static_cast<uint8_t>(local.tm_mday);
    result.hour = static_cast<uint8_t>(local.tm_hour);
    result.minute = static_cast<uint8_t>(local.tm_min);
    result.second = static_cast<uint8_t>(local.tm_sec);
  }
  return result;
}

}  // namespace

const std::string& versionText() { return version; }
const RunTime& runTime() { return startTime; }

void startRun() {
  version = makeVersionText();
  startTime = takeLocalTime();
}

}  // namespace vuk

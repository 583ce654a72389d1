#include "cli/run_state.h"

#include <ctime>

#include "io/platform.h"

namespace vuk {

namespace {

RunTime startTime;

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

// The build names it (VUK_VERSION_TEXT, set once in CMakeLists.txt).
const std::string& versionText() {
  static const std::string text = VUK_VERSION_TEXT;
  return text;
}

const RunTime& runTime() { return startTime; }

void startRun() { startTime = takeLocalTime(); }

}  // namespace vuk

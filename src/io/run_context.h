// What every command is given besides its own settings: the date and time
// every written header carries, the sink for messages (with the warning
// count), the code page that classifies characters, the thread that
// writes in the background, and the guard that keeps outputs off inputs.
#pragma once

#include <cstdint>

#include "io/code_page.h"
#include "io/messages.h"
#include "io/output_guard.h"
#include "io/write_behind.h"

namespace vuk {

struct RunTime {
  uint16_t year = 0;  // full year, such as 2015
  uint8_t month = 0;  // 1 to 12
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

struct RunContext {
  Messages& messages;
  RunTime time{};
  CodePage codePage{};
  // The run's background writer for large outputs; none writes at once.
  WriteBehind* writes = nullptr;
  // What every output of the run is checked against; none checks nothing.
  OutputGuard* outputs = nullptr;
};

}  // namespace vuk

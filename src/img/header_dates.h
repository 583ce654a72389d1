// The run's date as a container header stores it, for the writer and the
// header edits alike.
#pragma once

#include <cstdint>

#include "io/run_context.h"

namespace vuk {

// The 7 bytes of the creation date at 0x39, the month at 0x0A and the year
// minus 1900 at 0x0B (capped at 255 with capYear, else its lowest 8 bits),
// into the header bytes given.
void stampHeaderDates(uint8_t* header, const RunTime& time, bool capYear);

}  // namespace vuk

/*
 * Writes one run time into a header twice: in full, and as a month with a one-byte year.
 */
#include "img/header_dates.h"

#include <algorithm>

#include "img/header_sector.h"
#include "io/bytes.h"

namespace vuk {

namespace hs = headersector;

void stampHeaderDates(uint8_t* header, const RunTime& time, bool capYear) {
  writeU16(header + hs::creationDate, time.year);
  header[hs::creationDate + 2] = time.month;
  header[hs::creationDate + 3] = time.day;
  header[hs::creationDate + 4] = time.hour;
  header[hs::creationDate + 5] = time.minute;
  header[hs::creationDate + 6] = time.second;
  header[hs::updateMonth] = time.month;
  // Years before 1900 give 0 instead of wrapping; 2160 gives 260, stored as 255 when capped, else
  // as 4.
  const uint32_t sinceBase = time.year >= 1900 ? time.year - 1900u : 0u;
  header[hs::updateYear] = static_cast<uint8_t>(capYear ? std::min(sinceBase, 255u) : sinceBase);
}

}  // namespace vuk

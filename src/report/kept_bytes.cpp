#include "report/kept_bytes.h"

#include "io/format.h"

#include <cstdio>

namespace vuk::report {

std::string headerDate(const KeptBytes& bytes, uint64_t at) {
  unsigned year = bytes.u16(at);
  unsigned month = bytes.u8(at + 2);
  // Dates written by old tools count years from 1900 and months from 0.
  if (year < 256) {
    year += 1900;
    month += 1;
  }
  // Fields are not range-checked, but even a five-digit year with three-digit other fields takes
  // 25 characters, well within the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", static_cast<unsigned>(bytes.u8(at + 3)), month,
                year, static_cast<unsigned>(bytes.u8(at + 4)), static_cast<unsigned>(bytes.u8(at + 5)),
                static_cast<unsigned>(bytes.u8(at + 6)));
  return text;
}

std::string shortText(const KeptBytes& bytes, uint64_t at, uint32_t limit) {
  std::string text;
  for (uint32_t i = 0; i < limit && bytes.holds(at + i, 1); ++i) {
    uint8_t c = bytes.u8(at + i);
    if (c == 0) break;
    text.push_back(c < 0x20 ? ' ' : printableByte(c));
  }
  return text;
}

double boundDegrees(uint32_t value, bool negativeFromHalf) {
  int64_t units = value;
  // The value 0x800000 is both +180 and -180 degrees, so the caller picks the sign; 0xC00000
  // becomes -0x400000, which is -90 degrees.
  if (value > 0x800000 || (negativeFromHalf && value == 0x800000)) units -= 0x1000000;
  return static_cast<double>(units) * 360.0 / 16777216.0;
}

}  // namespace vuk::report

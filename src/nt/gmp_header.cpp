#include "nt/gmp_header.h"

#include <cstring>

#include "img/gmp_parts.h"
#include "io/bytes.h"

namespace vuk {

namespace {

constexpr uint32_t partFields[ntPartCount] = {gmp::treField, gmp::rgnField, gmp::lblField,
                                              gmp::netField, gmp::nodField, gmp::demField};
constexpr uint32_t makerField = 53;
constexpr char makerText[] = "VukForge";

}  // namespace

void writeGmpHeader(uint8_t* header, const uint8_t* date) {
  std::memset(header, 0, gmpHeaderSize);
  writeU16(header, gmpHeaderLength);
  std::memcpy(header + 2, "GARMIN GMP", 10);
  header[12] = 1;  // version
  header[13] = 0;  // flags
  std::memcpy(header + dateField, date, dateBytes);
  // The word at 21 and the MAR offset at 49 stay 0: the conversion never
  // makes a MAR part.
  std::memcpy(header + makerField, makerText, 8);
}

void setGmpPartOffset(uint8_t* header, NtPart part, uint32_t offset) {
  if (part < ntPartCount) writeU32(header + partFields[part], offset);
}

}  // namespace vuk

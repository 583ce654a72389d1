/*
 * Computes the CRC one byte at a time from a table built at compile time.
 */
#include "io/crc32.h"

#include <array>

namespace vuk {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> crcTable = makeTable();

}  // namespace

uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc) {
  // Undoes the final inversion of the previous piece, so chained calls go on with the same
  // register; a crc of 0 starts with all ones.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = crcTable[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

}  // namespace vuk

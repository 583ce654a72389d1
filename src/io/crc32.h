// The common reflected CRC-32 (polynomial 0xEDB88320, the one zlib and PNG
// compute), for the numbers of split maps and the checksum of product files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vuk {

// The CRC of length bytes. A CRC over several pieces is made by passing the
// result of one piece as crc for the next; 0 starts a new one.
uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

}  // namespace vuk

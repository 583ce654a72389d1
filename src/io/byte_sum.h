// The sum of a run of bytes, which an IMG file's checksum byte balances to
// 0 modulo 256.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vuk {

uint32_t byteSum(const uint8_t* data, size_t length);

}  // namespace vuk

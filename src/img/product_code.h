// The product code of a container header: 12 characters of 6 bits each
// (0x20 to 0x5F) packed into the 9 bytes at header offset 0x30, three
// little-endian 24-bit groups, the group of the last four characters first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vuk {

constexpr size_t packedProductCodeLength = 9;

void packProductCode(uint8_t* at, const std::array<char, 12>& code);

// The 12 characters packed at at, trailing blanks dropped.
std::string unpackProductCode(const uint8_t* at);

}  // namespace vuk

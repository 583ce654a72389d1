// Small text helpers shared by the commands.
#pragma once

#include <cstdint>
#include <string>

namespace vuk {

// The part of a path behind its last "/"; the whole path when it has none.
std::string baseName(const std::string& path);

// A 64-bit number in hexadecimal, right-aligned in 9 characters ("%9llx").
std::string formatHex9(uint64_t value);

// A 64-bit number in decimal ("%llu").
std::string formatDecimal(uint64_t value);

}  // namespace vuk

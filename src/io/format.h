// Small text helpers shared by the commands.
#pragma once

#include <cstdint>
#include <string>

namespace vuk {

// The part of a path behind its last "/" (or "\" on Windows); the whole
// path when it has none.
std::string baseName(const std::string& path);

// A text taken from a file, fit for a terminal: control bytes (below 0x20,
// and 0x7F) become '.', so no file can send escape sequences or line breaks
// of its own. Bytes from 0x80 up are letters of the file's code page and stay.
constexpr char printableByte(uint8_t c) { return c < 0x20 || c == 0x7f ? '.' : static_cast<char>(c); }
std::string printable(std::string text);

// A 64-bit number in hexadecimal, right-aligned in 9 characters ("%9llx").
std::string formatHex9(uint64_t value);

// A 64-bit number in decimal ("%llu").
std::string formatDecimal(uint64_t value);

// Appends printf-style text of any length to out.
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vuk

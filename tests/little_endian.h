// Little-endian fields of bytes, read and written the way the tests check
// and craft files: independently of the tool's own layout code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuktest {

using Bytes = std::vector<uint8_t>;

inline uint16_t u16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
inline uint32_t u24(const Bytes& b, size_t at) { return u16(b, at) | (static_cast<uint32_t>(b.at(at + 2)) << 16); }
inline uint32_t u32(const Bytes& b, size_t at) { return u24(b, at) | (static_cast<uint32_t>(b.at(at + 3)) << 24); }
inline int32_t s16(const Bytes& b, size_t at) { return static_cast<int16_t>(u16(b, at)); }
inline int32_t s24(const Bytes& b, size_t at) {
  const uint32_t v = u24(b, at);
  return v >= 0x800000 ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v);
}

inline void putU16(Bytes& b, size_t at, uint32_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
// The low 24 bits of v: a signed value in two's complement.
inline void putU24(Bytes& b, size_t at, uint32_t v) {
  putU16(b, at, v & 0xffff);
  b.at(at + 2) = static_cast<uint8_t>(v >> 16);
}
inline void putU32(Bytes& b, size_t at, uint32_t v) {
  putU16(b, at, v & 0xffff);
  putU16(b, at + 2, v >> 16);
}
inline void putText(Bytes& b, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) b.at(at + i) = static_cast<uint8_t>(text[i]);
}

}  // namespace vuktest

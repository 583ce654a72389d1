// Little-endian field access for on-disk structures.
#pragma once

#include <cstdint>
#include <cstring>

namespace vuk {

// Built from single bytes, so neither the host's byte order nor the alignment of p matters; the
// caller vouches for the bytes being there.
inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t readU24(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

inline uint32_t readU32(const uint8_t* p) {
  // The cast comes before the shift because a byte of 0x80 or more, shifted by 24 as an int, would
  // run into the sign bit.
  return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Bits 24 to 31 of v are dropped.
inline void writeU24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

inline void writeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline bool bytesEqual(const uint8_t* p, const char* text, size_t length) { return std::memcmp(p, text, length) == 0; }

}  // namespace vuk

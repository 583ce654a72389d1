// Field access for one 512-byte directory entry.
#pragma once

#include <cstdint>

#include "io/bytes.h"

namespace vuk {

namespace dirent {

constexpr uint32_t usedFlag = 0x00;
constexpr uint32_t name = 0x01;   // 8 characters, blank padded
constexpr uint32_t type = 0x09;   // 3 characters
constexpr uint32_t size = 0x0c;   // u32, in the first entry of a subfile
constexpr uint32_t headerMark = 0x10;  // 3 in the entry of the header area
constexpr uint32_t part = 0x11;   // 0 for the first entry, then 1, 2, ...
constexpr uint32_t blocks = 0x20; // 240 u16 block numbers, ended by 0xffff

inline uint32_t sizeOf(const uint8_t* entry) { return readU32(entry + size); }
inline uint16_t blockAt(const uint8_t* entry, uint32_t index) { return readU16(entry + blocks + 2 * index); }
inline bool isFirstEntry(const uint8_t* entry) {
  return entry[usedFlag] == 1 && entry[part] == 0 && sizeOf(entry) != 0;
}

}  // namespace dirent

}  // namespace vuk

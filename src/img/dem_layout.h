// Byte layout of a DEM header (also the DEM part of a GMP).
#pragma once

#include <cstdint>

namespace vuk::dem {

constexpr uint32_t recordCount = 0x19;    // u16 zoom-level records
constexpr uint32_t recordSize = 0x1f;     // u16
constexpr uint32_t recordsOffset = 0x21;  // u32
// A DEM header is read when more bytes than this of it are held: as far as
// the records offset.
constexpr uint32_t readHeldAbove = recordsOffset + 3;

}  // namespace vuk::dem

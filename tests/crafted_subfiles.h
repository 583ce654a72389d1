// Small subfiles with just enough header for the reader to take their
// information: a TRE with a map ID (and optionally a product record), an LBL
// with a code page, a GMP with a TRE part and a TYP with a code page; MPS
// records come from mps_records.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "little_endian.h"
#include "mps_records.h"

namespace vuktest {

// A TRE header of 188 bytes at base inside b (section offsets count from the
// start of b): one zoom level behind the header, map ID at 0x74, and, when
// familyId is not 0, one product record (key 0, so stored as is).
inline void putTreHeader(std::vector<uint8_t>& b, size_t base, uint32_t mapId, uint16_t familyId) {
  putU16(b, base, 188);
  putText(b, base + 2, "GARMIN TRE");
  putU32(b, base + 0x21, static_cast<uint32_t>(base + 188));  // zoom-level table
  putU32(b, base + 0x25, 4);
  b.at(base + 188) = 0;
  b.at(base + 189) = 24;
  putU32(b, base + 0x74, mapId);
  if (familyId != 0) {
    putU32(b, base + 0xae, static_cast<uint32_t>(base + 192));
    putU32(b, base + 0xb2, 8);
    putU16(b, base + 0xb6, 4);
    putU16(b, base + 192, familyId);
    b.at(base + 194) = 1;
  }
}

inline std::vector<uint8_t> treBytes(uint32_t mapId, uint16_t familyId = 0) {
  std::vector<uint8_t> b(208, 0);
  putTreHeader(b, 0, mapId, familyId);
  return b;
}

// An LBL header of 196 bytes with the code page at 0xaa.
inline std::vector<uint8_t> lblBytes(uint16_t codePage) {
  std::vector<uint8_t> b(200, 0);
  putU16(b, 0, 196);
  putText(b, 2, "GARMIN LBL");
  putU32(b, 0xb0, 196);  // empty sort description
  putU16(b, 0xaa, codePage);
  return b;
}

// A GMP whose header lists a TRE part at 64; a non-zero NOD or DEM offset
// says that routing or DEM data is present (the DEM offset given lies behind
// the GMP, so no DEM header is read).
inline std::vector<uint8_t> gmpBytes(uint32_t mapId, bool routing, bool dem) {
  std::vector<uint8_t> b(64 + 200, 0);
  putU16(b, 0, 49);
  putText(b, 2, "GARMIN GMP");
  putU32(b, 0x19, 64);
  if (routing) putU32(b, 0x29, 0x10000);
  if (dem) putU32(b, 0x2d, 0x10000);
  putTreHeader(b, 64, mapId, 0);
  return b;
}

// A TYP header of 156 bytes with the code page at 0x15.
inline std::vector<uint8_t> typBytes(uint16_t codePage) {
  std::vector<uint8_t> b(160, 0);
  putU16(b, 0, 156);
  putText(b, 2, "GARMIN TYP");
  putU16(b, 0x15, codePage);
  return b;
}

}  // namespace vuktest

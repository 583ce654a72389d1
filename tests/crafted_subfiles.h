// Small subfiles with just enough header for the reader to take their
// information: a TRE with a map ID (and optionally a product record), an LBL
// with a code page, a GMP with a TRE part and a TYP with a code page; MPS
// records come from mps_records.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "little_endian.h"
#include "mps_records.h"
#include "tre_builder.h"

namespace vuktest {

// A TRE of 208 bytes: header of 188 bytes, one zoom level behind it, map ID
// at 0x74, and, when familyId is not 0, one product record.
inline std::vector<uint8_t> treBytes(uint32_t mapId, uint16_t familyId = 0) {
  TreBuilder tre(208);
  tre.mapId(mapId).levels(188, {{0, 24, 0}});
  if (familyId != 0) tre.product(192, familyId);
  return tre.bytes();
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
  const Bytes tre = TreBuilder(200).placedAt(64).mapId(mapId).levels(188, {{0, 24, 0}}).bytes();
  std::copy(tre.begin(), tre.end(), b.begin() + 64);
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

// The GMP header that the NT conversion writes in front of the parts of a
// classic map: length 53, "GARMIN GMP", version 1, the date of the TRE
// header, the offsets of the TRE, RGN, LBL, NET, NOD and DEM headers inside
// the GMP (0 for a part that is absent), then the maker text. The TRE header
// always follows directly, at offset 63.
#pragma once

#include <cstdint>

namespace vuk {

constexpr uint32_t gmpHeaderSize = 63;
// The kinds whose subfiles become the parts of a GMP: DEM, LBL, NET, NOD,
// RGN and TRE (kinds 11 to 16).
constexpr uint32_t ntPartKinds = 0x1f800;
constexpr uint16_t gmpHeaderLength = 53;
constexpr uint32_t dateBytes = 7;
constexpr uint32_t dateField = 14;

// The parts of a GMP in the order their headers and data follow each other.
enum NtPart : uint32_t { partTre, partRgn, partLbl, partNet, partNod, partDem, ntPartCount };

// Fills the 63 header bytes; every part offset starts as 0. date holds the 7
// date bytes of the TRE header (its offsets 14 to 20).
void writeGmpHeader(uint8_t* header, const uint8_t* date);

// Stores where the header of a part starts inside the GMP.
void setGmpPartOffset(uint8_t* header, NtPart part, uint32_t offset);

}  // namespace vuk

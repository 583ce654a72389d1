// Byte layout of the records of an MPS subfile: a letter, a u16 payload
// length, the payload. Offsets count from the record's letter.
#pragma once

#include <cstdint>

namespace vuk {

constexpr uint32_t mpsRecordHeaderLength = 3;

namespace mps {

constexpr uint32_t productId = 3;   // u16 in 'F', 'L' and 'P' records
constexpr uint32_t familyId = 5;    // u16 in 'F', 'L' and 'P' records
constexpr uint32_t familyName = 7;  // the text of an 'F' record
constexpr uint32_t mapNumber = 7;   // u32 in an 'L' record
constexpr uint32_t mapText = 11;    // the first text of an 'L' record
constexpr uint32_t mapId = 3;       // u32 in an 'M' record
constexpr uint32_t mapsetName = 3;  // the text of a 'V' record

}  // namespace mps

}  // namespace vuk

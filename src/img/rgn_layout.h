// Byte layout of an RGN header and of the map objects its data holds.
#pragma once

#include <cstdint>

namespace vuk::rgn {

constexpr uint32_t headerLength = 0x00;  // u16
constexpr uint32_t signature = 0x02;     // "GARMIN RGN"
constexpr uint32_t date = 0x0e;          // header date
constexpr uint32_t dataOffset = 0x15;    // u32 offset and u32 size of the object data
constexpr uint32_t dataSize = 0x19;
constexpr uint32_t shortHeaderLength = 0x1d;

// A subdivision's data begins with a u16 offset (from the data's start) of
// each kind of object it holds but the first, then the objects, points first.

// Point: type, u24 label offset (bit 23: a subtype byte follows), s16
// longitude and s16 latitude from the subdivision's centre, [subtype].
constexpr uint32_t pointSubtypeFlag = 0x800000;
// Polygon: type (bit 7: the length of its coordinates takes two bytes), u24
// label offset, s16 longitude and latitude of the first corner from the
// centre, the length of the coordinates less one (u8 or u16), then the
// coordinates: a byte with the base of the longitude's width in its low
// half and the latitude's in its high half, one or two sign bits for each
// (same sign for all, and then which), then the deltas to each next corner.
constexpr uint8_t longLengthFlag = 0x80;

}  // namespace vuk::rgn

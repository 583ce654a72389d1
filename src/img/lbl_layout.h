// Byte layout of an LBL header (also the LBL part of a GMP).
#pragma once

#include <cstdint>

namespace vuk::lbl {

constexpr uint32_t headerLength = 0x00;  // u16
constexpr uint32_t signature = 0x02;     // "GARMIN LBL"
constexpr uint32_t labelOffset = 0x15;   // u32 offset and u32 size of the label section
constexpr uint32_t labelSize = 0x19;
constexpr uint32_t labelShift = 0x1d;   // label offsets count units of 1 << this
constexpr uint32_t labelFormat = 0x1e;   // labelFormat8Bit for 8-bit labels (6 for 6-bit ones)
constexpr uint8_t labelFormat8Bit = 9;
// The sections of places, POIs and roads: u32 offset, u32 size (+4) and,
// but for the POI properties and the last, a u16 record size (+8), with
// the record sizes a writer gives them.
struct SectionField {
  uint32_t offset;
  uint32_t recordSize;
};
constexpr SectionField placeSections[] = {{0x1f, 3}, {0x2d, 5}, {0x3b, 5}, {0x49, 4}, {0x57, 0},
                                          {0x64, 4}, {0x72, 3}, {0x80, 6}, {0x8e, 5}, {0x9c, 3}, {0xb8, 0}};
constexpr uint32_t sectionSizeField = 4;
constexpr uint32_t sectionRecordSizeField = 8;
constexpr uint32_t codePage = 0xaa;      // u16; 0 sends the reader to the second field
constexpr uint32_t codePageSecond = 0xac;
constexpr uint32_t sortOffset = 0xb0;    // u32 offset and u32 length of the sort description
constexpr uint32_t sortLength = 0xb4;
// An LBL header is read when more bytes than this of it are held: as far
// as the sort description.
constexpr uint32_t readHeldAbove = sortLength + 3;
// The picture sections of headers longer than extraValuesAbove bytes: a
// table of records (u32 offset, u32 size, u16 record size) and the picture
// data the records point into (u32 offset, u32 size).
constexpr uint32_t extraValuesAbove = 409;
constexpr uint32_t pictureTableOffset = 0x184;
constexpr uint32_t pictureTableSize = 0x188;
constexpr uint32_t pictureRecordSize = 0x18c;  // u16
constexpr uint32_t pictureDataOffset = 0x192;
constexpr uint32_t pictureDataSize = 0x196;

}  // namespace vuk::lbl

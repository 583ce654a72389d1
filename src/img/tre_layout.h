// Byte layout of a TRE header (also the TRE part of a GMP), for every reader
// and writer of its fields.
#pragma once

#include <cstdint>

namespace vuk::tre {

constexpr uint32_t headerLength = 0x00;       // u16
constexpr uint32_t signature = 0x02;          // "GARMIN TRE"
constexpr uint32_t date = 0x0e;               // header date
constexpr uint32_t northBound = 0x15;         // four u24 bounds in map units
constexpr uint32_t eastBound = 0x18;
constexpr uint32_t southBound = 0x1b;
constexpr uint32_t westBound = 0x1e;
constexpr uint32_t levelTableOffset = 0x21;   // u32, then u32 size at 0x25
constexpr uint32_t levelTableSize = 0x25;
constexpr uint32_t subdivisionOffset = 0x29;  // u32, then u32 size at 0x2d
constexpr uint32_t subdivisionSize = 0x2d;
constexpr uint32_t copyrightOffset = 0x31;    // u32 offset, u32 size at 0x35, u16 record size at 0x39
constexpr uint32_t copyrightSize = 0x35;
constexpr uint32_t copyrightRecordSize = 0x39;
constexpr uint32_t flags = 0x3f;
// Clear in an overview map: its objects only point to the detailed maps.
constexpr uint8_t detailMapFlag = 0x01;
constexpr uint8_t transparentFlag = 0x02;
constexpr uint32_t drawPriority = 0x40;
constexpr uint32_t displayParameters = 0x43;  // three bytes
// The overview sections of the object types: u32 offset, u32 size (+4),
// u16 record size (+8) each; a record holds a type and the highest level it
// appears on, a point's also its subtype.
constexpr uint32_t lineOverview = 0x4a;
constexpr uint32_t polygonOverview = 0x58;
constexpr uint32_t pointOverview = 0x66;
constexpr uint32_t sectionSizeField = 4;
constexpr uint32_t sectionRecordSizeField = 8;
constexpr uint32_t lineOverviewRecordSize = 2;
constexpr uint32_t polygonOverviewRecordSize = 2;
constexpr uint32_t pointOverviewRecordSize = 3;
constexpr uint32_t mapId = 0x74;              // u32; present when the header is longer than 119 bytes
// Words that depend on the map ID (present when the header is longer than
// 173 bytes): three stored offset nibble by nibble by the key at 0xa6, the
// key itself, and a word that does not depend on the map ID.
constexpr uint32_t mapIdWordLow = 0x9a;       // decoded: low 16 bits of the map ID in its upper half
constexpr uint32_t mapIdWordHigh = 0x9e;      // decoded: high 16 bits of the map ID in its lower half
constexpr uint32_t keyedWord = 0xa2;          // decoded: no part of the map ID
constexpr uint32_t productKey = 0xa6;         // u32 key of the product records
constexpr uint32_t unkeyedWord = 0xaa;
constexpr uint32_t mapIdWordsEnd = 0xae;      // behind the last of these words
constexpr uint32_t productOffset = 0xae;      // u32
constexpr uint32_t productSize = 0xb2;        // u32
constexpr uint32_t productRecordSize = 0xb6;  // u16
constexpr uint32_t signatureFirst = 0xf1;     // u32 words of a signed map
constexpr uint32_t signatureSecond = 0xf5;

// Records of the level table: the zoom level (bit 7 set: inherited), the
// bits per coordinate and a u16 count of subdivisions.
constexpr uint32_t levelRecordSize = 4;
constexpr uint8_t inheritedLevel = 0x80;
// Subdivision records: u24 offset of its objects in the RGN data, a byte of
// the kinds of objects it holds, u24 longitude and latitude of its centre,
// u16 half width (bit 15: the last subdivision of its parent) and half
// height in units of its level, and for every level but the most detailed
// a u16 number of its first subdivision on the next level. The records are
// followed by the u32 end of the RGN data.
constexpr uint32_t subdivisionRecordSize = 16;
constexpr uint32_t lastLevelSubdivisionSize = 14;
constexpr uint8_t holdsPoints = 0x10;
constexpr uint8_t holdsPolygons = 0x80;
constexpr uint16_t lastSubdivisionFlag = 0x8000;

// Offsets of the sections that may follow the free text of a TRE header.
constexpr uint32_t sectionOffsetFields[] = {0x21, 0x29, 0x31, 0x4a, 0x58, 0x66};

// Header lengths from which a field is present.
constexpr uint32_t mapIdAbove = 119;          // longer headers carry the map ID
// A TRE header is read when more bytes than readHeldAbove of it are held
// (as far as the map ID) and its length says more than readLengthAbove.
constexpr uint32_t readHeldAbove = mapId + 3;
constexpr uint32_t readLengthAbove = 115;
constexpr uint32_t mapIdWordsAbove = 173;     // ... the words keyed by the map ID
constexpr uint32_t productAbove = 183;        // ... the product section
constexpr uint32_t signedAbove = 248;         // ... the signature words

// A map is signed when its header carries both signature words.
constexpr bool isSignedMap(uint32_t length, uint32_t first, uint32_t second) {
  return length > signedAbove && first != 0 && second != 0;
}

}  // namespace vuk::tre

// The parts of a GMP subfile: a GMP header of its own, then the TRE, RGN,
// LBL, NET, NOD and DEM headers at the offsets it lists (0 for a part that
// is absent). Offsets count from the start of the GMP.
#pragma once

#include <algorithm>
#include <cstdint>

#include "img/img_file.h"
#include "io/byte_source.h"
#include "io/bytes.h"
#include "io/file_error.h"

namespace vuk::gmp {

constexpr uint32_t treField = 0x19;
constexpr uint32_t rgnField = 0x1d;
constexpr uint32_t lblField = 0x21;
constexpr uint32_t netField = 0x25;
constexpr uint32_t nodField = 0x29;
constexpr uint32_t demField = 0x2d;
constexpr uint32_t marField = 0x31;
constexpr uint32_t firstField = treField;
// Header bytes that hold every part offset.
constexpr uint32_t partFieldsEnd = marField + 4;

// Length of the part whose offset stands at field: up to the nearest part
// that begins behind it, among the offsets held in the first count header
// bytes, and at most limit.
inline uint32_t partLength(const uint8_t* header, uint32_t count, uint32_t field, uint32_t limit) {
  uint32_t start = readU32(header + field);
  uint32_t length = limit;
  for (uint32_t at = firstField; at + 4 <= count; at += 4) {
    uint32_t other = readU32(header + at);
    if (other > start) length = std::min(length, other - start);
  }
  return length;
}

// The part offsets at the start of a GMP subfile, as far as it holds them.
struct PartFields {
  uint8_t bytes[partFieldsEnd]{};
  uint32_t count = 0;

  // Offset of the part whose field this is; 0 when absent or not held.
  uint32_t offset(uint32_t field) const { return field + 4 <= count ? readU32(bytes + field) : 0; }
  uint32_t length(uint32_t field, uint32_t limit) const { return partLength(bytes, count, field, limit); }
};

// Reads the part offsets of a GMP subfile.
FileError readPartFields(const ImgFile& file, const ByteSource& source, const Subfile& subfile, PartFields& fields);

// Where a reader looks for the header of a part: at the start of a subfile
// of the part's own kind, or at the part's offset in a GMP.
struct HeaderSearch {
  uint32_t field;           // of the part's offset in a GMP header
  uint32_t gmpBytesNeeded;  // a shorter GMP is not read
  uint32_t limit;           // header bytes read at most
  uint32_t heldAbove;       // a header of no more bytes than this is not read
  bool lengthFromParts = true;  // in a GMP the part ends where the next one begins
};
struct HeaderPlace {
  bool found = false;  // clear: there is no header to read (no failure)
  uint32_t offset = 0;
  uint32_t held = 0;  // header bytes to read
  PartFields parts;   // those of a GMP
};
FileError findHeader(const ImgFile& file, const ByteSource& source, const Subfile& subfile, const HeaderSearch& search,
                     HeaderPlace& place);

}  // namespace vuk::gmp

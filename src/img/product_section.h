// Product sections of TRE and MMR headers: records of a stated size that hold
// the Family ID (u16), the Product ID (one byte) and two bytes of region,
// stored scrambled nibble by nibble with a 32-bit key. Byte i of a record
// goes with key byte (i mod 4), the key's least significant byte first; the
// high and the low nibble are each added (scrambled) or subtracted
// (unscrambled) modulo 16, with no carry between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "img/img_file.h"
#include "io/byte_source.h"
#include "io/messages.h"

namespace vuk {

// One byte combined with one key byte, nibble by nibble.
inline uint8_t scrambleNibbles(uint8_t plain, uint8_t key) {
  return static_cast<uint8_t>((((plain >> 4) + (key >> 4)) & 0xF) << 4 | ((plain + key) & 0xF));
}
inline uint8_t unscrambleNibbles(uint8_t stored, uint8_t key) {
  return static_cast<uint8_t>((((stored >> 4) - (key >> 4)) & 0xF) << 4 | ((stored - key) & 0xF));
}

// The whole records in place; length is a whole number of records of
// recordSize bytes (a rest is treated as a short last record).
void scrambleProductRecords(uint8_t* records, size_t length, uint16_t recordSize, uint32_t key);
void unscrambleProductRecords(uint8_t* records, size_t length, uint16_t recordSize, uint32_t key);

// Reads the product section at place.offset (counted from the start of the
// subfile) and keeps its whole records unscrambled in section. Nothing is
// kept when the record size or the size is 0, the size is 4 or less, not one
// whole record fits or the section passes the end of the subfile; the
// callers add their own conditions. Fails only on a read or allocation
// failure, with its message.
struct ProductSectionPlace {
  uint32_t key = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint16_t recordSize = 0;
};
bool readProductSection(const ImgFile& file, const ByteSource& source, const Subfile& subfile,
                        const ProductSectionPlace& place, ProductSection& section, Messages& messages);

}  // namespace vuk

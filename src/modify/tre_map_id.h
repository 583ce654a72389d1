// The fields of a TRE header that carry the map ID: the ID at 0x74 and the
// words at 0x9A to 0xAD, of which the one at 0xA6 is the product key of the
// ID and three are stored offset by it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "img/img_file.h"

namespace vuk {

// Rewrites the words at 0x9A, 0x9E, 0xA2 and 0xA6 of a TRE header (at least
// 0xAE bytes from header) for a new map ID. The three keyed words are
// decoded with the old key, nibble by nibble; the upper half of the word at
// 0x9A takes the low 16 bits of the new ID and the lower half of the word at
// 0x9E its high 16 bits, every other nibble stays as decoded; all three are
// encoded again with the new ID's key, which goes to 0xA6. The word at 0xAA
// stays.
void rewriteTreMapIdWords(uint8_t* header, uint32_t newMapId);

// A 32-bit word combined nibble by nibble with a key, as product records are.
uint32_t encodeKeyedWord(uint32_t plain, uint32_t key);
uint32_t decodeKeyedWord(uint32_t stored, uint32_t key);

// What a new map ID changes in a TRE header, or in the TRE part of a GMP:
// the ID at 0x74 and, in a header long enough, the words keyed by it, and
// the product records scrambled again with the new key. Writes are at
// offsets in the subfile.
struct TreIdWrite {
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};
struct TreIdChange {
  bool carriesId = false;         // the header is longer than 116 bytes
  std::vector<TreIdWrite> writes; // none when the header ends before the ID
  std::vector<uint8_t> header;    // the header bytes held, after the change
  uint32_t newKey = 0;
  bool rescrambled = false;       // the product records took the new key
};
TreIdChange treMapIdChange(const TreInfo& tre, uint32_t newMapId);

// The name a map with a new ID gets: eight decimal digits when its name
// begins with a digit, else "I" and seven hexadecimal digits.
std::array<char, 8> mapNameForId(const std::array<char, 8>& name, uint32_t id);

}  // namespace vuk

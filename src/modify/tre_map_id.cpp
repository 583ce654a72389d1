/*
 * Moves the keyed words of a TRE header to a new map ID. Their key is derived from the map ID, so
 * a new ID means decoding the words with the stored key and encoding them again with the new one.
 */
#include "modify/tre_map_id.h"

#include "img/product_key.h"
#include "img/product_section.h"
#include "img/tre_layout.h"
#include "io/bytes.h"

namespace vuk {

uint32_t encodeKeyedWord(uint32_t plain, uint32_t key) {
  uint32_t stored = 0;
  // Each byte is combined with the key byte at the same position, independently of the others.
  for (unsigned byte = 0; byte < 4; ++byte)
    stored |= static_cast<uint32_t>(scrambleNibbles(static_cast<uint8_t>(plain >> (8 * byte)),
                                                    static_cast<uint8_t>(key >> (8 * byte))))
              << (8 * byte);
  return stored;
}

uint32_t decodeKeyedWord(uint32_t stored, uint32_t key) {
  uint32_t plain = 0;
  for (unsigned byte = 0; byte < 4; ++byte)
    plain |= static_cast<uint32_t>(unscrambleNibbles(static_cast<uint8_t>(stored >> (8 * byte)),
                                                     static_cast<uint8_t>(key >> (8 * byte))))
             << (8 * byte);
  return plain;
}

void rewriteTreMapIdWords(uint8_t* header, uint32_t newMapId) {
  // The old key has to be read before the last line overwrites it, or the words could not be
  // decoded.
  const uint32_t oldKey = readU32(header + tre::productKey);
  const uint32_t newKey = productKey(newMapId);
  uint32_t low = decodeKeyedWord(readU32(header + tre::mapIdWordLow), oldKey);
  uint32_t high = decodeKeyedWord(readU32(header + tre::mapIdWordHigh), oldKey);
  const uint32_t keyed = decodeKeyedWord(readU32(header + tre::keyedWord), oldKey);
  // The ID is split over two words whose other halves are kept: 0x12345678 puts 0x5678 into the
  // upper half of low and 0x1234 into the lower half of high.
  low = (low & 0x0000ffffu) | (newMapId << 16);
  high = (high & 0xffff0000u) | (newMapId >> 16);
  writeU32(header + tre::mapIdWordLow, encodeKeyedWord(low, newKey));
  writeU32(header + tre::mapIdWordHigh, encodeKeyedWord(high, newKey));
  writeU32(header + tre::keyedWord, encodeKeyedWord(keyed, newKey));
  writeU32(header + tre::productKey, newKey);
}

}  // namespace vuk

#include "modify/tre_map_id.h"

#include <cstdio>
#include <cstring>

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

namespace {

// Headers of up to this length carry no field keyed by the map ID.
constexpr uint32_t treWithoutMapId = 116;
constexpr uint32_t treMapIdFrom = tre::mapIdAbove + 1;

}  // namespace

TreIdChange treMapIdChange(const TreInfo& tre, uint32_t newMapId) {
  TreIdChange change;
  const uint32_t length = tre.header.size() >= 2 ? readU16(tre.header.data()) : 0;
  change.carriesId = length > treWithoutMapId;
  if (!change.carriesId || length < treMapIdFrom || tre.header.size() < tre::mapId + 4) return change;

  change.header = tre.header;
  writeU32(change.header.data() + tre::mapId, newMapId);
  uint32_t end = tre::mapId + 4;
  if (length > tre::mapIdWordsAbove && change.header.size() >= tre::mapIdWordsEnd) {
    rewriteTreMapIdWords(change.header.data(), newMapId);
    end = tre::mapIdWordsEnd;
  }
  change.writes.push_back({tre.headerOffset + tre::mapId, std::vector<uint8_t>(change.header.begin() + tre::mapId,
                                                                               change.header.begin() + end)});
  change.newKey = productKey(newMapId);
  change.rescrambled = length > tre::productAbove && tre.product.present();
  if (change.rescrambled) {
    std::vector<uint8_t> stored = tre.product.records;
    scrambleProductRecords(stored.data(), stored.size(), tre.product.recordSize, change.newKey);
    change.writes.push_back({tre.product.offset, std::move(stored)});
  }
  return change;
}

std::array<char, 8> mapNameForId(const std::array<char, 8>& name, uint32_t id) {
  char text[16];
  if (name[0] >= '0' && name[0] <= '9') {
    std::snprintf(text, sizeof text, "%08u", id);
  } else {
    std::snprintf(text, sizeof text, "I%07X", id);
  }
  std::array<char, 8> result{};
  std::memcpy(result.data(), text, result.size());
  return result;
}

}  // namespace vuk

// The records of a new MPS subfile, built in one place for every command
// that writes one. An MPS record is a type letter, a u16 payload length and
// the payload (numbers little-endian; n is the length of a name, cut to 50
// characters):
//   'V'  "V", u16 n + 2, the name, two zero bytes
//   'P'  "P", u16 10, u16 product ID, u16 family ID, three u16 zeros
//   'F'  "F", u16 n + 5, u16 product ID, u16 family ID, the name, a zero byte
//   'L'  "L", u16 total - 3, u16 product ID, u16 family ID, u32 map number,
//        the mapset name, 0, the description, 0, the mapset name, 0,
//        u32 map number, u32 0
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "img/mps_layout.h"
#include "io/messages.h"

namespace vuk {

constexpr size_t maxMpsNameLength = 50;
// The family and product ID that 'P', 'F' and 'L' records carry.
struct ProductIds {
  uint32_t familyId = 0;
  uint32_t productId = 0;
  bool any() const { return familyId != 0 || productId != 0; }
};

// Size of a generated 'L' record.
inline uint64_t generatedMapRecordSize(uint64_t descriptionLength, uint64_t mapsetNameLength) {
  return descriptionLength + 2 * mapsetNameLength + 22;
}

// Sizes of the 'V', 'P' and 'F' records for a name of n characters.
inline uint64_t mapsetRecordSize(uint64_t n) { return n + 5; }
constexpr uint64_t productPairRecordSize = 13;
inline uint64_t productRecordSize(uint64_t n) { return n + 8; }

// A name as records carry it: at most 50 characters.
std::string_view mpsName(std::string_view name);

// Walks the whole records of an MPS buffer in order: each(offset, letter,
// record bytes). A record that would pass the end of the buffer ends the walk.
template <typename Each>
void forEachMpsRecord(std::span<const uint8_t> bytes, Each each) {
  for (size_t at = 0; at + mpsRecordHeaderLength <= bytes.size();) {
    const size_t length = mpsRecordHeaderLength + (bytes[at + 1] | (static_cast<size_t>(bytes[at + 2]) << 8));
    if (length > bytes.size() - at) return;
    each(at, bytes[at], bytes.subspan(at, length));
    at += length;
  }
}

// Gives an 'L' record (letter first, whole) a new map number: the one near
// its end, and the one behind the IDs when it is the same.
void renumberMapRecord(std::span<uint8_t> record, uint32_t newNumber);

// A generated map record.
struct MapRecord {
  ProductIds ids;
  uint32_t mapNumber = 0;
  std::string_view mapsetName;           // cut to 50
  std::span<const uint8_t> description;  // as it is
};

class MpsRecords {
 public:
  // Memory that runs out goes up as std::bad_alloc to the command (the
  // split for -G, the run for -j), which says so once.
  bool addMapset(std::string_view name);                    // 'V'
  bool addProductPair(const ProductIds& ids);               // 'P'
  bool addProduct(const ProductIds& ids, std::string_view name);  // 'F'
  bool addMap(const MapRecord& record);                     // 'L'
  // A record taken over as it is.
  bool addCopy(std::span<const uint8_t> record);

  // Of several 'F' (or 'P') records with the same family and product ID
  // only the first in the buffer stays, and of equal 'L' records the first;
  // the others keep their order.
  bool removeDuplicates();

  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  // Appends the record of the payload build() makes.
  template <typename Build>
  bool add(char letter, Build build);

  std::vector<uint8_t> bytes_;
};

}  // namespace vuk

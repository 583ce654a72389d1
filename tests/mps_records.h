// MPS records built byte by byte, as the writer makes them: a letter, the
// 16-bit length of the payload, the payload; and an MPS subfile taken
// apart into its records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "little_endian.h"

namespace vuktest {

// One record, its payload given field by field.
class MpsRecord {
 public:
  explicit MpsRecord(char letter) : bytes_{static_cast<uint8_t>(letter), 0, 0} {}
  MpsRecord& u16(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  MpsRecord& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
  MpsRecord& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // The text and its terminating zero.
  MpsRecord& text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    return *this;
  }
  Bytes done() const {
    Bytes b = bytes_;
    putU16(b, 1, static_cast<uint32_t>(b.size() - 3));
    return b;
  }

 private:
  Bytes bytes_;
};

// An 'L' record: PID, FID, map number, the texts (each ended by a zero),
// the map number again and a zero word.
inline Bytes mapRecord(uint32_t product, uint32_t family, uint32_t number, const std::string& mapset,
                       const std::string& description) {
  return MpsRecord('L')
      .u16(product)
      .u16(family)
      .u32(number)
      .text(mapset)
      .text(description)
      .text(mapset)
      .u32(number)
      .u32(0)
      .done();
}
// A 'V' record: the mapset name, a zero byte.
inline Bytes mapsetRecord(const std::string& name) { return MpsRecord('V').text(name).raw({0}).done(); }
// A 'P' record: PID, FID and three zero words.
inline Bytes pairRecord(uint32_t product, uint32_t family) {
  return MpsRecord('P').u16(product).u16(family).u16(0).u16(0).u16(0).done();
}
// An 'F' record: PID, FID, product name.
inline Bytes productRecord(uint32_t product, uint32_t family, const std::string& name) {
  return MpsRecord('F').u16(product).u16(family).text(name).done();
}

inline void append(Bytes& mps, const Bytes& record) { mps.insert(mps.end(), record.begin(), record.end()); }

// A record of any letter and payload.
inline void appendRecord(Bytes& mps, char letter, const Bytes& payload) {
  append(mps, MpsRecord(letter).raw(payload).done());
}

// An 'L' record whose three texts are given as one, their zeros inside.
inline void appendMapRecord(Bytes& mps, uint16_t productId, uint16_t familyId, uint32_t mapNumber,
                            const std::string& texts = std::string("SET\0MAP\0SET", 11)) {
  append(mps, MpsRecord('L').u16(productId).u16(familyId).u32(mapNumber).text(texts).u32(mapNumber).u32(0).done());
}

inline void appendProductRecord(Bytes& mps, uint16_t productId, uint16_t familyId,
                                const std::string& name = "PRODUCT") {
  append(mps, productRecord(productId, familyId, name));
}

// The records of an MPS subfile, each as its bytes.
inline std::vector<Bytes> records(const Bytes& mps) {
  std::vector<Bytes> result;
  for (size_t at = 0; at + 3 <= mps.size();) {
    const size_t length = 3 + vuktest::u16(mps, at + 1);
    result.emplace_back(mps.begin() + at, mps.begin() + at + length);
    at += length;
  }
  return result;
}

}  // namespace vuktest

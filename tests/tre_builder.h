// A TRE subfile built field by field for the tests: the header length and
// signature, zeros wherever no field is set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "little_endian.h"

namespace vuktest {

class TreBuilder {
 public:
  explicit TreBuilder(size_t size, uint16_t headerLength = 188) : b_(size, 0) {
    putU16(b_, 0, headerLength);
    putText(b_, 2, "GARMIN TRE");
  }
  // The offsets the header gives count from base bytes before the TRE, as
  // in a GMP that holds it at base.
  TreBuilder& placedAt(uint32_t base) {
    base_ = base;
    return *this;
  }
  TreBuilder& mapId(uint32_t id) {
    putU32(b_, 0x74, id);
    return *this;
  }
  TreBuilder& date(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    putU16(b_, 0x0e, year);
    size_t at = 0x10;
    for (uint8_t field : {month, day, hour, minute, second}) b_.at(at++) = field;
    return *this;
  }
  // North, east, south and west in map units.
  TreBuilder& bounds(int32_t north, int32_t east, int32_t south, int32_t west) {
    size_t at = 0x15;
    for (int32_t edge : {north, east, south, west}) {
      putU24(b_, at, static_cast<uint32_t>(edge));
      at += 3;
    }
    return *this;
  }
  // The zoom-level table at offset at: for each level its level byte (0x80
  // marks an inherited one), bits and number of subdivisions.
  TreBuilder& levels(uint32_t at, const std::vector<std::array<uint8_t, 3>>& records) {
    putU32(b_, 0x21, base_ + at);
    putU32(b_, 0x25, static_cast<uint32_t>(4 * records.size()));
    for (size_t i = 0; i < records.size(); ++i)
      for (size_t k = 0; k < 3; ++k) b_.at(at + 4 * i + k) = records[i][k];
    return *this;
  }
  // One product record at offset at, with key 0 (stored as is): the Family
  // ID, then 1.
  TreBuilder& product(uint32_t at, uint16_t familyId) {
    putU32(b_, 0xae, base_ + at);
    putU32(b_, 0xb2, 8);
    putU16(b_, 0xb6, 4);
    putU16(b_, at, familyId);
    b_.at(at + 2) = 1;
    return *this;
  }
  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
  uint32_t base_ = 0;
};

}  // namespace vuktest

// Read access to the bytes the reader kept of a header or record. The report
// reads fields at offsets that the files themselves name; a field that lies
// (partly) outside the kept bytes reads as zero, so no value of any file can
// make the report read outside what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/bytes.h"

namespace vuk::report {

class KeptBytes {
 public:
  KeptBytes() = default;
  KeptBytes(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  explicit KeptBytes(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}
  explicit KeptBytes(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

  size_t size() const { return size_; }
  bool holds(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }

  uint8_t u8(uint64_t at) const { return holds(at, 1) ? data_[at] : 0; }
  uint16_t u16(uint64_t at) const { return holds(at, 2) ? readU16(data_ + at) : 0; }
  uint32_t u24(uint64_t at) const { return holds(at, 3) ? readU24(data_ + at) : 0; }
  uint32_t u32(uint64_t at) const { return holds(at, 4) ? readU32(data_ + at) : 0; }

  // The bytes from at, at most count of them and never beyond the kept ones.
  KeptBytes from(uint64_t at, uint64_t count) const {
    if (at >= size_) return {};
    return {data_ + at, static_cast<size_t>(count < size_ - at ? count : size_ - at)};
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A header date: u16 year, then month, day, hour, minute, second, shown as
// 05.03.2015 14:07:09. A year below 256 counts from 1900 with a month that
// counts from 0.
std::string headerDate(const KeptBytes& bytes, uint64_t at);

// A text of at most limit bytes from at, ended early by a zero byte; bytes
// below 0x20 are shown as blanks, 0x7F as '.'.
std::string shortText(const KeptBytes& bytes, uint64_t at, uint32_t limit);

// A 24-bit boundary in map units as degrees; a value above (or, with
// negativeFromHalf, at) 0x800000 counts as negative.
double boundDegrees(uint32_t value, bool negativeFromHalf);

}  // namespace vuk::report

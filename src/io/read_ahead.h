// Small reads close together in one transfer: a source that serves reads
// from a window of bytes read ahead of them. On a miss the window is filled
// from the read on and stretched over the expected reads that follow it
// closely, so that the headers of the subfiles of one map, which lie near
// each other, come in with a single read. The window holds the bytes as
// stored; each read unscrambles its own copy with its own key. A read the
// window cannot hold, or one the source cannot deliver in full, goes to the
// source itself and succeeds or fails there, with the source's error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/byte_source.h"

namespace vuk {

// Bytes [position, position + length) of a source.
struct ByteRange {
  uint64_t position = 0;
  uint64_t length = 0;
};

class ReadAheadSource : public ByteSource {
 public:
  // Largest window; reads longer than half of it bypass the window.
  static constexpr size_t windowLimit = size_t{1} << 18;
  // An expected read at most this far behind the window's end is taken in;
  // a wider gap costs more to copy than a read of its own.
  static constexpr uint64_t gapLimit = 16384;

  // expected: ranges the reads will probably touch, in any order.
  ReadAheadSource(std::unique_ptr<ByteSource> source, std::vector<ByteRange> expected);

  FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override;
  size_t readSome(void* buffer, uint64_t position, size_t length) const override {
    return source_->readSome(buffer, position, length);
  }
  FileError size(uint64_t& size) const override { return source_->size(size); }

 private:
  bool inWindow(uint64_t position, size_t length) const;
  // The end of the window to fill for a read at position that ends at end.
  uint64_t fillEnd(uint64_t position, uint64_t end) const;

  std::unique_ptr<ByteSource> source_;
  std::vector<ByteRange> expected_;  // by position, disjoint, not touching
  mutable std::vector<uint8_t> window_;
  mutable uint64_t windowStart_ = 0;
  mutable size_t windowLength_ = 0;  // bytes of window_ that hold the source
};

}  // namespace vuk

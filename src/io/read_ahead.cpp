/*
 * The constructor turns the expected ranges into a sorted, merged list. readAt serves a read from
 * the window and, on a miss, asks fillEnd how far along that list to stretch the next fill. Though
 * const, readAt replaces the mutable window without a lock, so two threads must not call it on one
 * object at once.
 */
#include "io/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "io/scramble.h"

namespace vuk {

ReadAheadSource::ReadAheadSource(std::unique_ptr<ByteSource> source, std::vector<ByteRange> expected)
    : source_(std::move(source)) {
  std::erase_if(expected, [](const ByteRange& range) {
    return range.length == 0 || range.position > UINT64_MAX - range.length;
  });
  std::sort(expected.begin(), expected.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.position < b.position; });
  for (const ByteRange& range : expected) {
    // Touching ranges merge too: [0, 10) and [10, 15) become [0, 15). Range ends then rise with
    // their starts, as the binary search in fillEnd requires.
    if (!expected_.empty() && range.position <= expected_.back().position + expected_.back().length) {
      ByteRange& last = expected_.back();
      last.length = std::max(last.length, range.position + range.length - last.position);
    } else {
      expected_.push_back(range);
    }
  }
}

bool ReadAheadSource::inWindow(uint64_t position, size_t length) const {
  // Subtracting avoids overflow: with a window of 50 bytes from 100, a read at 120 fits up to
  // length 30.
  return position >= windowStart_ && position - windowStart_ <= windowLength_ &&
         length <= windowLength_ - (position - windowStart_);
}

uint64_t ReadAheadSource::fillEnd(uint64_t position, uint64_t end) const {
  const uint64_t limit = position + std::min<uint64_t>(windowLimit, UINT64_MAX - position);
  // The first expected range that ends behind the read's start.
  auto next = std::partition_point(expected_.begin(), expected_.end(), [&](const ByteRange& range) {
    return range.position + range.length <= position;
  });
  // For a read ending at 1000, a range [2000, 3000) moves the end to 3000; one starting at 30000
  // then leaves a gap of 27000 and stops the loop.
  for (; next != expected_.end(); ++next) {
    if (next->position > end && next->position - end > gapLimit) break;
    end = std::max(end, std::min(limit, next->position + next->length));
    if (end == limit) break;
  }
  return end;
}

FileError ReadAheadSource::readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const {
  if (length == 0 || length > windowLimit / 2 || position > UINT64_MAX - length)
    return source_->readAt(buffer, position, length, key);
  if (!inWindow(position, length)) {
    const size_t fill = static_cast<size_t>(fillEnd(position, position + length) - position);
    // The buffer only grows, so windowLength_, not its size, tells which bytes are valid.
    if (window_.size() < fill) window_.resize(fill);
    windowStart_ = position;
    windowLength_ = source_->readSome(window_.data(), position, fill);
    // Short of the read itself: the source reads it again and reports.
    if (windowLength_ < length) return source_->readAt(buffer, position, length, key);
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::memcpy(bytes, window_.data() + (position - windowStart_), length);
  scrambleBuffer(bytes, length, key);
  return {};
}

}  // namespace vuk

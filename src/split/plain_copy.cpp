#include "split/plain_copy.h"

#include <algorithm>
#include <new>

namespace vuk {

bool PlainCopy::append(uint64_t length, const PieceReader& read) {
  if (length == 0) return true;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, largestPiece));
  if (buffer_.size() < wanted) {
    try {
      buffer_.resize(wanted);
    } catch (const std::bad_alloc&) {
      messages_.outOfMemory();
      return false;
    }
  }
  for (uint64_t done = 0; done < length;) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(buffer_.size(), length - done));
    if (!read(buffer_.data(), done, piece) || !output_.writeAt(buffer_.data(), position_, piece)) return false;
    done += piece;
    position_ += piece;
  }
  return true;
}

}  // namespace vuk

/*
 * Copies piece by piece through one buffer that the reader fills and the output empties, with
 * position_ carrying the write offset from one append to the next.
 */
#include "split/plain_copy.h"

#include <algorithm>
#include <new>

namespace vuk {

FileError PlainCopy::append(uint64_t length, const PieceReader& read) {
  if (length == 0) return {};
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, largestPiece));
  // The buffer only grows, so shorter appends reuse it.
  if (buffer_.size() < wanted) {
    try {
      buffer_.resize(wanted);
    } catch (const std::bad_alloc&) {
      return FileError(FileFailure::outOfMemory, output_.path());
    }
  }
  for (uint64_t done = 0; done < length;) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(buffer_.size(), length - done));
    if (FileError error = read(buffer_.data(), done, piece); error.failed()) return error;
    if (FileError error = output_.writeAt(buffer_.data(), position_, piece); error.failed()) return error;
    // Both counts advance only after a successful write.
    done += piece;
    position_ += piece;
  }
  return {};
}

}  // namespace vuk

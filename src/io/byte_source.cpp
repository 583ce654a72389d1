#include "io/byte_source.h"

#include <algorithm>
#include <cstring>

#include "io/scramble.h"

namespace vuk {

FileError MemorySource::readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const {
  // The subtraction cannot wrap once position is known to lie within the buffer; position + length
  // could.
  if (position > bytes_.size() || length > bytes_.size() - position) return FileError(FileFailure::read, name_);
  if (length != 0) std::memcpy(buffer, bytes_.data() + position, length);
  scrambleBuffer(static_cast<uint8_t*>(buffer), length, key);
  return {};
}

size_t MemorySource::readSome(void* buffer, uint64_t position, size_t length) const {
  if (position >= bytes_.size() || length == 0) return 0;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(length, bytes_.size() - position));
  std::memcpy(buffer, bytes_.data() + position, count);
  return count;
}

FileError PatchedSource::readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const {
  if (FileError error = source_.readAt(buffer, position, length, key); error.failed()) return error;
  overlay(static_cast<uint8_t*>(buffer), position, length, 0);
  return {};
}

size_t PatchedSource::readSome(void* buffer, uint64_t position, size_t length) const {
  const size_t count = source_.readSome(buffer, position, length);
  overlay(static_cast<uint8_t*>(buffer), position, count, key_);
  return count;
}

void PatchedSource::overlay(uint8_t* buffer, uint64_t position, size_t length, uint8_t key) const {
  const uint64_t end = position + length;
  for (const BytePatch& patch : patches_) {
    const uint64_t from = std::max(patch.position, position);
    const uint64_t to = std::min(patch.position + patch.bytes.size(), end);
    for (uint64_t at = from; at < to; ++at)
      buffer[at - position] = static_cast<uint8_t>(patch.bytes[at - patch.position] ^ key);
  }
}

}  // namespace vuk

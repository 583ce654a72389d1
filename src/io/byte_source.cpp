/*
 * Serves reads from a buffer held in memory: readAt is all or nothing and unscrambles what it
 * copied, while readSome hands out the stored bytes and may come up short.
 */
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

}  // namespace vuk

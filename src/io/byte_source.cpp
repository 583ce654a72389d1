#include "io/byte_source.h"

#include <algorithm>
#include <cstring>

#include "io/message_texts.h"
#include "io/scramble.h"

namespace vuk {

bool FileSource::open(const std::string& path, Messages& messages) {
  messages_ = &messages;
  return file_.openForReading(path, messages);
}

bool MemorySource::readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const {
  if (position > bytes_.size() || length > bytes_.size() - position) {
    printFileFailure(messages_, FileFailure::read, name_);
    return false;
  }
  if (length != 0) std::memcpy(buffer, bytes_.data() + position, length);
  scrambleBuffer(static_cast<uint8_t*>(buffer), length, key);
  return true;
}

size_t MemorySource::readSome(void* buffer, uint64_t position, size_t length) const {
  if (position >= bytes_.size() || length == 0) return 0;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(length, bytes_.size() - position));
  std::memcpy(buffer, bytes_.data() + position, count);
  return count;
}

}  // namespace vuk

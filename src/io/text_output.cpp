#include "io/text_output.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace vuk {

namespace {

constexpr size_t flushSize = 64 * 1024;

}  // namespace

bool TextOutput::create(const std::string& directory, const std::string& name, bool overwrite) {
  pending_.clear();
  position_ = 0;
  failed_ = false;
  return file_.createIn(directory, name, overwrite);
}

bool TextOutput::write(std::string_view text) {
  if (failed_ || !file_.isOpen()) return false;
  try {
    pending_.append(text);
  } catch (const std::bad_alloc&) {
    messages_.outOfMemory();
    failed_ = true;
    return false;
  }
  return pending_.size() < flushSize || flush();
}

bool TextOutput::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return write(std::string_view());
  if (static_cast<size_t>(length) < sizeof small) return write(std::string_view(small, static_cast<size_t>(length)));
  std::string large;
  try {
    large.assign(static_cast<size_t>(length) + 1, '\0');
  } catch (const std::bad_alloc&) {
    messages_.outOfMemory();
    failed_ = true;
    return false;
  }
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  return write(large);
}

bool TextOutput::flush() {
  if (failed_) return false;
  if (pending_.empty()) return true;
  // The output prints "Write error, file %s.\n" itself.
  if (!file_.writeAt(pending_.data(), position_, pending_.size())) {
    failed_ = true;
    return false;
  }
  position_ += pending_.size();
  pending_.clear();
  return true;
}

bool TextOutput::close() {
  if (!file_.isOpen()) return false;
  if (!flush()) {
    file_.discard();
    return false;
  }
  // The commit reports a failed close or rename itself.
  return file_.commit();
}

}  // namespace vuk

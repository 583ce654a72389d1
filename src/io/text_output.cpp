/*
 * Text gathers in pending_ and goes to the file at position_ once 64 KiB have piled up or the file
 * is closed. create comes first, then write and print in any number, then close, which flushes the
 * rest and commits. A failure stays in failure_ until the next create, so close still reports a
 * write that failed earlier.
 */
#include "io/text_output.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace vuk {

namespace {

constexpr size_t flushSize = 64 * 1024;

}  // namespace

FileError TextOutput::create(const std::string& directory, const std::string& name, bool overwrite) {
  pending_.clear();
  position_ = 0;
  failure_ = FileError();
  return file_.createIn(directory, name, overwrite);
}

FileError TextOutput::write(std::string_view text) {
  if (failure_.failed()) return failure_;
  if (!file_.isOpen()) return FileError(FileFailure::write, file_.path());
  try {
    pending_.append(text);
  } catch (const std::bad_alloc&) {
    failure_ = FileError(FileFailure::outOfMemory, file_.path());
    return failure_;
  }
  if (pending_.size() < flushSize) return {};
  return flush();
}

FileError TextOutput::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return write(std::string_view());
  // The terminator needs a place in the buffer: 511 characters fit, 512 take the second pass.
  if (static_cast<size_t>(length) < sizeof small) return write(std::string_view(small, static_cast<size_t>(length)));
  std::string large;
  try {
    large.assign(static_cast<size_t>(length) + 1, '\0');
  } catch (const std::bad_alloc&) {
    failure_ = FileError(FileFailure::outOfMemory, file_.path());
    return failure_;
  }
  // The first pass used up the arguments, so they are started again.
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  return write(large);
}

FileError TextOutput::flush() {
  if (failure_.failed()) return failure_;
  if (pending_.empty()) return {};
  failure_ = file_.writeAt(pending_.data(), position_, pending_.size());
  if (failure_.failed()) return failure_;
  // Moves on only after a successful write, so position_ always equals the bytes handed to the
  // file.
  position_ += pending_.size();
  pending_.clear();
  return {};
}

FileError TextOutput::close() {
  if (!file_.isOpen()) return failure_.failed() ? failure_ : FileError(FileFailure::write, file_.path());
  if (FileError error = flush(); error.failed()) {
    file_.discard();
    return error;
  }
  return file_.commit();
}

}  // namespace vuk

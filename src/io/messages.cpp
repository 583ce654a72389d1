#include "io/messages.h"

#include <cstdarg>
#include <cstring>

#include "io/progress.h"

namespace vuk {

void Messages::put(const char* text, size_t length) {
  // A log read while the run goes on, or kept from a run that was stopped,
  // holds every line so far.
  if (stream_ != nullptr && progress_ != nullptr) {
    progress_->aside(stream_, text, length);
  } else if (stream_ != nullptr) {
    std::fwrite(text, 1, length, stream_);
    if (listings_ == 0) std::fflush(stream_);
  } else
    text_.append(text, length);
}

void Messages::write(const char* format, va_list args) {
  char small[512];
  va_list copy;
  // The first pass uses up the copy, which leaves args for a second pass when the text needs 512
  // bytes or more with its terminator.
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    put(small, static_cast<size_t>(length));
    return;
  }
  std::string large(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, args);
  put(large.data(), static_cast<size_t>(length));
}

void Messages::message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(format, args);
  va_end(args);
}

void Messages::line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(format, args);
  va_end(args);
  put("\n", 1);
}

void Messages::emptyLine() { put("\n", 1); }

void Messages::warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(format, args);
  va_end(args);
  ++warnings_;
}

Messages::Listing::~Listing() {
  // Listings may nest; the last one to end flushes.
  if (--messages_.listings_ == 0 && messages_.stream_ != nullptr) std::fflush(messages_.stream_);
}

void Messages::putReasons(const std::string& text) {
  if (stream_ == nullptr) {
    reasons_ += text;
  } else if (errors_ != nullptr && progress_ != nullptr && !text.empty()) {
    progress_->aside(errors_, text.data(), text.size());
  } else if (errors_ != nullptr && !text.empty()) {
    std::fputs(text.c_str(), errors_);
    std::fflush(errors_);
  }
}

void Messages::systemReason(const std::string& path, int error) {
  putReasons("vuk: " + path + ": " + std::strerror(error) + "\n");
}

void Messages::absorb(Messages& other) {
  // Goes to put as finished text, so a percent sign in it is not formatted again.
  put(other.text_.data(), other.text_.size());
  putReasons(other.reasons_);
  other.reasons_.clear();
  warnings_ += other.warnings_;
  other.text_.clear();
  // Emptied along with the texts, so absorbing other again adds nothing twice.
  other.warnings_ = 0;
}

// 16 is the length of the text with its line break.
void Messages::outOfMemory() { put("Out of memeory.\n", 16); }

}  // namespace vuk

/*
 * Text helpers that return or extend a std::string; the number formatters use fixed buffers, and
 * appendFormat grows its output when a line is long.
 */
#include "io/format.h"

#include <cstdarg>
#include <cstdio>

#include "io/platform.h"

namespace vuk {

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of(pathSeparators);
  // A path that ends in a separator gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string formatHex9(uint64_t value) {
  char text[24];
  // Nine is a minimum width: 0x1a gets seven spaces in front, and larger values take up to 16
  // digits, which still fit.
  std::snprintf(text, sizeof text, "%9llx", static_cast<unsigned long long>(value));
  return text;
}

std::string formatDecimal(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  return text;
}

std::string printable(std::string text) {
  for (char& c : text) c = printableByte(static_cast<uint8_t>(c));
  return text;
}

void appendFormat(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length <= 0) return;
  if (static_cast<size_t>(length) < sizeof line) {
    out.append(line, static_cast<size_t>(length));
    return;
  }
  const size_t start = out.size();
  // One more character makes room for the terminator vsnprintf writes; pop_back removes it again.
  // The first pass used up args, hence the second va_start.
  out.resize(start + static_cast<size_t>(length) + 1);
  va_start(args, format);
  std::vsnprintf(out.data() + start, static_cast<size_t>(length) + 1, format, args);
  va_end(args);
  out.pop_back();
}

}  // namespace vuk

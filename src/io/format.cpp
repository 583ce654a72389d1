#include "io/format.h"

#include <cstdio>

namespace vuk {

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string formatHex9(uint64_t value) {
  char text[24];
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

}  // namespace vuk

#include "img/map_numbers.h"

namespace vuk {

namespace {


bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digitValue(char c, uint32_t base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value >= 0 && static_cast<uint32_t>(value) < base ? value : -1;
}

// Reads text[begin, end) as one number in the given base, the whole text and
// nothing else. Negative numbers and numbers beyond the range are refused:
// "%d" would give a negative value and "%x" a wrapped one above 99999999.
uint32_t scanWholeNumber(const char* text, const char* end, uint32_t base) {
  const char* p = text;
  while (p != end && isScanSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // "0x" opens a hexadecimal number only when a digit follows; otherwise the
  // "0" is the number and the "x" is left over.
  if (base == 16 && end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2], 16) >= 0) p += 2;
  if (p == end || digitValue(*p, base) < 0) return 0;
  uint64_t value = 0;
  for (; p != end; ++p) {
    int digit = digitValue(*p, base);
    if (digit < 0) return 0;  // a character behind the number
    value = value * base + static_cast<uint32_t>(digit);
  }
  if (negative && value != 0) return 0;
  return value >= 1 && value <= highestMapNumber ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

uint32_t mapNumberFromName(const std::array<char, 8>& name) {
  const char* begin = name.data();
  const char* end = begin + name.size();
  if (name[0] == 'I') return scanWholeNumber(begin + 1, end, 16);
  return scanWholeNumber(begin, end, 10);
}

}  // namespace vuk

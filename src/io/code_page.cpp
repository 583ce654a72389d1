#include "io/code_page.h"

namespace vuk {

namespace detail {
// In code_page_tables.cpp: upper[256], lower[256], alnum[256] of a code page,
// nullptr for a code page we have no tables for.
const uint8_t* codePageTables(uint32_t codePage);
}  // namespace detail

namespace {

uint32_t gCodePage = 0;
const uint8_t* gTables = nullptr;  // nullptr: the "C" classification

}  // namespace

bool selectCodePage(uint32_t codePage) {
  const uint8_t* tables = detail::codePageTables(codePage);
  if (tables == nullptr) return false;
  gCodePage = codePage;
  gTables = tables;
  return true;
}

uint32_t selectedCodePage() { return gCodePage; }

void resetCodePage() {
  gCodePage = 0;
  gTables = nullptr;
}

uint8_t toUpperInCodePage(uint8_t c) {
  if (gTables != nullptr) return gTables[c];
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

uint8_t toLowerInCodePage(uint8_t c) {
  if (gTables != nullptr) return gTables[256 + c];
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

bool isAlnumInCodePage(uint8_t c) {
  if (gTables != nullptr) return gTables[512 + c] != 0;
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace vuk

#include "io/code_page.h"

namespace vuk {

namespace detail {
// In code_page_tables.cpp: upper[256], lower[256], alnum[256] of a code page,
// nullptr for a code page we have no tables for.
const uint8_t* codePageTables(uint32_t codePage);
}  // namespace detail

std::optional<CodePage> CodePage::select(uint32_t codePage) {
  const uint8_t* tables = detail::codePageTables(codePage);
  if (tables == nullptr) return std::nullopt;
  return CodePage(codePage, tables);
}

uint8_t CodePage::toUpper(uint8_t c) const {
  if (tables_ != nullptr) return tables_[c];
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

uint8_t CodePage::toLower(uint8_t c) const {
  if (tables_ != nullptr) return tables_[256 + c];
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

bool CodePage::isAlnum(uint8_t c) const {
  if (tables_ != nullptr) return tables_[512 + c] != 0;
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace vuk

// Character classification by Windows code page. Label case conversion and
// case-insensitive name comparisons follow a code page chosen by the caller;
// the tables are our own, so the result does not depend on installed locales.
#pragma once

#include <cstdint>
#include <optional>

namespace vuk {

class CodePage {
 public:
  // The classification of the "C" locale: ASCII letters and digits only.
  CodePage() = default;

  // Code page 874 or 1250 to 1258; none for any other code page.
  static std::optional<CodePage> select(uint32_t codePage);

  // The code page number; 0 for the "C" classification.
  uint32_t number() const { return number_; }

  uint8_t toUpper(uint8_t c) const;
  uint8_t toLower(uint8_t c) const;
  bool isAlnum(uint8_t c) const;

 private:
  CodePage(uint32_t number, const uint8_t* tables) : number_(number), tables_(tables) {}
  uint32_t number_ = 0;
  const uint8_t* tables_ = nullptr;  // upper[256], lower[256], alnum[256]
};

}  // namespace vuk

// The code page tables: known characters, the code pages that can be
// selected. (Every byte against glibc and the default against the C locale:
// code_page_glibc_test.)
#include "io/code_page.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using vuk::CodePage;

TEST(CodePage, KnownCharacters) {
  struct Case {
    uint32_t codePage;
    uint8_t byte, upper, lower;
    bool alnum;
  };
  const Case cases[] = {
      {1250, 0x8A, 0x8A, 0x9A, true},   // Š
      {1250, 0x9A, 0x8A, 0x9A, true},   // š
      {1251, 0xC0, 0xC0, 0xE0, true},   // А (Cyrillic)
      {1252, 0xE9, 0xC9, 0xE9, true},   // é
      {1252, 0xFF, 0x9F, 0xFF, true},   // ÿ, whose capital is outside Latin-1
      {1252, 0xDF, 0xDF, 0xDF, true},   // ß: no one-character capital
      {1252, 0xB2, 0xB2, 0xB2, false},  // superscript two
      {1252, 0x81, 0x81, 0x81, false},  // undefined
      {1253, 0xB5, 0xCC, 0xB5, true},   // micro sign, whose capital is Greek Mu
      {1254, 0xDD, 0xDD, 0x69, true},   // İ lowers to i
      {874, 0xA1, 0xA1, 0xA1, true},    // Thai ko kai
      {874, 0xD4, 0xD4, 0xD4, false},   // Thai vowel sign i, a combining mark
  };
  for (const Case& c : cases) {
    const std::optional<CodePage> page = CodePage::select(c.codePage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->toUpper(c.byte), c.upper) << "CP" << c.codePage << " byte " << int(c.byte);
    EXPECT_EQ(page->toLower(c.byte), c.lower) << "CP" << c.codePage << " byte " << int(c.byte);
    EXPECT_EQ(page->isAlnum(c.byte), c.alnum) << "CP" << c.codePage << " byte " << int(c.byte);
  }
}

TEST(CodePage, OnlyWindowsCodePagesCanBeSelected) {
  for (uint32_t codePage : {0u, 437u, 850u, 1249u, 1259u, 65001u})
    EXPECT_FALSE(CodePage::select(codePage)) << codePage;
  const std::optional<CodePage> page = CodePage::select(1252);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->number(), 1252u);
  EXPECT_EQ(page->toUpper(0xE9), 0xC9);
}

}  // namespace

// The code page tables against glibc: iconv for the code pages, towupper,
// towlower and iswalnum of the C.UTF-8 locale for the characters; the
// default against the C locale. Built where the C library is glibc.
#include "io/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using vuk::CodePage;

const uint32_t kCodePages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// One glibc code page converter each way. CP1255 and CP1258 hold back a
// character that a combining mark might follow, so every conversion flushes.
class GlibcCodePage {
 public:
  explicit GlibcCodePage(uint32_t codePage) {
    const std::string name = "CP" + std::to_string(codePage);
    toWide_ = iconv_open("WCHAR_T", name.c_str());
    fromWide_ = iconv_open(name.c_str(), "WCHAR_T");
  }
  ~GlibcCodePage() {
    if (ok()) {
      iconv_close(toWide_);
      iconv_close(fromWide_);
    }
  }
  GlibcCodePage(const GlibcCodePage&) = delete;
  GlibcCodePage& operator=(const GlibcCodePage&) = delete;

  bool ok() const { return toWide_ != kInvalid && fromWide_ != kInvalid; }

  std::optional<wchar_t> decode(uint8_t byte) {
    wchar_t out[4];
    const size_t n = convert(toWide_, reinterpret_cast<char*>(&byte), 1, reinterpret_cast<char*>(out),
                             sizeof out);
    if (n != sizeof(wchar_t)) return std::nullopt;
    return out[0];
  }

  // The byte encoding c on its own, if there is one.
  std::optional<uint8_t> encode(wchar_t c) {
    char out[8];
    if (convert(fromWide_, reinterpret_cast<char*>(&c), sizeof c, out, sizeof out) != 1) return std::nullopt;
    return static_cast<uint8_t>(out[0]);
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

  // Bytes written, or 0 on failure.
  static size_t convert(iconv_t cd, char* in, size_t inSize, char* out, size_t outSize) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t outLeft = outSize;
    if (iconv(cd, &in, &inSize, &out, &outLeft) == static_cast<size_t>(-1)) return 0;
    if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return 0;
    return outSize - outLeft;
  }

  iconv_t toWide_ = kInvalid;
  iconv_t fromWide_ = kInvalid;
};

// Every byte of every code page. The rules: bytes the code page leaves
// undefined stay as they are and are not alphanumeric; case mappings are
// Unicode's simple (one character) ones, which towupper/towlower give, and
// count only when the mapped character is a byte of the same code page;
// alphanumeric means a letter or a decimal digit. glibc's iswalnum follows
// Unicode's Alphabetic property, which also takes in the vowel signs and
// points of Thai, Hebrew and Arabic; those are combining marks, not letters,
// so combining characters are left out here.
TEST(CodePage, TablesAgreeWithGlibc) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(utf8, static_cast<locale_t>(0));
  const wctype_t combining = wctype_l("combining", utf8);
  ASSERT_NE(combining, wctype_t{0});

  for (uint32_t codePage : kCodePages) {
    GlibcCodePage glibc(codePage);
    ASSERT_TRUE(glibc.ok()) << "iconv lacks CP" << codePage;
    const std::optional<CodePage> page = CodePage::select(codePage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->number(), codePage);

    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      uint8_t upper = byte, lower = byte;
      bool alnum = false;
      if (std::optional<wchar_t> u = glibc.decode(byte)) {
        const wchar_t up = static_cast<wchar_t>(towupper_l(*u, utf8));
        const wchar_t low = static_cast<wchar_t>(towlower_l(*u, utf8));
        if (up != *u) upper = glibc.encode(up).value_or(byte);
        if (low != *u) lower = glibc.encode(low).value_or(byte);
        alnum = iswalnum_l(*u, utf8) && !iswctype_l(*u, combining, utf8);
      }
      EXPECT_EQ(page->toUpper(byte), upper) << "CP" << codePage << " byte " << b;
      EXPECT_EQ(page->toLower(byte), lower) << "CP" << codePage << " byte " << b;
      EXPECT_EQ(page->isAlnum(byte), alnum) << "CP" << codePage << " byte " << b;
    }
  }
  freelocale(utf8);
}

// Without a selection: the "C" locale, ASCII only.
TEST(CodePage, DefaultIsCLocale) {
  locale_t c = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c, static_cast<locale_t>(0));
  const CodePage page;
  EXPECT_EQ(page.number(), 0u);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(page.toUpper(byte), toupper_l(b, c)) << b;
    EXPECT_EQ(page.toLower(byte), tolower_l(b, c)) << b;
    EXPECT_EQ(page.isAlnum(byte), isalnum_l(b, c) != 0) << b;
  }
  freelocale(c);
}

}  // namespace

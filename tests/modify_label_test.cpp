// -w -L, -l and -1: the label section of each map in upper case, lower case
// or with capitals at word starts, by the map's own code page (1252 and 1250
// with their letters above 0x7F); 6-bit labels and code pages without tables
// are refused, leaving the file as it was.
#include <gtest/gtest.h>

#include <string>

#include "io/code_page.h"
#include "modify/label_case.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::output;
using vuktest::Workspace;

// Place of the label data inside an LBL subfile. The start counts from the first byte of the
// subfile, so it has to go through Container::at before it can index the image.
struct LabelSection {
  size_t start = 0;  // in the subfile
  size_t size = 0;
};

LabelSection sectionOf(const Bytes& lbl) { return {vuktest::u32(lbl, 0x15), vuktest::u32(lbl, 0x19)}; }

std::string labelsOf(const Image& container, const std::string& lblName) {
  const Bytes lbl = container.dataOf(lblName);
  const LabelSection s = sectionOf(lbl);
  return std::string(lbl.begin() + static_cast<std::ptrdiff_t>(s.start), lbl.begin() + static_cast<std::ptrdiff_t>(s.start + s.size));
}

// A match anywhere is enough and label boundaries are not looked at: "Main Street" would also be
// found inside a longer label.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs one case change on a copy and checks that only the label section
// changed, and the byte sum stayed.
std::string changedLabels(const char* fixture, const std::string& lblName, const char* option) {
  Workspace space;
  space.copy(fixture, "m.img");
  const Bytes before = space.read("m.img");
  auto r = space.run({"-w", option, "m.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output(""));
  const Bytes after = space.read("m.img");
  const Image original = Image::of(before);
  const LabelSection s = sectionOf(original.dataOf(lblName));
  Bytes expected = before;
  for (size_t i = 0; i < s.size; ++i) {
    const size_t at = original.at(lblName, static_cast<uint32_t>(s.start + i));
    expected[at] = after[at];
  }
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
  return labelsOf(Image::of(after), lblName);
}

TEST(ModifyLabels, CodePage1252) {
  // map1252.img holds upper-case labels, map1252b.img mixed case.
  const std::string words = changedLabels("map1252.img", "43210001LBL", "-1");
  // A digit belongs to the word, so "3rd" keeps its small r, while the apostrophe starts a new
  // word in "O'Neil". Literals are split after an escape such as \xc9 because the following c
  // would be read as another hex digit.
  for (const char* label : {"Main Street", "3rd Ave", "O'Neil Road", "\xc9" "cole Rue", "M\xfcllerstrasse",
                            "\x8c" "uvre Place", "Caf\xe9 \xc0ngel", "S\xe3o Paulo Ave", "Poi Number 10"})
    EXPECT_TRUE(contains(words, label)) << label;

  // 0xdf has no capital in code page 1252 and has to stay as it is between capitals.
  const std::string upper = changedLabels("map1252b.img", "43210002LBL", "-L");
  for (const char* label : {"MAIN STREET", "STRA\xdf" "E DES FRIEDENS", "\xc9" "COLE RUE", "\xd1" "AND\xda" " CALLE",
                            "S\xc3O PAULO AVE", "M\xdcLLERSTRASSE"})
    EXPECT_TRUE(contains(upper, label)) << label;

  // The distance between the cases is not constant: 0xc9 becomes 0xe9, 0x20 higher, but 0x8c
  // becomes 0x9c, only 0x10 higher.
  const std::string lower = changedLabels("map1252.img", "43210001LBL", "-l");
  for (const char* label : {"main street", "\xe9" "cole rue", "\x9c" "uvre place", "m\xfcllerstrasse", "\xf1" "and\xfa" " calle"})
    EXPECT_TRUE(contains(lower, label)) << label;
}

TEST(ModifyLabels, CodePage1250) {
  // In code page 1250 the bytes 0xa3 and 0xb3 are a letter pair; in 1252 they are signs without
  // case, so the wrong table would leave them alone.
  const std::string upper = changedLabels("map1250.img", "43210050LBL", "-L");
  // Łódź Test, Żółkiewskiego, Świętokrzyska, Źródlana, Łąkowa, Česká
  for (const char* label : {"\xa3\xd3" "D\x8f TEST", "\xaf\xd3\xa3KIEWSKIEGO", "\x8cWI\xca" "TOKRZYSKA", "\x8fR\xd3" "DLANA",
                            "\xa3\xa5KOWA", "\xc8" "ESK\xc1"})
    EXPECT_TRUE(contains(upper, label)) << label;
  const std::string lower = changedLabels("map1250.img", "43210050LBL", "-l");
  for (const char* label : {"\xb3\xf3" "d\x9f test", "\xbf\xf3\xb3kiewskiego", "\xe8" "esk\xe1"})
    EXPECT_TRUE(contains(lower, label)) << label;
}

TEST(ModifyLabels, LowerCaseTwiceGivesTheSameBytesAsOnce) {
  Workspace space;
  space.copy("map1252b.img", "m.img");
  ASSERT_EQ(space.run({"-w", "-l", "m.img"}).exitCode, 0);
  const Bytes once = space.read("m.img");
  ASSERT_EQ(space.run({"-w", "-l", "m.img"}).exitCode, 0);
  EXPECT_EQ(space.read("m.img"), once);
}

TEST(ModifyLabels, RefusedMapsLeaveTheFileAsItWas) {
  struct Case {
    const char* name;
    const char* fixture;
    const char* lines;
    uint16_t codePage;  // written into the LBL header first; 0 keeps it
  };
  const Case cases[] = {
      {"SixBitLabels", "map6bit.img", "  Map 43210009 label format not supported.\n", 0},
      {"CodePageWithoutTables", "map1252.img", "  Map 43210001 codepage not supported.\n", 437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy(c.fixture, "m.img");
    if (c.codePage != 0) {
      Bytes image = space.read("m.img");
      vuktest::putU16(image, Image::of(image).at("43210001LBL", 0xaa), c.codePage);
      space.put("m.img", image);
    }
    const Bytes before = space.read("m.img");
    auto r = space.run({"-w", "-L", "m.img"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output(c.lines));
    EXPECT_EQ(space.read("m.img"), before);
  }
}

TEST(ModifyLabels, VerboseLineForEachChangedMap) {
  Workspace space;
  space.copy("gmapsupp2.img", "g.img");
  auto r = space.run({"-w", "-v", "-1", "g.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: g.img.\nWrite: map file g.img.\n"
                             "  Map 43210001 labels modified.\n  Map 43210002 labels modified.\n"));
}

TEST(ModifyLabels, WordStartsAfterEveryByteThatIsNoLetterOrDigit) {
  const vuk::CodePage page = *vuk::CodePage::select(1252);
  struct Case {
    vuk::LabelCase mode;
    std::string in, out;
  };
  // The fourth case needs its explicit length of 6, since the literal holds a zero byte. B follows
  // the zero and C follows 0x1d, so both stay capital; D follows a letter and becomes small.
  const Case cases[] = {
      {vuk::LabelCase::wordStart, "MAIN STREET", "Main Street"},
      {vuk::LabelCase::wordStart, "3RD AVE", "3rd Ave"},
      {vuk::LabelCase::wordStart, "O'NEIL", "O'Neil"},
      {vuk::LabelCase::wordStart, std::string("A\0B\x1d" "CD", 6), std::string("A\0B\x1d" "Cd", 6)},
      {vuk::LabelCase::upper, "stra\xdf" "e \xe9", "STRA\xdf" "E \xc9"},
      {vuk::LabelCase::lower, "\xc0\x8a" "B1", "\xe0\x9a" "b1"},
  };
  for (const Case& c : cases) {
    // The conversion works in place on a buffer of fixed length, one byte for one byte, so it gets
    // a copy of the input.
    std::string text = c.in;
    vuk::convertCase(c.mode, page, reinterpret_cast<uint8_t*>(text.data()), text.size());
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace

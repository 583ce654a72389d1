// The names the split gives its files, case by case: names from file
// contents made safe, one-map image names by number, name, repeat and
// class, the numbers a MapSource split hands out, list names; and the text
// output every text file goes through.
#include <gtest/gtest.h>

#include <filesystem>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "io/text_output.h"
#include "split/output_names.h"
#include "split_support.h"

namespace {

namespace fs = std::filesystem;

// Control bytes and path characters become '_', and a name that is just "." or ".." loses its dots
// on every system. The row with a NUL passes its length of 5, since a plain literal would end at
// the NUL and leave "x".
TEST(SplitNames, NamesFromContentsMadeSafe) {
  struct Case {
    std::string given;
    std::string safe;
    std::string onWindows;  // where Windows stores it otherwise
  };
  const Case cases[] = {
      {"43210001.img", "43210001.img", ""},
      {"NAME-1.XYZ", "NAME-1.XYZ", ""},
      {"../../etc/passwd", ".._.._etc_passwd", ""},
      {"a\\b:c", "a_b_c", ""},
      {std::string("x\0y\x1f\x7f", 5), "x_y__", ""},
      {"\x1b[2J", "_[2J", ""},
      {".", "_", ""},
      {"..", "__", ""},
      {"...", "...", "___"},
      {". ", ". ", "__"},
      {"caf\xe9\x80", "caf\xe9\x80", ""},  // letters of a code page stay
      {"", "", ""},
      {"a<b>c|d?e*f\"", "a<b>c|d?e*f\"", "a_b_c_d_e_f_"},
      {"AUX.img", "AUX.img", "_AUX.img"},
      {"com1", "com1", "_com1"},
      {"CONSOLE.img", "CONSOLE.img", ""},
  };
  for (const Case& c : cases) {
    // An empty onWindows means that Windows stores the same name, so the row falls back to safe.
    // "..." has both: it stays as it is elsewhere and becomes "___" on Windows.
    const std::string& expected = vuktest::onWindows && !c.onWindows.empty() ? c.onWindows : c.safe;
    EXPECT_EQ(vuk::safeFileName(c.given), expected) << c.given;
  }
}

TEST(SplitNames, TrimmedNamesKeepTheirFirstCharacter) {
  EXPECT_EQ(vuk::trimmedName(std::string("ABC     ")), "ABC");
  EXPECT_EQ(vuk::trimmedName(std::string("A\x01 \x1f    ")), "A");
  EXPECT_EQ(vuk::trimmedName(std::string("        ")), " ");
  EXPECT_EQ(vuk::trimmedName(std::string("A B     ")), "A B");
}

// The maps differ in where a number can come from. A TRE ID of 77 gives 00000077, but 100000000
// has nine digits and the map's name is used instead; I00000FF is read as hex 255. SRT maps get
// "_srt" and lose leading zeros.
TEST(SplitNames, OneMapImageNames) {
  vuktest::LoadedImage l(vuktest::ImageBuilder(512)
                             .add("NUMBERED", "TRE", vuktest::treBytes(77))
                             .add("TOOBIG", "TRE", vuktest::treBytes(100000000))
                             .add("00004321", "SRT", vuktest::signedBytes("SRT", 40))
                             .add("SORT", "SRT", vuktest::signedBytes("SRT", 40))
                             .add("ABC", "TRE", vuktest::treBytes(0))
                             .add("I00000FF", "TRE", vuktest::treBytes(0))
                             .add("1234    ", "TRE", vuktest::treBytes(0))
                             .build()
                             .bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  // Returns a reference into l.file.maps, so that a sequence set through it reaches imageFileName.
  // Names are compared padded to eight characters; a longer one would wrap the unsigned 8 -
  // name.size().
  auto mapNamed = [&](const std::string& name) -> vuk::ImgMap& {
    for (vuk::ImgMap& map : l.file.maps)
      if (map.nameText() == name + std::string(8 - name.size(), ' ')) return map;
    throw std::runtime_error("no map " + name);
  };
  struct Case {
    const char* map;
    uint32_t sequence;
    // With 0 no numbers are handed out. Otherwise a map without a number takes this one and moves
    // it on: TOOBIG with 5 becomes 00000005 and leaves 6, while NUMBERED keeps 77 and leaves 9
    // alone.
    uint32_t nextFree;  // as the MapSource split hands numbers out
    std::string name;
    uint32_t number;
    uint32_t nextAfter;
  } cases[] = {
      {"NUMBERED", 0, 0, "00000077.img", 77, 0},
      {"NUMBERED", 2, 9, "00000077-2.img", 77, 9},
      {"TOOBIG", 0, 0, "TOOBIG.img", 0, 0},
      {"TOOBIG", 0, 5, "00000005.img", 5, 6},
      {"00004321", 0, 0, "4321_srt.img", 4321, 0},
      {"00004321", 1, 0, "4321-1_srt.img", 4321, 0},
      {"SORT", 0, 0, "SORT_srt.img", 0, 0},
      {"SORT", 0, 12345, "12345_srt.img", 12345, 12346},
      {"ABC", 0, 0, "ABC.img", 0, 0},
      {"ABC", 1, 0, "ABC-1.img", 0, 0},
      {"I00000FF", 0, 0, "00000255.img", 255, 0},
      // A blank behind the digits: the name spells no number.
      {"1234", 0, 0, "1234.img", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " " + std::to_string(c.sequence));
    vuk::ImgMap& map = mapNamed(c.map);
    // Rows share the maps, so the sequence is set anew for each row; NUMBERED runs with 0, then
    // with 2.
    map.sequence = c.sequence;
    uint32_t next = c.nextFree;
    const vuk::ImageFileName name = vuk::imageFileName(l.file, map, next);
    EXPECT_EQ(name.name, c.name);
    EXPECT_EQ(name.number, c.number);
    EXPECT_EQ(next, c.nextAfter);
  }
}

// The folder goes and just the last ending is replaced, so the dot in "dir.d" does not count. 76
// characters before the ending still give a name, 77 give an empty one.
TEST(SplitNames, BoxListNames) {
  EXPECT_EQ(vuk::boxListFileName("maps/area.north.img"), "area.north.list");
  EXPECT_EQ(vuk::boxListFileName("noending"), "noending.list");
  EXPECT_EQ(vuk::boxListFileName("dir.d/noending"), "noending.list");
  EXPECT_EQ(vuk::boxListFileName(std::string(76, 'a') + ".img"), std::string(76, 'a') + ".list");
  EXPECT_EQ(vuk::boxListFileName(std::string(77, 'a') + ".img"), "");
}

TEST(TextOutput, WritesLargeTextsAndKeepsItsFirstFailure) {
  vuktest::TempDir dir;
  {
    vuk::TextOutput text(nullptr);
    ASSERT_EQ(vuktest::messageOf(text.create(dir.path(), "a.txt", false)), "");
    std::string expected;
    // The filler runs from 0 to 699 characters and starts over, about a million bytes in lines of
    // changing length.
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(vuktest::messageOf(text.print("line %d %s\n", i, std::string(i % 700, 'x').c_str())), "");
      expected += "line " + std::to_string(i) + " " + std::string(i % 700, 'x') + "\n";
    }
    // Nothing takes the name before the close.
    EXPECT_FALSE(fs::exists(dir.file("a.txt")));
    ASSERT_EQ(vuktest::messageOf(text.close()), "");
    EXPECT_EQ(vuktest::textOf(dir.file("a.txt")), expected);
  }
  // The TextOutput of the block above is destroyed by now, so a temporary file it left behind
  // would be listed here.
  EXPECT_EQ(vuktest::filesIn(dir.path()), std::vector<std::string>{"a.txt"});

  // A full disk: the failure shows when the text is handed over, and stays.
  if (!vuktest::makeFullDevice(dir.file("full.txt"))) GTEST_SKIP() << "no device can be made here";
  const std::string writeError = "Write error, file " + dir.file("full.txt") + ".\n";
  vuk::TextOutput full(nullptr);
  ASSERT_EQ(vuktest::messageOf(full.create(dir.path(), "full.txt", true)), "");
  EXPECT_EQ(vuktest::messageOf(full.write("short\n")), "");
  EXPECT_EQ(vuktest::messageOf(full.close()), writeError);
  vuk::TextOutput large(nullptr);
  ASSERT_EQ(vuktest::messageOf(large.create(dir.path(), "full.txt", true)), "");
  // 100000 characters are too many to hold back until the close, so write itself reports the
  // failure; the short text above was accepted and failed at the close.
  EXPECT_EQ(vuktest::messageOf(large.write(std::string(100000, 'y'))), writeError);
  EXPECT_EQ(vuktest::messageOf(large.write("more")), writeError);
  EXPECT_EQ(vuktest::messageOf(large.close()), writeError);

  // An existing file is kept when overwriting is not allowed.
  vuk::TextOutput kept(nullptr);
  EXPECT_EQ(vuktest::messageOf(kept.create(dir.path(), "a.txt", false)),
            "Output file already exist, file " + dir.file("a.txt") + ".\n");
  // A refused create leaves the object failed, so a later write or close cannot pass for a
  // success.
  EXPECT_TRUE(kept.write("x").failed());
  EXPECT_TRUE(kept.close().failed());
}

}  // namespace

// The split into empty maps (-k) end to end: the map-source template of
// each map with its levels, ID lines and clamped bounding box, and the
// bounding-box list of each input; names, failures of the text files.
#include <gtest/gtest.h>

#include <filesystem>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "split_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::filesIn;
using vuktest::textOf;

class SplitTemplates : public vuktest::FixtureTest {};

struct Level {
  uint8_t zoom;  // bit 7: inherited
  uint8_t bits;
};

// A TRE of the given map ID, levels (least detailed first) and bounds in
// map units.
Bytes treWith(uint32_t mapId, const std::vector<Level>& levels, int32_t north, int32_t east, int32_t south,
              int32_t west) {
  // The header comes from treBytes, and the levels, their length and the bounds are then written
  // over it. The length at 0x25 is set here but not the position of the table, so the header must
  // already point to 188.
  Bytes b = vuktest::treBytes(mapId);
  // Four bytes for each level and 16 zero bytes behind them; two levels make 188 + 8 + 16 = 212
  // bytes.
  b.resize(188 + 4 * levels.size() + 16, 0);
  vuktest::putU32(b, 0x25, static_cast<uint32_t>(4 * levels.size()));
  for (size_t i = 0; i < levels.size(); ++i) {
    b[188 + 4 * i] = levels[i].zoom;
    b[188 + 4 * i + 1] = levels[i].bits;
    b[188 + 4 * i + 2] = 1;
  }
  // Stores the low 24 bits, lowest byte first, so bounds can be given as negative numbers or as
  // raw values: 0x800001 and -0x7fffff both become 01 00 80.
  auto put24 = [&](size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v) & 0xffffff;
    b[at] = static_cast<uint8_t>(u);
    b[at + 1] = static_cast<uint8_t>(u >> 8);
    b[at + 2] = static_cast<uint8_t>(u >> 16);
  };
  put24(0x15, north);
  put24(0x18, east);
  put24(0x1b, south);
  put24(0x1e, west);
  return b;
}

// The part of a template before its level lines. idLines must hold whole lines with their line
// ends, and name is the map name padded with blanks to eight characters.
std::string templateHead(const std::string& idLines, const std::string& name, uint32_t codePage) {
  return "[IMG ID]\n" + idLines + "Name=Map " + name + "\n;LBLcoding=9\n;CodePage=" + std::to_string(codePage) +
         "\nPreprocess=N\nTreSize=1024\nTreMargin=0.0\nRgnLimit=5000\n;Transparent=Y\n";
}

// Ties the forms of one map together. The ID 43210001 is 2935511 in hex, written behind an 'I' in
// the commented ID line. The list gives the corners in map units, south and west first, and
// repeats them in degrees; one unit is 360 / 2^24 degrees, so 2344103 becomes 50.2989936.
TEST_F(SplitTemplates, RealMapTemplateAndList) {
  auto r = run({"-k", "-v", "-o", "out", "map1252.img", "fixstyle.typ"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Input file: map1252.img.\nInput file: fixstyle.typ.\nOutput path: out\n"
                          "Writing: 43210001.mp\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"43210001.mp", "map1252.list"}));
  // Levels 4*/17 3/18 2/20 1/22 0/24: four levels up to the inherited top.
  EXPECT_EQ(textOf(out("43210001.mp")),
            templateHead(";ID=I2935511\nID=43210001\n", "43210001", 1252) +
                "Levels=5\nLevel0=24\nLevel1=22\nLevel2=20\nLevel3=18\nLevel4=17\n"
                "Zoom0=0\nZoom1=1\nZoom2=2\nZoom3=3\nZoom4=4\n[END-IMG ID]\n\n"
                "[POLYGON]\nType=0x4B\n"
                "Data0=(50.2989936,19.3990016),(50.3449988,19.3990016),(50.3449988,19.4450068),"
                "(50.2989936,19.4450068)\n[END]\n\n"
                "[POI]\nType=0x28\nData0=(50.2989936,19.3990016)\nEndlevel=3\n[END]\n\n");
  EXPECT_EQ(textOf(out("map1252.list")),
            "43210001: 2344103,904059 to 2346247,906203\n"
            "# 43210001: 50.2989936,19.3990016 to 50.3449988,19.4450068\n\n");
}

// Each row builds an image with one map and checks its template and list. The TRE ID is 2748
// throughout, hex ABC. A name of eight digits supplies the active ID line itself and the hex form
// is commented out; with the other names the hex form is active.
TEST_F(SplitTemplates, LevelsIdLinesAndClamps) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<Level> levels;
    // Raw 24-bit values: from 0x800000 on they stand for the negative half, and 0x400000 is 90
    // degrees.
    int32_t north, east, south, west;
    std::string levelLines;  // empty: no template
    std::string idLines;
    // Runs from the first Data0 line up to the [END] of the POI, so that a row can include or
    // leave out Endlevel. That value is two below Levels, and the line is missing when Levels is
    // 2.
    std::string data;
    // The list is not clamped. A south of 0x800000 shows here as -180.0000000, while the template
    // puts it at -89.9999678, one and a half map units inside -90.
    std::string listDegrees;
  } cases[] = {
      {"inherited top and three levels",
       "I0000ABC",
       {{0x83, 18}, {2, 20}, {1, 22}, {0, 24}},
       0x100000, 0x200000, 0x080000, 0x040000,
       "Levels=4\nLevel0=24\nLevel1=22\nLevel2=20\nLevel3=18\nZoom0=0\nZoom1=1\nZoom2=2\nZoom3=3\n",
       "ID=I0000ABC\n;ID=2748\n",
       "Data0=(11.2500000,5.6250000),(22.5000000,5.6250000),(22.5000000,45.0000000),(11.2500000,45.0000000)\n"
       "[END]\n\n[POI]\nType=0x28\nData0=(11.2500000,5.6250000)\nEndlevel=2\n",
       "11.2500000,5.6250000 to 22.5000000,45.0000000"},
      // An inherited level that is not the first: the extra level takes the
      // bits of the first entry, its zoom that of the inherited one.
      {"inherited in the middle",
       "MAPNAME",
       {{5, 10}, {0x84, 12}, {0, 24}},
       0x400000, 0x7fffff, 0x800000, 0x800001,
       "Levels=2\nLevel0=24\nLevel1=10\nZoom0=0\nZoom1=4\n",
       "ID=I0000ABC\n;ID=2748\n",
       // 90 degrees north and -180 south are kept just inside; east and
       // west nearly 180.
       "Data0=(-89.9999678,-179.9999678),(89.9999678,-179.9999678),(89.9999678,179.9999678),"
       "(-89.9999678,179.9999678)\n[END]\n\n[POI]\nType=0x28\nData0=(-89.9999678,-179.9999678)\n",
       "-180.0000000,-179.9999785 to 90.0000000,179.9999785"},
      {"no inherited level", "12345678", {{1, 20}, {0, 24}}, 0x10, 0x10, 0, 0,
       "Levels=3\nLevel0=24\nLevel1=20\nZoom0=0\nZoom1=1\n",
       ";ID=I0000ABC\nID=12345678\n",
       "Data0=(0.0000000,0.0000000),(0.0003433,0.0000000),(0.0003433,0.0003433),(0.0000000,0.0003433)\n"
       "[END]\n\n[POI]\nType=0x28\nData0=(0.0000000,0.0000000)\nEndlevel=1\n",
       "0.0000000,0.0000000 to 0.0003433,0.0003433"},
      {"most detailed level inherited", "SKIPPED", {{1, 20}, {0x80, 24}}, 0x10, 0x10, 0, 0, "", "", "",
       "0.0000000,0.0000000 to 0.0003433,0.0003433"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is compared as a whole below, so a template from the row before would fail the
    // row that expects none.
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    vuktest::writeFile(dir.file("area.north.img"),
                       vuktest::ImageBuilder(512)
                           .add(c.name, "TRE", treWith(2748, c.levels, c.north, c.east, c.south, c.west))
                           .add(c.name, "LBL", vuktest::lblBytes(1250))
                           .build()
                           .bytes);
    auto r = run({"-k", "-o", "out", "area.north.img"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The text of the template and the list show the name with its blanks, the file name goes
    // without them.
    const std::string padded = c.name + std::string(8 - c.name.size(), ' ');
    const std::string trimmed = c.name;
    // With the most detailed level inherited no template is written or announced, but the list
    // still gets the bounds of the map.
    if (c.levelLines.empty()) {
      EXPECT_EQ(r.output, vuktest::banner());
      EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"area.north.list"});
    } else {
      EXPECT_EQ(r.output, vuktest::banner() + "Writing: " + trimmed + ".mp\n");
      // The pair is written out in sorted order, which holds because the map names start with a
      // digit or a capital and so come before "area". A row with a later name would need the two
      // swapped.
      EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{trimmed + ".mp", "area.north.list"}));
      EXPECT_EQ(textOf(out(trimmed + ".mp")), templateHead(c.idLines, padded, 1250) + c.levelLines +
                                                   "[END-IMG ID]\n\n[POLYGON]\nType=0x4B\n" + c.data + "[END]\n\n");
    }
    // Turns a raw 24-bit bound into the signed number in the list. 0x800001 becomes -8388607 on
    // any side; 0x800000 itself becomes -8388608 for south and west, where fromHalf is set, and
    // would stay positive for north and east.
    auto units = [](int32_t v, bool fromHalf) {
      return v > 0x800000 || (fromHalf && v == 0x800000) ? v - 0x1000000 : v;
    };
    EXPECT_EQ(textOf(out("area.north.list")),
              "2748: " + std::to_string(units(c.south, true)) + "," + std::to_string(units(c.west, true)) + " to " +
                  std::to_string(units(c.north, false)) + "," + std::to_string(units(c.east, false)) + "\n# " +
                  padded + ": " + c.listDegrees + "\n\n");
  }
}

// A TRE on its own takes its map name from the file name, padded to "solo    ", and with no LBL
// beside it the code page is 0. The input without an ending still gets a list, and the TYP gets
// neither list nor template.
TEST_F(SplitTemplates, StandaloneTreAndListNames) {
  vuktest::writeFile(dir.file("solo.tre"), treWith(99, {{0x81, 20}, {0, 24}}, 0x10, 0x10, 0, 0));
  fs::copy_file(dir.file("map1252.img"), dir.file("noending"));
  auto r = run({"-k", "-o", "out", "solo.tre", "noending", "fixstyle.typ"});
  EXPECT_EQ(r.output, vuktest::banner() + "Writing: solo.mp\nWriting: 43210001.mp\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::vector<std::string>{"43210001.mp", "noending.list", "solo.list", "solo.mp"}));
  EXPECT_EQ(textOf(out("solo.mp")),
            templateHead("ID=I0000063\n;ID=99\n", "solo    ", 0) +
                "Levels=2\nLevel0=24\nLevel1=20\nZoom0=0\nZoom1=1\n[END-IMG ID]\n\n[POLYGON]\nType=0x4B\n"
                "Data0=(0.0000000,0.0000000),(0.0003433,0.0000000),(0.0003433,0.0003433),(0.0000000,0.0003433)\n"
                "[END]\n\n[POI]\nType=0x28\nData0=(0.0000000,0.0000000)\n[END]\n\n");
  EXPECT_EQ(textOf(out("solo.list")),
            "99: 0,0 to 16,16\n# solo    : 0.0000000,0.0000000 to 0.0003433,0.0003433\n\n");

  // Templates are replaced; a map without TRE gives nothing.
  vuktest::writeFile(dir.file("notre.img"),
                     vuktest::ImageBuilder(512).add("NOTRE", "LBL", vuktest::lblBytes(1252)).build().bytes);
  // 43210001.mp is still there from the run before. Unlike the subfiles of -g it is written again
  // without a message.
  r = run({"-k", "-o", "out", "noending", "notre.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Writing: 43210001.mp\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(textOf(out("notre.list")), "");
}

// The text files are checked when they are closed: a template or list
// that cannot be written fails the command. No output ever replaces an
// input.
TEST_F(SplitTemplates, WriteFailuresAndInputsNeverReplaced) {
  // The device stands where the template should go, so the command can open its output but not
  // store the text. The failure ends the run before the list of this input or anything of the
  // second one.
  if (!vuktest::makeFullDevice(out("43210001.mp"))) GTEST_SKIP() << "no device can be made here";
  auto r = run({"-k", "-o", "out", "map1252.img", "map1252b.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Writing: 43210001.mp\nWrite error, file out/43210001.mp.\n");
  EXPECT_EQ(r.exitCode, 4);
  // The device has to go before the next run, or the template would fail first again and the list
  // would not be reached.
  fs::remove(out("43210001.mp"));

  ASSERT_TRUE(vuktest::makeFullDevice(out("map1252.list")));
  r = run({"-k", "-o", "out", "map1252.img", "map1252b.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Writing: 43210001.mp\nWrite error, file out/map1252.list.\n");
  EXPECT_EQ(r.exitCode, 4);
  // The failed list of the first input ends the command, so the second input is not started.
  EXPECT_FALSE(fs::exists(out("map1252b.list")));
  fs::remove(out("map1252.list"));

  // An input named like its own list.
  fs::copy_file(dir.file("map1252.img"), dir.file("maps.list"));
  // Without -o the output goes to the folder of the inputs, where the list of maps.list would have
  // the name of the input itself. The list is refused and the exit code is 4, yet the template is
  // still written.
  r = run({"-k", "maps.list"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Output file is one of the input files, file maps.list.\n"
                          "Writing: 43210001.mp\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(vuktest::readFile(dir.file("maps.list")), vuktest::readFile(dir.file("map1252.img")));
}

}  // namespace

// File access helpers: output creation, paths, number formats and the
// coordinate edge helpers.
#include <gtest/gtest.h>

#include "io/coordinates.h"
#include "io/format.h"
#include "io/output_file.h"
#include "test_support.h"

namespace {

TEST(OutputFile, JoinsTheOutputDirectory) {
  EXPECT_EQ(vuk::joinOutputPath("out", "a.img"), "out/a.img");
  EXPECT_EQ(vuk::joinOutputPath("out/", "a.img"), "out/a.img");
  EXPECT_EQ(vuk::joinOutputPath("", "a.img"), "a.img");
}

TEST(OutputFile, ExistingFileIsRefusedOnlyWithoutOverwrite) {
  vuktest::TempDir dir;
  std::string path = dir.file("a.img");
  vuktest::writeText(path, "keep");
  vuk::FileHandle file;
  EXPECT_EQ(vuktest::captureOutput([&] { EXPECT_FALSE(vuk::createOutputFileIn(file, dir.path() + "/", "a.img", false)); }),
            "Output file already exist, file " + path + ".\n");
  EXPECT_EQ(vuktest::readFile(path).size(), 4u);
  EXPECT_TRUE(vuk::createOutputFileIn(file, dir.path(), "a.img", true));
  uint8_t data[3] = {1, 2, 3};
  EXPECT_TRUE(file.writeAt(data, 5, 3, 0x10));
  file.close();
  EXPECT_EQ(vuktest::readFile(path), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x11, 0x12, 0x13}));
  EXPECT_EQ(vuktest::captureOutput([&] { EXPECT_FALSE(vuk::createOutputFile(file, dir.file("no/such/dir"), true)); }),
            "Create output file error, file " + dir.file("no/such/dir") + ".\n");
}

TEST(Format, NumbersAndBaseNames) {
  EXPECT_EQ(vuk::formatHex9(0x1234abcd), " 1234abcd");
  EXPECT_EQ(vuk::formatHex9(0x1f), "       1f");
  EXPECT_EQ(vuk::formatHex9(0x123456789abull), "123456789ab");
  EXPECT_EQ(vuk::formatDecimal(5000000000ull), "5000000000");
  EXPECT_EQ(vuk::baseName("dir/sub/a.img"), "a.img");
  EXPECT_EQ(vuk::baseName("a.img"), "a.img");
  EXPECT_EQ(vuk::baseName(""), "");
}

TEST(Coordinates, EdgesMoveOutByHalfAUnitAndStayInside) {
  const double e = 180.0 / 16777216.0;
  struct Case {
    void (*helper)(double&, unsigned);
    double in;
    unsigned bits;
    double out;
  };
  const Case cases[] = {
      {vuk::westEdge, 10.0, 8, 10.0 - 360.0 / 256 / 2},
      {vuk::eastEdge, 10.0, 8, 10.0 + 360.0 / 256 / 2},
      {vuk::westEdge, -179.9, 8, -(180 - 360.0 / 256 + e)},
      {vuk::westEdge, 179.9, 8, -(180 - 360.0 / 256 + e)},  // outside on either side: far west
      {vuk::eastEdge, -179.9, 8, 180 - 360.0 / 256 - e},
      {vuk::clampLongitude, 200.0, 8, 180 - 360.0 / 256 - e},
      {vuk::clampLongitude, -200.0, 8, -(180 - 360.0 / 256 - e)},
      {vuk::southEdge, -89.9, 10, -(90 - 360.0 / 1024 - e)},
      {vuk::northEdge, 89.9, 10, 90 - 360.0 / 1024 - e},
      {vuk::northEdge, 0.0, 10, 360.0 / 1024 / 2},
      {vuk::clampLatitude, 45.0, 10, 45.0},
  };
  for (const Case& c : cases) {
    double x = c.in;
    c.helper(x, c.bits);
    EXPECT_DOUBLE_EQ(x, c.out) << c.in << " at " << c.bits;
  }
}

}  // namespace

// The split into subfiles (-g) end to end: every subfile of a container as
// NAME.TYPE, byte-identical, listed in split.lst with -t; names from the
// directory made safe; repeated runs and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "image_builder.h"
#include "split_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::filesIn;
using vuktest::Image;
using vuktest::signedBytes;
using vuktest::textOf;

class SplitSubfiles : public vuktest::FixtureTest {};

// The order in which the subfiles are written, which split.lst has to repeat. It is not
// alphabetical: RGN comes before TRE and LBL within a map.
const char* const gmapsuppFiles[] = {"00004321.SRT", "43210001.RGN", "43210001.TRE", "43210001.LBL",
                                     "43210001.NET", "43210001.NOD", "43210002.RGN", "43210002.TRE",
                                     "43210002.LBL", "43210002.NET", "43210002.NOD", "MAKEGMAP.MPS"};

// Both containers must give the same subfiles, so the files of the second round are also compared
// with those in gmapsupp2.img. The TYP input is named under -v but adds no file.
TEST_F(SplitSubfiles, EverySubfileByteIdenticalInSubfileOrder) {
  for (const char* given : {"gmapsupp2.img", "gmapsupp2-xor5a.img"}) {
    SCOPED_TRACE(given);
    // Without a fresh folder the second round would find the files of the first, pass them over
    // and leave the old ones to be compared.
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    auto r = run({"-g", "-v", "-t", "-o", "out", given, "fixstyle.typ"});
    EXPECT_EQ(r.output, vuktest::banner() + "Input file: " + given + ".\nInput file: fixstyle.typ.\n" +
                            "Output path: out\nCreating file split.lst\n"
                            "Write subfile 00004321.SRT, len.       912\n"
                            "Write subfile 43210001.RGN, len.      1617\n"
                            "Write subfile 43210001.TRE, len.       750\n"
                            "Write subfile 43210001.LBL, len.      1110\n"
                            "Write subfile 43210001.NET, len.       587\n"
                            "Write subfile 43210001.NOD, len.      4096\n"
                            "Write subfile 43210002.RGN, len.      1616\n"
                            "Write subfile 43210002.TRE, len.       743\n"
                            "Write subfile 43210002.LBL, len.      1112\n"
                            "Write subfile 43210002.NET, len.       587\n"
                            "Write subfile 43210002.NOD, len.      4096\n"
                            "Write subfile MAKEGMAP.MPS, len.       170\n");
    EXPECT_EQ(r.exitCode, 0);
    std::string list;
    std::vector<std::string> expected = {"split.lst"};
    for (const char* name : gmapsuppFiles) {
      list += std::string(name) + "\n";
      expected.push_back(name);
    }
    // filesIn returns sorted names, so the expected ones are sorted too, while list keeps the
    // order of writing for split.lst.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.file("out")), expected);
    EXPECT_EQ(textOf(out("split.lst")), list);
    const Image original = input("gmapsupp2.img");
    for (const auto& s : original.subfiles()) {
      // nameType holds eight characters of name and three of type without a dot. All names in this
      // container fill both parts, so no blanks have to be trimmed before the dot goes in.
      const std::string name = s.nameType.substr(0, 8) + "." + s.nameType.substr(8);
      EXPECT_EQ(vuktest::readFile(out(name)), s.data) << name;
    }
  }
}

// Name and type are joined with a dot and then made safe as a whole. ".." with "/.." gives "...",
// then '_' for the slash, then "..", so "..._.."; "." with a blank type gives "..", which becomes
// "__". The type "A B" ends at its blank, which leaves CUT.A.
TEST_F(SplitSubfiles, NamesFromTheDirectoryMadeSafe) {
  // Windows would drop the dots at the end of a name and open a device for
  // AUX: there the dots become '_' and the device name gets '_' in front.
  const std::string dots = vuktest::onWindows ? "...___" : "..._..";
  const std::string noType = vuktest::onWindows ? "NOTYPE_" : "NOTYPE.";
  const std::string device = vuktest::onWindows ? "_AUX.X" : "AUX.X";
  vuktest::ImageBuilder builder(512);
  // The subfiles differ in length and fill byte, so that reading them back shows which content
  // went to which name. Bytes(9, 6) is nine bytes of value 6.
  builder.add("ABCDE", "TRE", signedBytes("TRE", 40))
      .add("AUX", "X  ", Bytes(9, 6))
      .add("NOTYPE", "   ", Bytes(10, 1))
      .add("CUT", "A B", Bytes(11, 2))
      .add(".", "   ", Bytes(12, 3))
      .add("..", "/..", Bytes(13, 4))
      .add("\x1b]0;x", "\x7fxy", Bytes(14, 5));
  vuktest::writeFile(dir.file("names.img"), builder.build().bytes);
  auto r = run({"-g", "-o", "out", "names.img"});
  // Subfiles in the order of their names as bytes.
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Write subfile _]0;x._xy\n"
                          "Write subfile __\n"
                          "Write subfile " + dots + "\n"
                          "Write subfile ABCDE.TRE\n"
                          "Write subfile " + device + "\n"
                          "Write subfile CUT.A\n"
                          "Write subfile " + noType + "\n");
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> names{dots, "ABCDE.TRE", device, "CUT.A", noType, "_]0;x._xy", "__"};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(filesIn(dir.file("out")), names);
  EXPECT_EQ(vuktest::readFile(out(device)), Bytes(9, 6));
  EXPECT_EQ(vuktest::readFile(out("__")), Bytes(12, 3));
  EXPECT_EQ(vuktest::readFile(out(dots)), Bytes(13, 4));
}

// A subfile whose file exists is reported and passed over, and the run goes on to the next one.
// This is no failure, so the exit code stays 0.
TEST_F(SplitSubfiles, SecondRunPassesEverySubfileOver) {
  ASSERT_EQ(run({"-g", "-o", "out", "map1252.img"}).exitCode, 0);
  const auto names = filesIn(dir.file("out"));
  auto r = run({"-g", "-o", "out", "map1252.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Write subfile 43210001.RGN\nOutput file already exist, file out/43210001.RGN.\n"
                          "Write subfile 43210001.TRE\nOutput file already exist, file out/43210001.TRE.\n"
                          "Write subfile 43210001.LBL\nOutput file already exist, file out/43210001.LBL.\n"
                          "Write subfile 43210001.NET\nOutput file already exist, file out/43210001.NET.\n"
                          "Write subfile 43210001.NOD\nOutput file already exist, file out/43210001.NOD.\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")), names);
}

// With the limit of 2000 the first four subfiles fit and the NOD does not. The error ends the
// whole command, so nothing of map1252b.img is written. No part of the NOD stays behind, and
// split.lst keeps just the four names that were finished.
TEST_F(SplitSubfiles, FailedWriteOrReadEndsTheCommand) {
  VUK_SKIP_ON_WINDOWS("no file-size limit for a process on Windows");
  auto r = vuktest::runVukWithFileLimit({"-g", "-t", "-o", "out", "map1252.img", "map1252b.img"}, dir.path(), 2000);
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Write subfile 43210001.RGN\nWrite subfile 43210001.TRE\nWrite subfile 43210001.LBL\n"
                          "Write subfile 43210001.NET\nWrite subfile 43210001.NOD\n"
                          "Write error, file out/43210001.NOD.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"43210001.LBL", "43210001.NET", "43210001.RGN",
                                                                "43210001.TRE", "split.lst"}));
  EXPECT_EQ(textOf(out("split.lst")), "43210001.RGN\n43210001.TRE\n43210001.LBL\n43210001.NET\n");

  Bytes cut = vuktest::readFile(dir.file("gmapsupp2.img"));
  // The cut leaves enough for the container to load, but the data of its first subfile cannot be
  // read in full. The failed copy must leave no file, not even a partial one.
  cut.resize(28200);
  vuktest::writeFile(dir.file("cut.img"), cut);
  fs::remove_all(dir.file("out"));
  fs::create_directory(dir.file("out"));
  r = run({"-g", "-o", "out", "cut.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Write subfile 00004321.SRT\nRead error, file cut.img.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

}  // namespace

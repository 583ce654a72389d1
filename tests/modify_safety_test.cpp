// -w never leaves a file worse than it found it: an edit does not write
// through a damaged block list, renaming a map leaves no dead directory entry
// behind under the old name, a subfile that cannot grow leaves the old one
// whole, and two runs never edit one file at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::output;
using vuktest::Workspace;

// Place index of the block list of the entry at offset.
size_t blockPlace(size_t entry, uint32_t index) { return entry + 0x20 + 2 * index; }

enum class Sum { kept, free };

// The edited file loads in our reader without a warning, the independent
// byte reader of the tests finds every subfile it lists, mkgmap (where it is
// installed) reads it, and its bytes add up as before unless the edit leaves
// the checksum byte alone.
void expectSound(const Workspace& space, const std::string& name, const Bytes& before, Sum sum = Sum::kept) {
  const Bytes after = space.read(name);
  if (sum == Sum::kept) {
    EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
  }
  auto info = space.run({"-i", name});
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_EQ(info.output.find("Wrong"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;

  const Image container = Image::of(after);
  const uint32_t directoryEnd = vuktest::u32(after, after.at(0x40) * 512u + 0x0c);
  for (uint32_t at = after.at(0x40) * 512u + 512; at + 512 <= directoryEnd; at += 512) {
    if (after[at] != 1 || after[at + 0x11] != 0 || vuktest::u32(after, at + 0x0c) == 0) continue;
    const std::string nameType(reinterpret_cast<const char*>(&after[at + 1]), 11);
    EXPECT_NO_THROW(EXPECT_EQ(container.dataOf(nameType).size(), vuktest::u32(after, at + 0x0c))) << nameType;
  }
  if (vuktest::haveMkgmap()) {
    std::string log;
    EXPECT_TRUE(vuktest::mkgmapReads(space, {name}, log)) << log;
  }
}

// ---------------------------------------------------------------------------
// Block lists are checked before anything is written through them.

TEST(ModifySafety, EditThroughADamagedBlockListIsRefusedAndWritesNothing) {
  struct Case {
    const char* name;
    const char* fixture;
    const char* damaged;      // the subfile whose block list is damaged
    uint32_t place;           // which of its blocks
    const char* takenFrom;    // becomes the first block of this subfile, or with none
    uint16_t block;           // this block number
    const char* refused;      // the subfile the edit may not write
    std::vector<std::string> args;
    const char* loadLines;    // what loading says of the damage; none: not checked
  };
  const Case cases[] = {
      // Block 0 holds the header: a label change would overwrite its signatures.
      {"LabelsOverTheHeader", "map1252.img", "43210001LBL", 1, nullptr, 0, "43210001LBL", {"-w", "-1", "x.img"},
       "Wrong FAT for subfile 43210001LBL, file x.img.\n"},
      // The labels' second block is the first block of the other map's TRE.
      {"LabelsOverAnotherSubfile", "gmapsupp2.img", "43210001LBL", 1, "43210002TRE", 0, "43210001LBL",
       {"-w", "-l", "x.img"}, ""},
      // Another subfile lists the block of a TRE header.
      {"TreParametersInASharedBlock", "gmapsupp2.img", "43210001NET", 0, "43210002TRE", 0, "43210002TRE",
       {"-w", "-p", "5", "x.img"}, ""},
      {"MapIdsInASharedBlock", "gmapsupp2.img", "43210001RGN", 0, "43210002TRE", 0, "43210002TRE",
       {"-w", "-e", "+1", "x.img"}, ""},
      {"TypCorrectionInASharedBlock", "gmapsupp-typ.img", "00004321SRT", 0, "FIXSTYLETYP", 0, "FIXSTYLETYP",
       {"-w", "-y", "4321,7", "x.img"}, nullptr},
      {"TypReplacementOverTheSrt", "gmapsupp-typ.img", "FIXSTYLETYP", 1, "00004321SRT", 0, "FIXSTYLETYP",
       {"-w", "-x", "fixstyle2.typ", "x.img"}, nullptr},
      {"MpsInASharedBlock", "gmapsupp2.img", "00004321SRT", 0, "MAKEGMAPMPS", 0, "MAKEGMAPMPS",
       {"-w", "-z", "4321,7", "x.img"}, nullptr},
      // The mapset name goes into the header only with the MPS data.
      {"MapsetNameInASharedBlock", "gmapsupp2.img", "00004321SRT", 0, "MAKEGMAPMPS", 0, "MAKEGMAPMPS",
       {"-w", "-m", "Another set", "x.img"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy("fixstyle2.typ");
    Bytes image = vuktest::readFile(vuktest::dataPath(c.fixture));
    const Image original = Image::of(image);
    const uint16_t block = c.takenFrom ? vuktest::u16(image, blockPlace(original.entriesOf(c.takenFrom).front(), 0))
                                       : c.block;
    vuktest::putU16(image, blockPlace(original.entriesOf(c.damaged).front(), c.place), block);
    space.put("x.img", image);

    auto r = space.run(c.args);
    EXPECT_EQ(r.exitCode, 4) << r.output;
    const std::string refused =
        std::string("Wrong block list of subfile ") + c.refused + ", no changes made, file x.img.\n";
    if (c.loadLines) {
      EXPECT_EQ(r.output.rfind(output(c.loadLines) + refused, 0), 0u) << r.output;
    }
    EXPECT_NE(r.output.find(refused), std::string::npos) << r.output;
    EXPECT_EQ(vuktest::differences(space.read("x.img"), image), "");
  }
}

TEST(ModifySafety, OtherEditsOfTheRunStillChangeTheFile) {
  // The refused label change fails the run; the header edit before it is made.
  Workspace space;
  Bytes image = vuktest::readFile(vuktest::dataPath("map1252.img"));
  vuktest::putU16(image, blockPlace(Image::of(image).entriesOf("43210001LBL").front(), 1), 0);
  space.put("x.img", image);
  auto r = space.run({"-w", "-c", "3.04", "-L", "x.img"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.output, output("Wrong FAT for subfile 43210001LBL, file x.img.\n"
                             "Header map version 3.04, Ms 0, file x.img.\n"
                             "Wrong block list of subfile 43210001LBL, no changes made, file x.img.\n"));
  const Bytes after = space.read("x.img");
  Bytes expected = image;
  expected[0x08] = 3;
  expected[0x09] = 4;
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(image));
}

// ---------------------------------------------------------------------------
// Dead duplicate entries take the new name with the live ones.

// map1252.img with earlier copies of its TRE and LBL in front: the later
// ones are the live subfiles, the earlier ones are dead entries that still
// carry the map's name.
Bytes withDeadDuplicates() {
  const Image real = Image::of(vuktest::readFile(vuktest::dataPath("map1252.img")));
  vuktest::ImageBuilder builder;
  builder.add("43210001", "TRE", real.dataOf("43210001TRE")).add("43210001", "LBL", real.dataOf("43210001LBL"));
  for (const char* type : {"RGN", "TRE", "LBL", "NET", "NOD"})
    builder.add("43210001", type, real.dataOf(std::string("43210001") + type));
  return builder.build().bytes;
}

// The names of the files a split writes into folder out.
std::vector<std::string> splitNames(const Workspace& space, const std::string& name) {
  std::filesystem::create_directory(space.path("out"));
  auto r = space.run({"-s", "-o", "out", name});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(space.path("out")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::filesystem::remove_all(space.path("out"));
  return names;
}

size_t mapLines(const std::string& report) {
  size_t count = 0;
  for (size_t at = report.find(" MPC"); at != std::string::npos; at = report.find(" MPC", at + 1)) ++count;
  return count;
}

TEST(ModifySafety, MapIdChangeRenamesTheDeadDuplicatesOfItsSubfiles) {
  Workspace space;
  const Bytes before = withDeadDuplicates();
  space.put("d.img", before);
  const std::string reportBefore = space.run({"-i", "d.img"}).output;
  const std::vector<std::string> splitBefore = splitNames(space, "d.img");

  auto r = space.run({"-w", "-e", "+5", "d.img"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, output(""));

  // Every entry, dead or live, carries the new name; the bytes still add up.
  const Bytes after = space.read("d.img");
  EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
  for (uint32_t at = 0x600; at < vuktest::u32(after, 0x400 + 0x0c); at += 512)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[at + 1]), 8), "43210006") << at;
  auto info = space.run({"-i", "d.img"});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;

  const std::string reportAfter = space.run({"-i", "d.img"}).output;
  EXPECT_EQ(mapLines(reportAfter), mapLines(reportBefore)) << reportAfter;
  EXPECT_EQ(reportAfter.find("43210001"), std::string::npos) << reportAfter;
  std::vector<std::string> expected = splitBefore;
  for (std::string& name : expected)
    if (name.find("43210001") != std::string::npos) name.replace(name.find("43210001"), 8, "43210006");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(splitNames(space, "d.img"), expected);
  // The map the split writes is the live one, under its new ID. (mkgmap
  // refuses a container with duplicate entries, before the edit as after it;
  // it reads the map split from it.)
  std::filesystem::create_directory(space.path("out"));
  ASSERT_EQ(space.run({"-s", "-o", "out", "d.img"}).exitCode, 0);
  const Image map = Image::of(space.read("out/43210006.img"));
  EXPECT_EQ(vuktest::u32(map.dataOf("43210006TRE"), 0x74), 43210006u);
  EXPECT_EQ(map.dataOf("43210006LBL"), Image::of(vuktest::readFile(vuktest::dataPath("map1252.img"))).dataOf("43210001LBL"));
  expectSound(space, "out/43210006.img", space.read("out/43210006.img"));
}

// ---------------------------------------------------------------------------
// A subfile that cannot grow leaves the file as it was.

// map1252.img's subfiles with an MPS of size bytes or a little more in the
// last block of the file, which ends at a multiple of 4096 bytes (a page of
// a tmpfs), so a longer name in the MPS must grow the file by a page.
Bytes withFullMps(uint32_t size) {
  const Image real = Image::of(vuktest::readFile(vuktest::dataPath("map1252.img")));
  std::vector<uint32_t> numbers;
  Bytes mps;
  while (mps.size() < size) {
    numbers.push_back(43210001 + static_cast<uint32_t>(numbers.size()));
    mps = vuktest::mpsWith(numbers, 4321, 1);
  }
  uint32_t padding = 0;
  for (;;) {
    vuktest::ImageBuilder builder;
    for (const char* type : {"RGN", "TRE", "LBL", "NET", "NOD"})
      builder.add("43210001", type, real.dataOf(std::string("43210001") + type));
    if (padding != 0) builder.addPattern("PADDING", "BIN", padding);
    builder.add("MAKEGMAP", "MPS", mps);
    Bytes image = builder.build().bytes;
    if (image.size() % 4096 == 0) return image;
    padding += 4096 - image.size() % 4096;
  }
}

struct GrowthCase {
  const char* name;
  std::vector<std::string> args;
  std::string image;  // the file edited, x.img
  const char* failure;  // what the run prints behind the write error
  Sum sum;              // whether the completed edit keeps the byte sum
};

std::vector<GrowthCase> growthCases(Workspace& space) {
  // A TYP of the family large enough to need blocks behind the end of the file.
  space.put("big.typ", vuktest::typFile(12000, 4321, 1, 1252, 5));
  Bytes typImage = vuktest::readFile(vuktest::dataPath("gmapsupp-typ.img"));
  Bytes mpsImage = withFullMps(480);
  return {
      {"TypReplacement", {"-w", "-x", "big.typ", "x.img"}, std::string(typImage.begin(), typImage.end()),
       "Map x.img, writing typ file.\nWrite error, file x.img.\n\n== Warning: typ file was not replaced.\n\n", Sum::free},
      {"MpsGrowth", {"-w", "-r", std::string(50, 'M'), "x.img"}, std::string(mpsImage.begin(), mpsImage.end()),
       "Write error, file x.img.\n", Sum::kept},
  };
}

TEST(ModifySafety, GrowthPastAFileSizeLimitLeavesTheFileWhole) {
  VUK_SKIP_ON_WINDOWS("no file-size limit for a process on Windows");
  Workspace space;
  for (const GrowthCase& c : growthCases(space)) {
    SCOPED_TRACE(c.name);
    const Bytes image(c.image.begin(), c.image.end());
    space.put("x.img", image);
    auto r = vuktest::runVukWithFileLimit(c.args, space.folder(), image.size());
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.output.rfind(output(c.failure), 0), 0u) << r.output;
    EXPECT_EQ(vuktest::differences(space.read("x.img"), image), "");

    // Without the limit the same edit goes through.
    r = space.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GT(space.read("x.img").size(), image.size());
    expectSound(space, "x.img", image, c.sum);
  }
}

TEST(ModifySafety, GrowthOnAFullFileSystemLeavesTheFileWhole) {
  Workspace space;
  const vuktest::SmallFileSystem small(space.path("small"));
  // Mounting needs root (or the right to mount); CI runs as root.
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  for (const GrowthCase& c : growthCases(space)) {
    SCOPED_TRACE(c.name);
    const Bytes image(c.image.begin(), c.image.end());
    vuktest::writeFile(space.path("small/x.img"), image);
    if (c.args[2] == "big.typ") vuktest::writeFile(space.path("small/big.typ"), space.read("big.typ"));
    small.fill("filler");
    auto r = vuktest::runVuk(c.args, space.path("small"));
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.output.rfind(output(c.failure), 0), 0u) << r.output;
    EXPECT_EQ(vuktest::differences(vuktest::readFile(space.path("small/x.img")), image), "");
    std::filesystem::remove(space.path("small/filler"));
    std::filesystem::remove(space.path("small/big.typ"));
  }
}

// ---------------------------------------------------------------------------
// One edit of a file at a time.

TEST(ModifySafety, SecondRunWaitsForTheFileToBeFree) {
  Workspace space;
  space.copy("gmapsupp2.img", "g.img");
  const Bytes before = space.read("g.img");
  vuktest::HeldFileLock held(space.path("g.img"));
  if (!held.held()) GTEST_SKIP() << "no lock of the kind the tool takes can be held here";

  const pid_t pid = vuktest::startVuk({"-w", "-p", "5", "g.img"}, space.folder());
  ASSERT_GT(pid, 0);
  // While the lock is held, the run neither ends nor writes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(vuktest::vukRunning(pid));
  EXPECT_EQ(space.read("g.img"), before);

  held.release();
  EXPECT_EQ(vuktest::waitVuk(pid), 0);
  const Bytes after = space.read("g.img");
  EXPECT_EQ(Image::of(after).dataOf("43210001TRE")[0x40], 5);
  EXPECT_EQ(Image::of(after).dataOf("43210002TRE")[0x40], 5);
  expectSound(space, "g.img", before);
}

TEST(ModifySafety, RunsThatGrowTheSameFileOneAfterTheOther) {
  // Two runs at once, each growing the TYP of its own family in one file:
  // the second reads the file the first one left, so neither takes blocks
  // the other holds.
  Workspace space;
  Bytes typ = vuktest::readFile(vuktest::dataPath("gmapsupp-typ.img"));
  const Image original = Image::of(typ);
  vuktest::ImageBuilder builder;
  for (const char* name : {"43210001RGN", "43210001TRE", "43210001LBL", "43210001NET", "43210001NOD"})
    builder.add(std::string(name, 8), name + 8, original.dataOf(name));
  builder.add("FAMILYA", "TYP", vuktest::typFile(600, 4321, 1, 1252, 1));
  builder.add("FAMILYB", "TYP", vuktest::typFile(600, 4322, 1, 1252, 2));
  const Bytes image = builder.build().bytes;
  space.put("g.img", image);
  const Bytes typA = vuktest::typFile(5000, 4321, 1, 1252, 3);
  const Bytes typB = vuktest::typFile(5000, 4322, 1, 1252, 4);
  space.put("familya.typ", typA);
  space.put("familyb.typ", typB);

  const pid_t first = vuktest::startVuk({"-w", "-x", "familya.typ", "g.img"}, space.folder());
  const pid_t second = vuktest::startVuk({"-w", "-x", "familyb.typ", "g.img"}, space.folder());
  EXPECT_EQ(vuktest::waitVuk(first), 0);
  EXPECT_EQ(vuktest::waitVuk(second), 0);

  const Image after = Image::of(space.read("g.img"));
  EXPECT_EQ(after.dataOf("familya TYP"), typA);
  EXPECT_EQ(after.dataOf("familyb TYP"), typB);
  expectSound(space, "g.img", image, Sum::free);
}

TEST(ModifySafety, FileNamedTwiceIsEditedOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"SameName", {"-w", "-e", "100", "g.img", "g.img"}},
      {"AnotherNameOfTheFile", {"-w", "-e", "100", "g.img", "./g.img"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy("gmapsupp2.img", "g.img");
    const Bytes before = space.read("g.img");
    auto r = space.run(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output("== Warning: file " + c.args.back() + " named more than once, edited once.\n"
                               "\nThere were warnings, result can be faulty.\n"));
    const Bytes after = space.read("g.img");
    const Image container = Image::of(after);
    EXPECT_EQ(vuktest::u32(container.dataOf("00000100TRE"), 0x74), 100u);
    EXPECT_EQ(vuktest::u32(container.dataOf("00000101TRE"), 0x74), 101u);
    // The MPS map records name the same IDs as the maps.
    const Bytes mps = container.dataOf("MAKEGMAPMPS");
    EXPECT_EQ(vuktest::u32(mps, 7), 100u);
    expectSound(space, "g.img", before);
  }
}

}  // namespace

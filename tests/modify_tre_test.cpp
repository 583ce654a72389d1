// -w -p, -q, -t and -n: the draw priority, the display parameters and the
// transparency flag of the TRE header of each selected map, in a container
// (checksum kept) and in a stand-alone TRE file (no checksum).
#include <gtest/gtest.h>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::output;
using vuktest::Workspace;

// The header bytes these options can change: flags at 0x3f, priority at 0x40, and the three
// display parameters at 0x43 to 0x45. The two bytes between are not covered, so a change there
// shows up as a difference.
struct TreBytes {
  uint8_t flags, priority, first, second, third;
};

// Builds the expected file: container turns an offset within the subfile into an offset within the
// image. A view of the file before the edit serves here, because these edits change bytes in place
// and move no blocks.
void putTre(Bytes& image, const Image& container, const std::string& nameType, const TreBytes& b) {
  image[container.at(nameType, 0x3f)] = b.flags;
  image[container.at(nameType, 0x40)] = b.priority;
  image[container.at(nameType, 0x43)] = b.first;
  image[container.at(nameType, 0x44)] = b.second;
  image[container.at(nameType, 0x45)] = b.third;
}

// Compares the whole file, not just the TRE headers, so a stray write anywhere fails the test. The
// reported fourth parameter is the flags byte, and T or N follows its bit of value 2.
TEST(ModifyTre, PriorityParametersAndTransparencyOfEachMap) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string lines;
    TreBytes bytes;  // both maps afterwards; they start with flags 1, priority 25, parameters 1 3 17
  };
  // Flags start at 1. -t sets the bit of value 2 and gives 3, which three values for -q leave
  // alone. A fourth value replaces the whole byte: 6 has that bit set, so the map is reported as T
  // without -t. -n finds the bit already clear and keeps 1.
  const Case cases[] = {
      {"AllOfThem", {"-p", "30", "-t", "-q", "1,2,3"},
       "  Map 43210001 priority 30 T, TRE parameters 1 2 3 3\n  Map 43210002 priority 30 T, TRE parameters 1 2 3 3\n",
       {3, 30, 1, 2, 3}},
      {"FourthParameterIsTheFlags", {"-q", "9,8,7,6"},
       "  Map 43210001 priority 25 T, TRE parameters 9 8 7 6\n  Map 43210002 priority 25 T, TRE parameters 9 8 7 6\n",
       {6, 25, 9, 8, 7}},
      {"OpaqueStaysOpaque", {"-n"}, "  Map 43210001 priority 25 N\n  Map 43210002 priority 25 N\n", {1, 25, 1, 3, 17}},
      {"PriorityOnly", {"-p", "7"}, "  Map 43210001 priority  7 N\n  Map 43210002 priority  7 N\n", {1, 7, 1, 3, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy("gmapsupp2.img", "g.img");
    const Bytes before = space.read("g.img");
    std::vector<std::string> args{"-w", "-v"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("g.img");
    auto r = space.run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output("Input file: g.img.\nWrite: map file g.img.\n" + c.lines));

    const Bytes after = space.read("g.img");
    Bytes expected = before;
    const Image container = Image::of(before);
    putTre(expected, container, "43210001TRE", c.bytes);
    putTre(expected, container, "43210002TRE", c.bytes);
    // The checksum byte is taken from the result here, and the byte sum below checks it. With -p 7
    // both priorities drop from 25 to 7, which lowers the sum by 36, so this byte must rise by 36
    // modulo 256.
    expected[0x0f] = after[0x0f];
    EXPECT_EQ(vuktest::differences(after, expected), "");
    EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
  }
}

// Map 1 belongs to family 100 and map 2 to family 200. The third map has only an RGN, so it gets
// no report line and does not fail the run.
TEST(ModifyTre, MapsWithoutTreAndMapsOfAnotherFamilyAreLeftOut) {
  Bytes mps;
  vuktest::appendMapRecord(mps, 1, 100, 1);
  vuktest::appendMapRecord(mps, 1, 200, 2);
  vuktest::appendProductRecord(mps, 1, 100);
  vuktest::appendProductRecord(mps, 1, 200);
  Workspace space;
  space.put("c.img", vuktest::ImageBuilder()
                         .add("MAKEGMAP", "MPS", mps)
                         .add("00000001", "TRE", vuktest::treBytes(1))
                         .add("00000002", "TRE", vuktest::treBytes(2))
                         .addPattern("00000003", "RGN", 300)
                         .build()
                         .bytes);
  const Bytes before = space.read("c.img");
  auto r = space.run({"-w", "-v", "-p", "25", "-t", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: c.img.\nWrite: map file c.img.\n"
                             "  Map 00000001 priority 25 T\n  Map 00000002 priority 25 T\n"));
  Bytes expected = before;
  const Image container = Image::of(before);
  // Without -q the display parameters stay 0, and -t leaves the flags at 2.
  for (const char* tre : {"00000001TRE", "00000002TRE"}) putTre(expected, container, tre, {2, 25, 0, 0, 0});
  Bytes after = space.read("c.img");
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");

  // The family of the second map only.
  r = space.run({"-w", "-v", "-p", "9", "-f", "200", "c.img"});
  // The T comes from the first run: -p alone does not touch the flags.
  EXPECT_EQ(r.output, output("Input file: c.img.\nWrite: map file c.img.\n  Map 00000002 priority  9 T\n"));
  // expected still holds the first run's result, so the comparison also proves that map 1 keeps
  // priority 25.
  putTre(expected, container, "00000002TRE", {2, 9, 0, 0, 0});
  after = space.read("c.img");
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  // before dates from ahead of both runs, so the sum must have survived the two edits together.
  EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
}

// The file is the bare subfile, so header offsets are file offsets and no byte is exempt from the
// comparison. The report names the file in place of a map number.
TEST(ModifyTre, StandaloneTreFileHasNoChecksum) {
  Workspace space;
  const Bytes tre = Image::of(vuktest::readFile(vuktest::dataPath("map1252.img"))).dataOf("43210001TRE");
  space.put("43210001.TRE", tre);
  auto r = space.run({"-w", "-v", "-p", "7", "-q", "4,5,6", "43210001.TRE"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: 43210001.TRE.\nWrite: data file 43210001.TRE.\n"
                             "  Map 43210001.TRE priority  7 N, TRE parameters 4 5 6 1\n"));
  Bytes expected = tre;
  expected[0x40] = 7;
  expected[0x43] = 4;
  expected[0x44] = 5;
  expected[0x45] = 6;
  EXPECT_EQ(space.read("43210001.TRE"), expected);

  // A map ID change does nothing for a stand-alone TRE file.
  r = space.run({"-w", "-e", "5", "43210001.TRE"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output(""));
  // The same expected bytes as after the first run: the ID change leaves the file as it is, with
  // no message and exit code 0.
  EXPECT_EQ(space.read("43210001.TRE"), expected);
}

}  // namespace

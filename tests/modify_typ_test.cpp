// -w -x and -y: a stand-alone TYP file written into the containers of its
// family (the subfile grows into free blocks, new directory entries or past
// the end of the file, or shrinks), and the IDs and code page of a TYP
// header corrected.
#include <gtest/gtest.h>

#include <cstring>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::output;
using vuktest::Workspace;

// The header dates the replacement stamped, taken into expected.
void takeDate(Bytes& expected, const Bytes& after) {
  EXPECT_EQ(after[0x0a], after[0x3b]);
  EXPECT_EQ(after[0x0b], static_cast<uint8_t>(vuktest::u16(after, 0x39) - 1900));
  for (size_t at : {0x0aul, 0x0bul, 0x39ul, 0x3aul, 0x3bul, 0x3cul, 0x3dul, 0x3eul, 0x3ful}) expected[at] = after[at];
}

// Block numbers an entry lists.
std::vector<uint16_t> blocksOf(const Bytes& image, size_t entry) {
  std::vector<uint16_t> blocks;
  for (size_t i = 0; i < 240 && vuktest::u16(image, entry + 0x20 + 2 * i) != 0xffff; ++i)
    blocks.push_back(vuktest::u16(image, entry + 0x20 + 2 * i));
  return blocks;
}

TEST(ModifyTyp, LargerTypFileGrowsTheSubfilePastTheEndOfTheFile) {
  Workspace space;
  space.copy("gmapsupp-typ.img", "g.img");
  space.copy("fixstyle2.typ");
  const Bytes before = space.read("g.img");
  const Bytes typ = space.read("fixstyle2.typ");
  auto r = space.run({"-w", "-x", "fixstyle2.typ", "g.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Map g.img, writing typ file.\n"));

  const Bytes after = space.read("g.img");
  ASSERT_EQ(after.size(), before.size() + 512);
  const Image original = Image::of(before);
  const size_t entry = original.entriesOf("FIXSTYLETYP").front();
  std::vector<uint16_t> blocks = blocksOf(before, entry);
  ASSERT_EQ(blocks.size(), 2u);
  blocks.push_back(static_cast<uint16_t>(before.size() / 512));

  Bytes expected = before;
  expected.resize(after.size(), 0);
  std::memcpy(&expected[entry + 1], "fixstyleTYP", 11);
  vuktest::putU32(expected, entry + 0x0c, static_cast<uint32_t>(typ.size()));
  vuktest::putU16(expected, entry + 0x20 + 4, blocks[2]);
  for (size_t i = 0; i < typ.size(); ++i) expected[blocks[i / 512] * 512u + i % 512] = typ[i];
  takeDate(expected, after);
  EXPECT_EQ(vuktest::differences(after, expected), "");
  EXPECT_EQ(after[0x0f], before[0x0f]);  // the replacement leaves the checksum byte alone

  auto info = space.run({"-i", "g.img"});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_NE(info.output.find(" fixstyle TYP      1409  1  1252           1  4321"), std::string::npos) << info.output;
}

TEST(ModifyTyp, EveryContainerOfTheFamilyGetsTheTypFile) {
  Workspace space;
  space.copy("gmapsupp-typ.img", "a.img");
  space.copy("gmapsupp-typ.img", "b.img");
  space.copy("gmapsupp2.img", "c.img");  // no TYP subfile
  space.copy("fixstyle.typ");
  const Bytes other = space.read("c.img");
  auto r = space.run({"-w", "-x", "a.img", "fixstyle.typ", "b.img", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Map a.img, writing typ file.\nMap b.img, writing typ file.\n"));
  for (const char* name : {"a.img", "b.img"})
    EXPECT_EQ(Image::of(space.read(name)).dataOf("fixstyleTYP"), space.read("fixstyle.typ")) << name;
  EXPECT_EQ(space.read("c.img"), other);
}

TEST(ModifyTyp, TypFileOfAnotherFamilyIsNotReplaced) {
  Workspace space;
  space.copy("gmapsupp-typ.img", "g.img");
  space.copy("fid4322.typ");
  const Bytes before = space.read("g.img");
  auto r = space.run({"-w", "-x", "fid4322.typ", "g.img"});
  EXPECT_EQ(r.exitCode, 0);
  // A family that matches no container is only a warning: the exit code stays 0 and the container
  // keeps every byte.
  EXPECT_EQ(r.output, output("\n== Warning: typ file was not replaced.\n\n\nThere were warnings, result can be faulty.\n"));
  EXPECT_EQ(space.read("g.img"), before);
}

// A map, a TYP subfile of typSize bytes and, unless typLast, a subfile
// behind it.
vuktest::BuiltImage withTyp(uint32_t typSize, bool typLast, uint32_t spare = 0) {
  vuktest::ImageBuilder builder;
  // The TYP is added second, so the tests find its entry at subfileEntryOffsets[1].
  builder.add("00000001", "TRE", vuktest::treBytes(1)).add("STYLE", "TYP", vuktest::typFile(typSize, 4321, 1, 1252));
  if (!typLast) builder.addPattern("00000001", "RGN", 600);
  builder.spareEntries(spare);
  vuktest::BuiltImage image = builder.build();
  // The header is given the exact block count of the file, so growth past the end has to raise it.
  image.setU16(0x63, static_cast<uint16_t>(image.bytes.size() / 512));
  return image;
}

TEST(ModifyTyp, SmallerTypFileFreesBlocksThatALargerOneTakesAgain) {
  Workspace space;
  const vuktest::BuiltImage image = withTyp(1400, false);
  space.put("c.img", image.bytes);
  space.put("s.typ", vuktest::typFile(300, 4321, 1, 1252, 5));
  space.put("t.typ", vuktest::typFile(1400, 4321, 1, 1252, 9));
  const size_t entry = image.subfileEntryOffsets[1];
  const std::vector<uint16_t> blocks = blocksOf(image.bytes, entry);
  ASSERT_EQ(blocks.size(), 3u);

  auto r = space.run({"-w", "-x", "s.typ", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Map c.img, writing typ file.\n"));
  Bytes after = space.read("c.img");
  ASSERT_EQ(after.size(), image.bytes.size());
  EXPECT_EQ(blocksOf(after, entry), std::vector<uint16_t>{blocks[0]});
  EXPECT_EQ(Image::of(after).dataOf("s       TYP"), space.read("s.typ"));
  // Only the TYP entry, the TYP's first block and the header dates changed.
  Bytes expected = image.bytes;
  std::memcpy(&expected[entry], &after[entry], 512);
  std::memcpy(&expected[blocks[0] * 512u], &after[blocks[0] * 512u], 300);
  takeDate(expected, after);
  EXPECT_EQ(vuktest::differences(after, expected), "");

  r = space.run({"-w", "-x", "t.typ", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  after = space.read("c.img");
  ASSERT_EQ(after.size(), image.bytes.size());  // the freed blocks were taken again
  EXPECT_EQ(blocksOf(after, entry), blocks);
  EXPECT_EQ(Image::of(after).dataOf("t       TYP"), space.read("t.typ"));
  EXPECT_EQ(Image::of(after).dataOf("00000001RGN"), vuktest::patternBytes(600));
}

TEST(ModifyTyp, GrowthIntoASecondDirectoryEntryNeedsAnUnusedEntryBehindTheFirst) {
  const uint32_t full = 240 * 512;
  for (uint32_t spare : {1u, 0u}) {
    SCOPED_TRACE(spare);
    Workspace space;
    const vuktest::BuiltImage image = withTyp(full, true, spare);
    space.put("c.img", image.bytes);
    space.put("big.typ", vuktest::typFile(full + 100, 4321, 1, 1252, 3));
    auto r = space.run({"-w", "-x", "big.typ", "c.img"});
    EXPECT_EQ(r.exitCode, 0);
    const Bytes after = space.read("c.img");
    if (spare == 0) {
      EXPECT_EQ(r.output, output("Map c.img, no place to write typ file.\n\n== Warning: typ file was not replaced.\n\n"
                                 "\nThere were warnings, result can be faulty.\n"));
      EXPECT_EQ(after, image.bytes);
      continue;
    }
    EXPECT_EQ(r.output, output("Map c.img, writing typ file.\n"));
    ASSERT_EQ(after.size(), image.bytes.size() + 512);
    const size_t first = image.subfileEntryOffsets[1];
    const size_t second = first + 512;
    EXPECT_EQ(after[second], 1);
    EXPECT_EQ(std::string(after.begin() + static_cast<std::ptrdiff_t>(second + 1), after.begin() + static_cast<std::ptrdiff_t>(second + 12)),
              "big     TYP");
    EXPECT_EQ(vuktest::u32(after, second + 0x0c), 0u);
    EXPECT_EQ(after[second + 0x11], 1);
    EXPECT_EQ(blocksOf(after, second), std::vector<uint16_t>{static_cast<uint16_t>(image.bytes.size() / 512)});
    EXPECT_EQ(vuktest::u16(after, 0x63), after.size() / 512);
    EXPECT_EQ(Image::of(after).dataOf("big     TYP"), space.read("big.typ"));
    auto info = space.run({"-i", "c.img"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.output.find("Wrong"), std::string::npos) << info.output;
  }
}

TEST(ModifyTyp, CorrectionOfTheTypSubfileOfAContainer) {
  struct Case {
    const char* name;
    const char* values;
    uint16_t family, product, codePage;
  };
  const Case cases[] = {
      {"FamilyOnly", "777", 777, 1, 1252},
      {"ProductOnly", "0,5", 4321, 5, 1252},
      {"AllThree", "777,2,1250", 777, 2, 1250},
      {"CodePageOnly", "0,0,1250", 4321, 1, 1250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy("gmapsupp-typ.img", "g.img");
    const Bytes before = space.read("g.img");
    auto r = space.run({"-w", "-y", c.values, "g.img"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output("TYP correction: file g.img, FID " + std::to_string(c.family) + ", PID " +
                               std::to_string(c.product) + ", CP " + std::to_string(c.codePage) + "\n"));
    const Bytes after = space.read("g.img");
    const Image container = Image::of(before);
    Bytes expected = before;
    vuktest::putU16(expected, container.at("FIXSTYLETYP", 0x15), c.codePage);
    vuktest::putU16(expected, container.at("FIXSTYLETYP", 0x2f), c.family);
    vuktest::putU16(expected, container.at("FIXSTYLETYP", 0x31), c.product);
    expected[0x0f] = after[0x0f];
    EXPECT_EQ(vuktest::differences(after, expected), "");
    EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
  }
}

TEST(ModifyTyp, CorrectionWithNothingButZerosDoesNothing) {
  for (const char* values : {"0,0", "0,0,0"}) {
    SCOPED_TRACE(values);
    Workspace space;
    space.copy("gmapsupp-typ.img", "g.img");
    const Bytes before = space.read("g.img");
    auto r = space.run({"-w", "-y", values, "g.img"});
    EXPECT_EQ(r.exitCode, 0);
    // With nothing to change, even the "TYP correction" line is missing.
    EXPECT_EQ(r.output, output(""));
    EXPECT_EQ(space.read("g.img"), before);
  }
}

TEST(ModifyTyp, TwoTypSubfilesNeedTheFilter) {
  Workspace space;
  space.put("c.img", vuktest::ImageBuilder()
                         .add("STYLEA", "TYP", vuktest::typFile(200, 100, 1, 1252))
                         .add("STYLEB", "TYP", vuktest::typFile(200, 200, 1, 1252))
                         .build()
                         .bytes);
  const Bytes before = space.read("c.img");
  auto r = space.run({"-w", "-y", "777,1,1252", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("\n== Warning: multiple TYP subfile in file c.img.\n== no changes made.\n\n"
                             "\nThere were warnings, result can be faulty.\n"));
  EXPECT_EQ(space.read("c.img"), before);

  r = space.run({"-w", "-y", "777,1,1252", "-f", "200", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("TYP correction: file c.img, FID 777, PID 1, CP 1252\n"));
  const Image after = Image::of(space.read("c.img"));
  EXPECT_EQ(vuktest::u16(after.dataOf("STYLEA  TYP"), 0x2f), 100);
  EXPECT_EQ(vuktest::u16(after.dataOf("STYLEB  TYP"), 0x2f), 777);
  EXPECT_EQ(vuktest::byteSum(after.bytes), vuktest::byteSum(before));
}

TEST(ModifyTyp, CorrectionOfAStandaloneTypFile) {
  Workspace space;
  space.copy("fixstyle.typ", "s.typ");
  Bytes expected = space.read("s.typ");
  auto r = space.run({"-w", "-y", "9,8,1250", "s.typ"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("TYP correction: file s.typ, FID 9, PID 8, CP 1250\n"));
  vuktest::putU16(expected, 0x15, 1250);
  vuktest::putU16(expected, 0x2f, 9);
  vuktest::putU16(expected, 0x31, 8);
  EXPECT_EQ(space.read("s.typ"), expected);
}

}  // namespace

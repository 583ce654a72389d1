// -w on the container header and the MPS subfile: -h, -c, -m, -r, -z, run on
// copies of real files and crafted ones; every other byte of the file stays,
// and the byte sum modulo 256 with it.
#include <gtest/gtest.h>

#include <string>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::output;
using vuktest::Workspace;

// The 12 characters of a product code packed as a header stores them.
void packCode(Bytes& header, const std::string& code) {
  // Pads short codes with spaces and cuts long ones, so the loops below can index 12 characters
  // without a check.
  std::string padded = code;
  padded.resize(12, ' ');
  for (int group = 0; group < 3; ++group) {
    uint32_t value = 0;
    // Each character gives 6 bits, its code less 0x20, so only 0x20 to 0x5f fit; a lower case
    // letter would spill into its neighbour. The last four characters go first in the header. For
    // "ABC" the first four characters give 33, 34, 35, 0, which is 0x8628c0, stored low byte first
    // as c0 28 86 at 0x36; the six bytes before it are zero.
    for (int i = 0; i < 4; ++i) value = value << 6 | (static_cast<uint8_t>(padded[(2 - group) * 4 + i]) - 0x20u);
    header[0x30 + 3 * group] = static_cast<uint8_t>(value);
    header[0x31 + 3 * group] = static_cast<uint8_t>(value >> 8);
    header[0x32 + 3 * group] = static_cast<uint8_t>(value >> 16);
  }
}

// The date of the run as the edit stamped it into after, copied into
// expected, after checking that it is one date in both places.
void takeDate(Bytes& expected, const Bytes& after) {
  const uint32_t year = vuktest::u16(after, 0x39);
  EXPECT_GE(year, 2024u);
  EXPECT_EQ(after[0x0a], after[0x3b]);                     // month
  EXPECT_EQ(after[0x0b], static_cast<uint8_t>(year - 1900));
  EXPECT_GE(after[0x3b], 1);
  EXPECT_LE(after[0x3b], 12);
  for (size_t at : {0x0aul, 0x0bul, 0x39ul, 0x3aul, 0x3bul, 0x3cul, 0x3dul, 0x3eul, 0x3ful}) expected[at] = after[at];
}

// The edit left the sum of all bytes as it was: the checksum byte took up
// every change.
void expectSameSum(const Bytes& before, const Bytes& after) {
  EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
}

TEST(ModifyHeader, VersionFlagProductCodeAndDateChangeOnlyTheirBytes) {
  Workspace space;
  space.copy("gmapsupp2.img", "g.img");
  const Bytes before = space.read("g.img");
  auto r = space.run({"-w", "-h", "-c", "2.10,1,ABC", "g.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Refresh header date, file g.img.\nHeader map version 2.10, Ms 1, ABC, file g.img.\n"));

  const Bytes after = space.read("g.img");
  Bytes expected = before;
  expected[0x08] = 2;
  // The part after the dot is a whole number, not a decimal fraction: 2.10 stores 10, and 3.04 in
  // the next test stores 4.
  expected[0x09] = 10;
  expected[0x0e] = 1;
  packCode(expected, "ABC");
  takeDate(expected, after);
  // Copying the checksum byte hides it from the comparison, so the sum check has to follow it.
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  expectSameSum(before, after);
}

TEST(ModifyHeader, ScrambledHeaderIsWrittenScrambled) {
  Workspace space;
  space.copy("gmapsupp2-xor5a.img", "x.img");
  const Bytes before = space.read("x.img");
  auto r = space.run({"-w", "-c", "3.04", "x.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Header map version 3.04, Ms 0, file x.img.\n"));
  const Bytes after = space.read("x.img");
  Bytes expected = before;
  // Values are XORed with 0x5a like the rest of this file: 3 becomes 0x59 and 4 becomes 0x5e.
  // Plain values here would be read back as another version. The sum is compared on the stored,
  // scrambled bytes.
  expected[0x08] = 3 ^ 0x5a;
  expected[0x09] = 4 ^ 0x5a;
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  expectSameSum(before, after);
}

TEST(ModifyHeader, UnchangedValuesWriteAndPrintNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string lines;
    bool changes;
  };
  // In the argument of -c a dot keeps the stored version and an empty field keeps the stored flag.
  // A version equal to the stored one is silent on its own, but its line appears when -h changes
  // the header anyway.
  const Case cases[] = {
      {"SameVersion", {"-c", "1.00"}, "", false},
      {"SameVersionWithDate", {"-c", "1.0", "-h"},
       "Refresh header date, file g.img.\nHeader map version 1.00, Ms 0, file g.img.\n", true},
      {"ProductCodeOnly", {"-c", ".,,ABC"}, "Header map version 1.00, Ms 0, ABC, file g.img.\n", true},
      {"FlagOnly", {"-c", ".,0"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy("gmapsupp2.img", "g.img");
    const Bytes before = space.read("g.img");
    std::vector<std::string> args{"-w"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("g.img");
    auto r = space.run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output(c.lines));
    const Bytes after = space.read("g.img");
    // For the case with -h this relies on the date in the fixture differing from the time of the
    // run.
    EXPECT_EQ(after != before, c.changes);
    expectSameSum(before, after);
  }
}

// The MPS of gmapsupp2.img: two 'L' records, an 'F' and a 'V' record.
Bytes mpsOf(const Bytes& image) { return Image::of(image).dataOf("MAKEGMAPMPS"); }

// Offset of the n-th record with the letter.
size_t recordAt(const Bytes& mps, char letter, int n = 0) {
  for (size_t at = 0; at + 3 <= mps.size(); at += 3 + vuktest::u16(mps, at + 1))
    if (mps[at] == letter && n-- == 0) return at;
  ADD_FAILURE() << "no record " << letter;
  return 0;
}

// Replaces a record of the MPS by new bytes.
Bytes replaceRecord(Bytes mps, size_t at, const Bytes& record) {
  const size_t length = 3 + vuktest::u16(mps, at + 1);
  mps.erase(mps.begin() + static_cast<std::ptrdiff_t>(at), mps.begin() + static_cast<std::ptrdiff_t>(at + length));
  mps.insert(mps.begin() + static_cast<std::ptrdiff_t>(at), record.begin(), record.end());
  return mps;
}

// The expected file: the MPS subfile (within its block) holds mps, its size
// field says so.
void putMps(Bytes& expected, const Bytes& mps) {
  const Image container = Image::of(expected);
  const size_t entry = container.entriesOf("MAKEGMAPMPS").front();
  const size_t start = container.at("MAKEGMAPMPS", 0);
  vuktest::putU32(expected, entry + 0x0c, static_cast<uint32_t>(mps.size()));
  std::copy(mps.begin(), mps.end(), expected.begin() + static_cast<std::ptrdiff_t>(start));
}

TEST(ModifyMps, LongMapsetNameGoesIntoTheMpsAndTheHeaderCutToFiftyCharacters) {
  Workspace space;
  space.copy("gmapsupp2.img", "g.img");
  const Bytes before = space.read("g.img");
  const std::string name(60, 'N');
  const std::string cut(50, 'N');
  auto r = space.run({"-w", "-m", name, "g.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("File g.img write mapset name [" + cut + "] into MPS subfile.\n" +
                             "File g.img write mapset name [" + cut + "] into header.\n"));

  const Bytes after = space.read("g.img");
  Bytes expected = before;
  // The length 52 is the 50 characters of the cut name plus two zero bytes.
  Bytes v{'V', 52, 0};
  v.insert(v.end(), cut.begin(), cut.end());
  v.insert(v.end(), {0, 0});
  const Bytes mps = mpsOf(before);
  putMps(expected, replaceRecord(mps, recordAt(mps, 'V'), v));
  // The header keeps the name in two pieces: 20 characters at 0x49 and the other 30 at 0x65, which
  // is why 50 is the limit.
  std::copy(cut.begin(), cut.begin() + 20, expected.begin() + 0x49);
  std::copy(cut.begin() + 20, cut.end(), expected.begin() + 0x65);
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  expectSameSum(before, after);
}

TEST(ModifyMps, MapNameAndIdsOfTheSelectedRecords) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string lines;
    uint16_t family;  // of the F and L records afterwards
    uint16_t product;
    std::string product_name;
  };
  const Case cases[] = {
      {"FamilyOnly", {"-z", "1234"}, "File g.img changed FID in subfile MPS.\n", 1234, 1, "VUK FIXTURES A"},
      {"FamilyAndProduct", {"-z", "1234,5"}, "File g.img changed FID in subfile MPS.\n", 1234, 5, "VUK FIXTURES A"},
      {"MapName", {"-r", "ROADS"}, "File g.img write map name [ROADS] into MPS subfile.\n", 4321, 1, "ROADS"},
      {"FilteredOut", {"-z", "7", "-f", "4321,2"}, "", 4321, 1, "VUK FIXTURES A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy("gmapsupp2.img", "g.img");
    const Bytes before = space.read("g.img");
    std::vector<std::string> args{"-w"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("g.img");
    auto r = space.run(args);
    EXPECT_EQ(r.exitCode, 0);
    if (c.lines.empty()) {
      EXPECT_EQ(r.output, output("Write, FID mismatch, map skiped g.img.\n"));
    } else {
      EXPECT_EQ(r.output, output(c.lines));
    }

    const Bytes after = space.read("g.img");
    Bytes mps = mpsOf(before);
    for (int n = 0; n < 2; ++n) {
      vuktest::putU16(mps, recordAt(mps, 'L', n) + 3, c.product);
      vuktest::putU16(mps, recordAt(mps, 'L', n) + 5, c.family);
    }
    Bytes f{'F', 0, 0, 0, 0, 0, 0};
    vuktest::putU16(f, 1, static_cast<uint32_t>(c.product_name.size() + 5));
    vuktest::putU16(f, 3, c.product);
    vuktest::putU16(f, 5, c.family);
    f.insert(f.end(), c.product_name.begin(), c.product_name.end());
    f.push_back(0);
    Bytes expected = before;
    putMps(expected, replaceRecord(mps, recordAt(mps, 'F'), f));
    expected[0x0f] = after[0x0f];
    EXPECT_EQ(vuktest::differences(after, expected), "");
    expectSameSum(before, after);
  }
}

// A container with two products in its MPS and a map of each.
Bytes twoProducts() {
  Bytes mps;
  // Both products share family 4321, so a filter on the family alone could not tell them apart.
  vuktest::appendMapRecord(mps, 1, 4321, 1001);
  vuktest::appendMapRecord(mps, 2, 4321, 1002);
  vuktest::appendProductRecord(mps, 1, 4321, "ONE");
  vuktest::appendProductRecord(mps, 2, 4321, "TWO");
  vuktest::appendRecord(mps, 'V', {'S', 'E', 'T', 0, 0});
  return vuktest::ImageBuilder()
      .add("MAKEGMAP", "MPS", mps)
      .add("00001001", "TRE", vuktest::treBytes(1001))
      .add("00001002", "TRE", vuktest::treBytes(1002))
      .build()
      .bytes;
}

TEST(ModifyMps, TwoProductsRefuseTheMapNameAndLeaveTheFileAsItWas) {
  Workspace space;
  space.put("p.img", twoProducts());
  const Bytes before = space.read("p.img");
  auto r = space.run({"-w", "-r", "NEW", "p.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("\n== Warning: multiple products in file p.img.\n== map name not changed.\n\n"));
  EXPECT_EQ(space.read("p.img"), before);

  // The filter picks one of them.
  r = space.run({"-w", "-r", "NEW", "-f", "4321,2", "p.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("File p.img write map name [NEW] into MPS subfile.\n"));
  const Bytes mps = Image::of(space.read("p.img")).dataOf("MAKEGMAPMPS");
  const size_t second = recordAt(mps, 'F', 1);
  EXPECT_EQ(std::string(mps.begin() + static_cast<std::ptrdiff_t>(second + 7), mps.begin() + static_cast<std::ptrdiff_t>(second + 11)),
            std::string("NEW\0", 4));
  EXPECT_EQ(std::string(mps.begin() + static_cast<std::ptrdiff_t>(recordAt(mps, 'F') + 7),
                        mps.begin() + static_cast<std::ptrdiff_t>(recordAt(mps, 'F') + 10)),
            "ONE");
  expectSameSum(before, space.read("p.img"));
}

// An MPS of exactly 240 blocks of 512 bytes, the mapset record last, with
// another subfile behind it: a longer name needs a second directory entry,
// and the entry behind the first one is taken.
Bytes fullMps() {
  Bytes mps;
  vuktest::appendMapRecord(mps, 1, 4321, 1001);
  vuktest::appendProductRecord(mps, 1, 4321, "ONE");
  // A directory entry has room for 240 block numbers of 2 bytes between 0x20 and its end at 0x200,
  // so this size fills one entry to the last.
  const size_t target = 240 * 512;
  const size_t tail = 3 + 5;  // the 'V' record of "SET"
  while (mps.size() + tail < target) {
    // The filler leaves space for its own 3-byte head and for the 'V' record. It is capped at
    // 60000 because the length field has 16 bits, so it takes two full records and a smaller one.
    // A rest of only 1 or 2 bytes would make room wrap below zero.
    const size_t room = target - tail - mps.size() - 3;
    vuktest::appendRecord(mps, 'Z', Bytes(std::min<size_t>(room, 60000), 0x20));
  }
  vuktest::appendRecord(mps, 'V', {'S', 'E', 'T', 0, 0});
  return mps;
}

TEST(ModifyMps, NoPlaceForALongerNameStillWritesTheIdChange) {
  Workspace space;
  const Bytes mps = fullMps();
  ASSERT_EQ(mps.size(), 240u * 512);
  space.put("f.img",
            vuktest::ImageBuilder().add("MAKEGMAP", "MPS", mps).add("00001001", "TRE", vuktest::treBytes(1001)).build().bytes);
  const Bytes before = space.read("f.img");
  auto r = space.run({"-w", "-m", "LONGER MAPSET", "-z", "99", "f.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("== Warning: no place to insert mapset name, file f.img.\n"
                             "File f.img changed FID in subfile MPS.\n"
                             "File f.img write mapset name [LONGER MAPSET] into header.\n"
                             "\nThere were warnings, result can be faulty.\n"));
  const Bytes after = space.read("f.img");
  Bytes expected = before;
  const Image container = Image::of(before);
  for (size_t at : {recordAt(mps, 'L'), recordAt(mps, 'F')}) {
    const size_t position = container.at("MAKEGMAPMPS", static_cast<uint32_t>(at + 5));
    vuktest::putU16(expected, position, 99);
  }
  const std::string header = std::string("LONGER MAPSET") + std::string(37, ' ');
  std::copy(header.begin(), header.begin() + 20, expected.begin() + 0x49);
  std::copy(header.begin() + 20, header.end(), expected.begin() + 0x65);
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  expectSameSum(before, after);
}

TEST(ModifyMps, MpsGrowingPastTheLastBlockExtendsTheFileAndCountsTheBlockCount) {
  // The MPS is the last subfile and fills its one block but for 2 bytes.
  Bytes mps;
  vuktest::appendMapRecord(mps, 1, 4321, 1001);
  vuktest::appendProductRecord(mps, 1, 4321, "ONE");
  vuktest::appendRecord(mps, 'Z', Bytes(510 - mps.size() - 3 - 8, 0x41));
  vuktest::appendRecord(mps, 'V', {'S', 'E', 'T', 0, 0});
  ASSERT_EQ(mps.size(), 510u);
  Workspace space;
  vuktest::BuiltImage image =
      vuktest::ImageBuilder().add("00001001", "TRE", vuktest::treBytes(1001)).add("MAKEGMAP", "MPS", mps).build();
  image.setU16(0x63, static_cast<uint16_t>(image.bytes.size() / 512));
  space.put("m.img", image.bytes);
  const Bytes before = space.read("m.img");

  auto r = space.run({"-w", "-m", "A MUCH LONGER MAPSET NAME", "m.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("File m.img write mapset name [A MUCH LONGER MAPSET NAME] into MPS subfile.\n"
                             "File m.img write mapset name [A MUCH LONGER MAPSET NAME] into header.\n"));
  const Bytes after = space.read("m.img");
  ASSERT_EQ(after.size(), before.size() + 512);
  EXPECT_EQ(vuktest::u16(after, 0x63), after.size() / 512);
  const Bytes v = [] {
    Bytes record{'V', 27, 0};
    const std::string name = "A MUCH LONGER MAPSET NAME";
    record.insert(record.end(), name.begin(), name.end());
    record.insert(record.end(), {0, 0});
    return record;
  }();
  EXPECT_EQ(Image::of(after).dataOf("MAKEGMAPMPS"), replaceRecord(mps, recordAt(mps, 'V'), v));
  // Everything before the old end is as it was but the header, the MPS entry
  // and the MPS block.
  const size_t mpsEntry = Image::of(before).entriesOf("MAKEGMAPMPS").front();
  const size_t mpsBlock = Image::of(before).at("MAKEGMAPMPS", 0);
  for (size_t at = 0x100; at < before.size(); ++at) {
    if ((at >= mpsEntry && at < mpsEntry + 512) || at >= mpsBlock) continue;
    ASSERT_EQ(after[at], before[at]) << "offset " << at;
  }
  expectSameSum(before, after);
  auto info = space.run({"-i", "m.img"});
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_EQ(info.output.find("Wrong"), std::string::npos) << info.output;
}

// A change the file has nothing for is left out, and the run says so.
TEST(ModifyMps, ContainerWithoutMpsOrTypIsLeftAloneAndSaysSo) {
  Workspace space;
  space.copy("map1252.img", "m.img");
  const Bytes before = space.read("m.img");
  auto r = space.run({"-w", "-z", "5", "-r", "X", "m.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("No MPS records, no changes made, file m.img.\n"));
  r = space.run({"-w", "-y", "4322", "m.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("No TYP subfile, no changes made, file m.img.\n"));
  EXPECT_EQ(space.read("m.img"), before);
}

}  // namespace

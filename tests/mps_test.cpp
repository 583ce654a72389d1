// The MPS subfile: which one is used, its bytes with the slack behind them and
// the room to grow, its records, and how maps are linked to their 'L'
// records (by number, by name, by position) and product records get their
// code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "img/load.h"
#include "img/reader.h"
#include "test_support.h"

namespace {

using vuk::ImgFile;
using vuk::ImgMap;
using vuktest::BuiltImage;
using vuktest::ImageBuilder;

const std::string nothingToDo = "Nothing to do, use command -j, -s, -S, -g, -G, -w.\n";

struct Loaded : vuktest::LoadedImage {
  using LoadedImage::LoadedImage;
  const ImgMap& map(const std::string& name) const {
    for (const ImgMap& m : file.maps)
      if (m.nameText() == name + std::string(8 - name.size(), ' ')) return m;
    throw std::runtime_error("no map " + name);
  }
  // Index of the record linked to the map, -1 for none.
  int32_t recordOf(const std::string& name) const { return map(name).mpsRecord; }
  std::string letters() const {
    std::string text;
    for (const auto& r : file.mpsRecords) text += static_cast<char>(r.letter);
    return text;
  }
};

// File offset of the first data block of the subfile whose first entry is at
// entryOffset, read from the directory bytes.
uint32_t blockOf(const BuiltImage& image, uint32_t entryOffset, uint32_t index) {
  return image.u16(entryOffset + 0x20 + 2 * index);
}

struct GmapsuppCase {
  const char* file;
  uint8_t key;
};

class MpsFixture : public testing::TestWithParam<GmapsuppCase> {};

TEST_P(MpsFixture, RecordsLinksAndSlackOfTheGmapsupp) {
  const std::string path = vuktest::dataPath(GetParam().file);
  Loaded l(path);
  ASSERT_TRUE(l.loaded) << l.output;
  EXPECT_EQ(l.output, "");

  // MAKEGMAP.MPS: 170 bytes in the block listed by the entry at 0x600.
  std::vector<uint8_t> raw = vuktest::readFile(path);
  for (auto& b : raw) b ^= GetParam().key;
  const uint32_t block = static_cast<uint32_t>(raw[0x620] | (raw[0x621] << 8));
  const size_t at = static_cast<size_t>(block) * 512;
  EXPECT_EQ(l.file.mpsLength, 170u);
  EXPECT_EQ(l.file.mpsMapIndex, 0u);
  EXPECT_EQ(l.file.mpsReserve, 1024u);
  EXPECT_EQ(l.file.mpsSlackLength, 512u - 170u);
  EXPECT_FALSE(l.file.mpsIsBlueChart);
  ASSERT_GE(l.file.mpsData.size(), 170u + 1024u);
  // Data and slack are the whole block as the file holds it; the room behind
  // is zero.
  EXPECT_TRUE(std::equal(raw.begin() + at, raw.begin() + at + 512, l.file.mpsData.begin()));
  for (size_t i = 512; i < 170 + 1024; ++i) ASSERT_EQ(l.file.mpsData[i], 0) << i;

  // L, L, F, V: 'L' payloads 8 + 17 + 16 + 14 + 8, 'F' 4 + 15, 'V' 12 + 1.
  EXPECT_EQ(l.letters(), "LLFV");
  const uint32_t offsets[] = {0, 66, 132, 154};
  const uint32_t lengths[] = {66, 66, 22, 16};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(l.file.mpsRecords[i].offset, offsets[i]);
    EXPECT_EQ(l.file.mpsRecords[i].length, lengths[i]);
  }
  EXPECT_EQ(l.recordOf("43210001"), 0);
  EXPECT_EQ(l.recordOf("43210002"), 1);
  EXPECT_EQ(l.recordOf("MAKEGMAP"), -1);
  EXPECT_EQ(l.recordOf("00004321"), -1);
  const bool linked[] = {true, true, false, false};
  const uint32_t codePages[] = {1252, 1252, 1252, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(l.file.mpsRecords[i].linked, linked[i]) << i;
    EXPECT_EQ(l.file.mpsRecords[i].codePage, codePages[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndScrambled, MpsFixture,
                         testing::Values(GmapsuppCase{"gmapsupp2.img", 0}, GmapsuppCase{"gmapsupp2-xor5a.img", 0x5a}));

TEST(MpsData, FirstMpsInDirectoryOrderIsUsed) {
  std::vector<uint8_t> first, second;
  vuktest::appendProductRecord(first, 1, 100, "FIRST");
  vuktest::appendProductRecord(second, 2, 200, "SECOND");
  // ZZZ stands first in the directory, AAA first in the sorted subfiles.
  BuiltImage image = ImageBuilder().add("ZZZ", "MPS", first).add("AAA", "MPS", second).build();
  Loaded l(image.bytes);
  ASSERT_TRUE(l.loaded);
  EXPECT_EQ(l.output, "Multiple data MPS, ignored.\n");
  EXPECT_EQ(l.file.mpsMapIndex, 0u);
  ASSERT_EQ(l.file.mpsLength, first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), l.file.mpsData.begin()));

  // Once per further MPS, end to end.
  vuktest::TempDir dir;
  BuiltImage three = ImageBuilder().add("ZZZ", "MPS", first).add("AAA", "MPS", second).add("MMM", "MPS", first).build();
  vuktest::writeFile(dir.file("two.img"), image.bytes);
  vuktest::writeFile(dir.file("three.img"), three.bytes);
  auto run = vuktest::runVuk({dir.file("two.img")});
  EXPECT_EQ(run.output, vuktest::banner() + "Multiple data MPS, ignored.\n" + nothingToDo);
  EXPECT_EQ(run.exitCode, 0);
  run = vuktest::runVuk({dir.file("three.img")});
  EXPECT_EQ(run.output,
            vuktest::banner() + "Multiple data MPS, ignored.\nMultiple data MPS, ignored.\n" + nothingToDo);
}

TEST(MpsData, BlueChartByName) {
  std::vector<uint8_t> mps;
  vuktest::appendProductRecord(mps, 1, 100);
  EXPECT_TRUE(Loaded(ImageBuilder().add("BLUCHART", "MPS", mps).build().bytes).file.mpsIsBlueChart);
  EXPECT_FALSE(Loaded(ImageBuilder().add("BLUCHARX", "MPS", mps).build().bytes).file.mpsIsBlueChart);
}

struct SlackCase {
  uint32_t blockSize;
  uint32_t mpsSize;
  uint8_t key;
  uint32_t slack;
};

class MpsSlack : public testing::TestWithParam<SlackCase> {};

// The bytes behind the data in its last block are kept behind the data; the
// last block is found through the block list, wherever it lies in the file.
TEST_P(MpsSlack, BytesBehindTheDataInItsLastBlock) {
  const SlackCase c = GetParam();
  const std::vector<uint8_t> data = vuktest::patternBytes(c.mpsSize, 3);
  BuiltImage image = ImageBuilder(c.blockSize).add("MAKEGMAP", "MPS", data).addPattern("OTHER", "RGN", 300).build();
  const uint32_t entry = image.subfileEntryOffsets[0];
  const uint32_t blocks = (c.mpsSize + c.blockSize - 1) / c.blockSize;
  if (blocks == 2) {
    // Swap the two blocks in the file and in the list: the last block of the
    // subfile now lies first in the file.
    uint32_t b0 = blockOf(image, entry, 0), b1 = blockOf(image, entry, 1);
    std::swap_ranges(image.bytes.begin() + b0 * c.blockSize, image.bytes.begin() + (b0 + 1) * c.blockSize,
                     image.bytes.begin() + b1 * c.blockSize);
    image.setU16(entry + 0x20, static_cast<uint16_t>(b1));
    image.setU16(entry + 0x22, static_cast<uint16_t>(b0));
  }
  const uint32_t last = blockOf(image, entry, blocks - 1);
  const uint32_t rest = c.mpsSize % c.blockSize;
  // Mark the padding behind the data.
  for (uint32_t i = rest; rest != 0 && i < c.blockSize; ++i)
    image.bytes[static_cast<size_t>(last) * c.blockSize + i] = static_cast<uint8_t>(0xa0 + i);
  image.scramble(c.key);

  Loaded l(image.bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  EXPECT_EQ(l.file.mpsLength, c.mpsSize);
  EXPECT_EQ(l.file.mpsSlackLength, c.slack);
  EXPECT_EQ(l.file.mpsReserve, 1024u);
  ASSERT_GE(l.file.mpsData.size(), c.mpsSize + 1024u + 3u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), l.file.mpsData.begin()));
  for (uint32_t i = 0; i < c.slack; ++i)
    ASSERT_EQ(l.file.mpsData[c.mpsSize + i], static_cast<uint8_t>(0xa0 + rest + i)) << i;
  for (uint32_t i = c.slack; i < 1024; ++i) ASSERT_EQ(l.file.mpsData[c.mpsSize + i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Blocks, MpsSlack,
                         testing::Values(SlackCase{512, 100, 0, 412}, SlackCase{512, 100, 0x3c, 412},
                                         SlackCase{512, 512, 0, 0}, SlackCase{512, 700, 0, 324},
                                         SlackCase{512, 700, 0x81, 324}, SlackCase{2048, 100, 0, 1024},
                                         SlackCase{2048, 1500, 0, 548}));

// A file that ends right behind the MPS data, or a few bytes behind it, is
// intact: the slack is what the file still holds.
TEST(MpsData, FileEndingInsideTheSlackLoads) {
  std::vector<uint8_t> mps;
  vuktest::appendProductRecord(mps, 1, 100);
  for (uint32_t tail : {0u, 10u}) {
    BuiltImage image = ImageBuilder().addPattern("A", "RGN", 300).add("MAKEGMAP", "MPS", mps).build();
    image.bytes.resize(image.bytes.size() - 512 + mps.size() + tail);
    Loaded l(image.bytes);
    ASSERT_TRUE(l.loaded) << l.output;
    EXPECT_EQ(l.output, "");
    EXPECT_EQ(l.file.mpsSlackLength, tail);
    EXPECT_EQ(l.file.mpsRecords.size(), 1u);
    vuktest::TempDir dir;
    vuktest::writeFile(dir.file("cut.img"), image.bytes);
    const vuktest::RunResult run = vuktest::runVuk({"-i", dir.file("cut.img")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
}

struct RecordCountCase {
  const char* what;
  std::vector<uint8_t> mps;
  std::string letters;
  const char* verboseNote;  // printed with -v; "%s" the file
};

TEST(MpsRecords, CountsWholeRecordsAndNotesTheRest) {
  std::vector<uint8_t> two;
  vuktest::appendProductRecord(two, 1, 100);
  vuktest::appendRecord(two, 'V', {'S', 0, 0});
  std::vector<uint8_t> truncated = two;
  vuktest::appendRecord(truncated, 'L', std::vector<uint8_t>(40, 0));
  truncated.resize(truncated.size() - 10);  // the last record claims 10 bytes more than are left
  std::vector<uint8_t> hundred = two;
  std::string hundredLetters = "FV";
  while (hundred.size() + 3 < 90) {
    vuktest::appendRecord(hundred, 'X', {1, 2, 3});
    hundredLetters += 'X';
  }
  vuktest::appendRecord(hundred, 'L', std::vector<uint8_t>(100 - hundred.size() - 3 + 10, 0));
  hundred.resize(100);
  std::vector<uint8_t> strayByte = two;
  strayByte.push_back('Q');
  std::vector<uint8_t> strayTwo = two;
  strayTwo.push_back('Q');
  strayTwo.push_back(0);
  std::vector<uint8_t> emptyRecord;
  vuktest::appendRecord(emptyRecord, 'Z', {});

  const std::vector<RecordCountCase> cases = {
      {"whole records", two, "FV", nullptr},
      {"last record truncated", truncated, "FV", "Wrong MPS records size, file %s.\n"},
      {"100 bytes, last claims 10 more", hundred, hundredLetters, "Wrong MPS records size, file %s.\n"},
      {"a stray byte", strayByte, "FV", "Wrong MPS records size, file %s.\n"},
      {"two stray bytes", strayTwo, "FV", "Wrong MPS records size, file %s.\n"},
      {"a record without payload", emptyRecord, "Z", nullptr},
      {"two bytes are no record", {'F', 0}, "", nullptr},
      {"first record too long", {'F', 100, 0, 1, 2}, "", "No MPS records, file %s.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool verbose : {false, true}) {
      BuiltImage image = ImageBuilder().add("MAKEGMAP", "MPS", c.mps).build();
      Loaded l(image.bytes, verbose);
      ASSERT_TRUE(l.loaded) << l.output;
      EXPECT_EQ(l.file.mpsLength, c.mps.size());
      EXPECT_EQ(l.letters(), c.letters);
      std::string note;
      if (verbose && c.verboseNote != nullptr) {
        char text[512];
        std::snprintf(text, sizeof text, c.verboseNote, l.file.path.c_str());
        note = text;
      }
      EXPECT_EQ(l.output, note);
    }
  }
}

TEST(MpsRecords, MpsOfNoBytesGivesNothing) {
  BuiltImage image = ImageBuilder().add("MAKEGMAP", "MPS", {}).addPattern("A", "RGN", 100).build();
  Loaded l(image.bytes, true);
  ASSERT_TRUE(l.loaded);
  EXPECT_EQ(l.output, "");
  EXPECT_EQ(l.file.mpsLength, 0u);
  EXPECT_TRUE(l.file.mpsData.empty());
  EXPECT_TRUE(l.file.mpsRecords.empty());
}

TEST(MpsRecords, WrongSizeNoteEndToEnd) {
  std::vector<uint8_t> mps;
  vuktest::appendProductRecord(mps, 1, 100);
  mps.push_back('Q');
  vuktest::TempDir dir;
  const std::string path = dir.file("w.img");
  vuktest::writeFile(path, ImageBuilder().add("MAKEGMAP", "MPS", mps).build().bytes);
  auto run = vuktest::runVuk({"-v", path});
  EXPECT_EQ(run.output, vuktest::banner() + "Input file: " + path + ".\nWrong MPS records size, file " + path +
                            ".\n" + nothingToDo);
  EXPECT_EQ(run.exitCode, 0);
}

TEST(MpsLinks, ByNumberBeforeByName) {
  std::vector<uint8_t> mps;
  vuktest::appendMapRecord(mps, 1, 10, 74565);
  vuktest::appendMapRecord(mps, 1, 10, 74565);
  vuktest::appendMapRecord(mps, 1, 10, 0x12345);
  vuktest::appendMapRecord(mps, 1, 10, 0xabcdef);
  // The class 15 maps take no number from their names; only the records give them one.
  BuiltImage image = ImageBuilder()
                         .add("MAKEGMAP", "MPS", mps)
                         .addPattern("00074565", "ABC", 10)
                         .add("MAPB", "TRE", vuktest::treBytes(74565))
                         .addPattern("I0012345", "XYZ", 10)
                         .addPattern("00ABCDEF", "XYZ", 10)
                         .addPattern("I0ABCDEF", "XYZ", 10)
                         .build();
  Loaded l(image.bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  EXPECT_EQ(l.recordOf("MAPB"), 0);  // by number, though the other map stands first
  EXPECT_EQ(l.recordOf("00074565"), 1);
  EXPECT_EQ(l.map("00074565").mapNumber, 74565u);
  // The same number twice: the first map with it took the first record.
  EXPECT_EQ(l.map("MAPB").mapNumber, 74565u);
  EXPECT_EQ(l.recordOf("I0012345"), 2);
  EXPECT_EQ(l.map("I0012345").mapNumber, 0x12345u);
  // Names spell the number in capital hexadecimal or in 8 decimal digits.
  EXPECT_EQ(l.recordOf("00ABCDEF"), -1);
  EXPECT_EQ(l.recordOf("I0ABCDEF"), 3);
  EXPECT_EQ(l.map("I0ABCDEF").mapNumber, 0xabcdefu);
  for (const auto& r : l.file.mpsRecords) EXPECT_TRUE(r.linked);
}

TEST(MpsLinks, ByPositionCountsTreSubfilesAndMapRecords) {
  std::vector<uint8_t> mps;
  vuktest::appendProductRecord(mps, 1, 10);
  vuktest::appendMapRecord(mps, 1, 10, 700);
  vuktest::appendMapRecord(mps, 1, 10, 500);
  vuktest::appendMapRecord(mps, 1, 10, 74565);
  vuktest::appendMapRecord(mps, 1, 10, 600);
  // By number MAPX takes the record of 700 and the GMP (74565 from its name)
  // the record of 74565. Then the TRE subfiles meet the 'L' records in turn:
  // MAPX its own (already linked), MAPA the record of 500, MAPB the record of
  // 74565 (taken, so MAPB stays without one), MAPC the record of 600. The GMP
  // is no TRE subfile and counts for nothing.
  BuiltImage image = ImageBuilder()
                         .add("MAPX", "TRE", vuktest::treBytes(700))
                         .addPattern("I0012345", "GMP", 40)
                         .addPattern("MAPA", "TRE", 40)
                         .addPattern("MAPA", "RGN", 40)
                         .add("MAKEGMAP", "MPS", mps)
                         .addPattern("MAPB", "TRE", 40)
                         .addPattern("MAPC", "TRE", 40)
                         .build();
  Loaded l(image.bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  EXPECT_EQ(l.letters(), "FLLLL");
  EXPECT_EQ(l.recordOf("MAPX"), 1);
  EXPECT_EQ(l.recordOf("I0012345"), 3);
  EXPECT_EQ(l.recordOf("MAPA"), 2);
  EXPECT_EQ(l.map("MAPA").mapNumber, 500u);
  EXPECT_EQ(l.recordOf("MAPB"), -1);
  EXPECT_EQ(l.map("MAPB").mapNumber, 0u);
  EXPECT_EQ(l.recordOf("MAPC"), 4);
  EXPECT_EQ(l.map("MAPC").mapNumber, 600u);
  EXPECT_EQ(l.recordOf("MAKEGMAP"), -1);
}

TEST(MpsLinks, MapRecordTooShortForItsNumberCopy) {
  // An 'L' payload of 11 bytes has no number at n - 5 (it would overlap the
  // Family ID); one of 12 has it at 7, where the first copy stands.
  std::vector<uint8_t> shortPayload(11, 0), minimal(12, 0);
  vuktest::putU32(shortPayload, 4, 77);
  vuktest::putU32(minimal, 4, 88);
  std::vector<uint8_t> mps;
  vuktest::appendRecord(mps, 'L', shortPayload);
  vuktest::appendRecord(mps, 'L', minimal);
  BuiltImage image = ImageBuilder()
                         .add("MAKEGMAP", "MPS", mps)
                         .addPattern("00000077", "ABC", 10)
                         .addPattern("00000088", "ABC", 10)
                         .addPattern("MAPA", "TRE", 40)
                         .build();
  Loaded l(image.bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  EXPECT_EQ(l.recordOf("00000077"), -1);
  EXPECT_EQ(l.map("00000077").mapNumber, 0u);
  EXPECT_EQ(l.recordOf("00000088"), 1);
  EXPECT_EQ(l.map("00000088").mapNumber, 88u);
  // By position the short record still finds the first TRE, which keeps no number.
  EXPECT_EQ(l.recordOf("MAPA"), 0);
  EXPECT_EQ(l.map("MAPA").mapNumber, 0u);
}

TEST(MpsLinks, RecordsTakeTheCodePagesOfTheirMaps) {
  std::vector<uint8_t> mps;
  vuktest::appendMapRecord(mps, 1, 20, 1);
  vuktest::appendMapRecord(mps, 1, 10, 2);
  for (uint16_t family : {10, 20, 30, 40, 0}) vuktest::appendProductRecord(mps, 1, family);
  vuktest::appendRecord(mps, 'F', {1, 0, 10});  // too short for a Family ID
  BuiltImage image = ImageBuilder()
                         .add("MAKEGMAP", "MPS", mps)
                         .add("STYLE", "TYP", vuktest::typBytes(1251))
                         .add("MAPA", "TRE", vuktest::treBytes(1))
                         .add("MAPA", "LBL", vuktest::lblBytes(1250))
                         .add("MAPB", "TRE", vuktest::treBytes(2))
                         .add("MAPB", "LBL", vuktest::lblBytes(1252))
                         .add("MAPC", "TRE", vuktest::treBytes(3, 30))  // family from its TRE
                         .add("MAPC", "LBL", vuktest::lblBytes(1257))
                         .add("MAPD", "TRE", vuktest::treBytes(4, 30))
                         .add("MAPD", "LBL", vuktest::lblBytes(1250))
                         .build();
  Loaded l(image.bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  EXPECT_EQ(l.letters(), "LLFFFFFF");
  EXPECT_EQ(l.recordOf("MAPA"), 0);
  EXPECT_EQ(l.recordOf("MAPB"), 1);
  const uint32_t codePages[] = {1250, 1252, 1252, 1250, 1257, 0, 0, 0};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(l.file.mpsRecords[i].codePage, codePages[i]) << i;
}

}  // namespace

// The image planner and the per-map planner: block size choice, candidate
// layouts, header size and the size limits. Expected values are worked out
// by hand from the planning rules.
#include <gtest/gtest.h>


#include "img/load.h"
#include "test_support.h"
#include "writer/image_layout.h"

namespace {

using vuk::ImageLayout;

ImageLayout units(uint64_t totalBytes, uint32_t unitCount, uint32_t mpsEstimate = 0, uint32_t headerBase = 4096) {
  ImageLayout layout;
  layout.totalBytes = totalBytes;
  layout.unitCount = unitCount;
  layout.sectorCount = (totalBytes + 511) / 512;
  layout.mpsEstimate = mpsEstimate;
  layout.headerBase = headerBase;
  return layout;
}

struct BlockSizeCase {
  const char* what;
  ImageLayout layout;
  bool shortHeader;
  uint32_t expected;
};

TEST(ImageLayoutBlockSize, FollowsTheCostOfEachCandidate) {
  const BlockSizeCase cases[] = {
      // 1024, 2048 and 4096 all cost 8 sectors, 8192 costs 16: a tie moves on.
      {"no unit at all", units(0, 0), false, 4096},
      {"no unit, short header", units(0, 0, 0, 1024), true, 1024},
      // 16909 bytes in 11 units: 1024 costs 62 sectors, 2048 costs 76.
      {"two small maps and a TYP", units(16909, 11, 122), false, 1024},
      // 65400 KiB: 1024-byte blocks would need 65542 > 65520 blocks.
      {"short header doubled once", units(65400ull * 1024, 1, 0, 1024), true, 2048},
      // 3 x 65535 sectors: the start is 2048 and -h no longer applies;
      // costs 196824, 196728, 196688, 196704.
      {"short header dropped", units(196605ull * 512, 1), true, 8192},
      {"short header dropped, same answer without", units(196605ull * 512, 1), false, 8192},
  };
  for (const auto& c : cases) EXPECT_EQ(vuk::chooseBlockSize(c.layout, c.shortHeader), c.expected) << c.what;
}

TEST(ImageLayoutBlockSize, CandidatesAndMpsReservation) {
  struct Case {
    uint32_t chosen;
    uint32_t blockSizeKb;
    uint32_t mpsEstimate;
    uint32_t blockA, blockB, blocksA, blocksB;
  } cases[] = {
      {1024, 0, 0, 1024, 2048, 1, 1},        // the MPS always has one block
      {1024, 0, 3000, 1024, 2048, 3, 2},
      {4096, 1, 3000, 1024, 1024, 3, 3},     // -b 1
      {1024, 1024, 3000, 1048576, 1048576, 1, 1},  // -b 1024
      {1048576, 0, 0, 524288, 1048576, 1, 1},      // no candidate above 1 MiB
  };
  for (const auto& c : cases) {
    ImageLayout layout = units(0, 0, c.mpsEstimate);
    vuk::Messages messages;
    ASSERT_TRUE(vuk::setCandidates(layout, c.chosen, c.blockSizeKb, messages));
    EXPECT_EQ(messages.text(), "");
    EXPECT_EQ(layout.blockA, c.blockA);
    EXPECT_EQ(layout.blockB, c.blockB);
    EXPECT_EQ(layout.blocksA, c.blocksA);
    EXPECT_EQ(layout.blocksB, c.blocksB);
    EXPECT_EQ(layout.fatEntriesA, 1u);
    EXPECT_EQ(layout.fatEntriesB, 1u);
  }
  ImageLayout layout;
  vuk::Messages messages;
  EXPECT_FALSE(vuk::setCandidates(layout, 2097152, 0, messages));
  EXPECT_EQ(messages.text(), "Total file length too big (blocks).\n");
}

ImageLayout candidates(uint32_t blockA, uint32_t blocksA, uint32_t entriesA, uint32_t blockB, uint32_t blocksB,
                       uint32_t entriesB, uint32_t headerBase = 4096) {
  ImageLayout layout;
  layout.headerBase = headerBase;
  layout.blockA = blockA;
  layout.blocksA = blocksA;
  layout.fatEntriesA = entriesA;
  layout.blockB = blockB;
  layout.blocksB = blocksB;
  layout.fatEntriesB = entriesB;
  return layout;
}

TEST(ImageLayoutChoice, HeaderSizeAndCandidate) {
  // No unit: A has 2 header blocks + 1 MPS block (12288 bytes), B 1 + 1
  // (16384 bytes): A is smaller.
  ImageLayout empty = candidates(4096, 1, 1, 8192, 1, 1);
  ASSERT_TRUE(vuk::chooseLayout(empty));
  EXPECT_EQ(empty.blockSize, 4096u);
  EXPECT_EQ(empty.headerBytes, 8192u);
  EXPECT_EQ(empty.fileBytes, 12288u);

  // A would need 141 + 65500 blocks: B is taken although its file is larger.
  ImageLayout overA = candidates(1024, 65500, 273, 2048, 32750, 137);
  ASSERT_TRUE(vuk::chooseLayout(overA));
  EXPECT_EQ(overA.blockSize, 2048u);
  EXPECT_EQ(overA.headerBytes, 37u * 2048);
  EXPECT_EQ(overA.fileBytes, 32787ull * 2048);

  // Both over the limit.
  ImageLayout overBoth = candidates(1024, 65500, 273, 2048, 65500, 273);
  EXPECT_FALSE(vuk::chooseLayout(overBoth));

  // 500 unit entries: the header needs 255 blocks, more than one entry lists,
  // so it takes a second entry of its own: 256 blocks.
  ImageLayout bigDirectory = candidates(1024, 600, 500, 1024, 600, 500);
  ASSERT_TRUE(vuk::chooseLayout(bigDirectory));
  EXPECT_EQ(bigDirectory.headerBytes, 256u * 1024);
  EXPECT_EQ(bigDirectory.fileBytes, (256ull + 600) * 1024);
}

// The real fixtures, loaded by the reader.
class ImageLayoutFixtures : public testing::Test {
 protected:
  void load(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      files.emplace_back(vuktest::dataPath(name));
      ASSERT_TRUE(vuk::loadImgFile(files.back(), vuk::LoadSettings{}, vuktest::stdoutSink()));
    }
  }
  std::vector<vuk::ImgFile> files;
};

TEST_F(ImageLayoutFixtures, MeasuresMapsStandaloneFilesAndGeneratedRecords) {
  files.reserve(3);
  load({"map1252.img", "map1252b.img", "fixstyle.typ"});
  ImageLayout layout;
  layout.mapsetNameLength = 12;
  for (const auto& file : files) vuk::measureInput(layout, file);
  // Five subfiles of each map and the TYP file.
  EXPECT_EQ(layout.unitCount, 11u);
  EXPECT_EQ(layout.totalBytes, 8160u + 8154u + 595u);
  EXPECT_EQ(layout.sectorCount, 19u + 19u + 2u);
  EXPECT_EQ(layout.largestUnit, 4096u);
  EXPECT_EQ(layout.mpsEntryCount, 3u);
  EXPECT_EQ(layout.presentClasses, (1u << vuk::classMpc) | (1u << vuk::classTyp));
  // One generated record per map: "FIXTURE MAP ONE" (15) + 2 x 12 + 22.
  EXPECT_EQ(layout.mpsEstimate, 2u * 61u);
}

TEST_F(ImageLayoutFixtures, MergedClassicMapIsOneUnitWithItsOverhead) {
  // -z: the five subfiles of each map (TRE, RGN, LBL, NET, NOD) become one
  // unit of their sizes plus 63; with -q the NOD is left out first. The TYP
  // stays a unit of its own.
  files.reserve(3);
  load({"map1252.img", "map1252b.img", "fixstyle.typ"});
  struct Case {
    uint32_t excluded;
    uint32_t units;
    uint64_t total;
  } cases[] = {
      {0, 3, 8160u + 63 + 8154u + 63 + 595u},
      {1u << vuk::kindNod, 3, 8160u - 4096 + 63 + 8154u - 4096 + 63 + 595u},
  };
  for (const auto& c : cases) {
    ImageLayout layout;
    layout.merge = {0x1f800, 63};
    layout.excludedKinds = c.excluded;
    for (const auto& file : files) vuk::measureInput(layout, file);
    EXPECT_EQ(layout.unitCount, c.units) << c.excluded;
    EXPECT_EQ(layout.totalBytes, c.total) << c.excluded;
  }
}

TEST_F(ImageLayoutFixtures, MpsOfAContainerIsNoUnitAndQLeavesOutDemAndNod) {
  files.reserve(1);
  load({"gmapsupp2.img"});
  ImageLayout layout;
  layout.excludedKinds = (1u << vuk::kindDem) | (1u << vuk::kindNod);
  vuk::measureInput(layout, files[0]);
  // Two maps without their NOD subfiles (4 units each) and the SRT; the MPS
  // goes into the estimate. Both maps have records: nothing is generated.
  EXPECT_EQ(layout.unitCount, 9u);
  EXPECT_EQ(layout.totalBytes, (1617u + 750 + 1110 + 587) + (1616u + 743 + 1112 + 587) + 912);
  EXPECT_EQ(layout.mpsEstimate, 170u);
  EXPECT_EQ(layout.mpsEntryCount, 4u);  // MPS, two maps, SRT
}

struct PlanCase {
  const char* what;
  bool shortHeader;
  uint32_t blockSizeKb;
  uint32_t blockSize, headerBytes;
  uint64_t fileBytes;
};

TEST_F(ImageLayoutFixtures, PlansTwoMapsAndATyp) {
  files.reserve(3);
  load({"map1252.img", "map1252b.img", "fixstyle.typ"});
  const PlanCase cases[] = {
      // A: 22 data blocks (21 + 1 MPS), 12 entries, 11 header blocks = 33
      // blocks; B: 14 + 6 = 20 blocks of 2048, larger.
      {"default", false, 0, 1024, 11264, 33792},
      {"-b 1", false, 1, 1024, 11264, 33792},
      // Twelve blocks of 1 MiB and one header block.
      {"-b 1024", false, 1024, 1048576, 1048576, 13ull * 1048576},
      // Header base 1024: 8 header blocks.
      {"-h", true, 0, 1024, 8192, 30720},
  };
  for (const auto& c : cases) {
    vuk::PlanSettings settings;
    settings.headerBase = c.shortHeader ? 1024 : 4096;
    settings.shortHeader = c.shortHeader;
    settings.blockSizeKb = c.blockSizeKb;
    settings.mapsetNameLength = 12;
    ImageLayout layout;
    vuk::Messages messages;
    ASSERT_TRUE(vuk::planImage(layout, files, settings, messages)) << c.what;
    EXPECT_EQ(messages.text(), "") << c.what;
    EXPECT_EQ(layout.blockSize, c.blockSize) << c.what;
    EXPECT_EQ(layout.headerBytes, c.headerBytes) << c.what;
    EXPECT_EQ(layout.fileBytes, c.fileBytes) << c.what;
  }
}

TEST_F(ImageLayoutFixtures, VerboseSizeLine) {
  files.reserve(3);
  load({"map1252.img", "map1252b.img", "fixstyle.typ"});
  vuk::PlanSettings settings;
  settings.mapsetNameLength = 12;
  settings.verbose = true;
  ImageLayout layout;
  vuk::Messages messages;
  EXPECT_TRUE(vuk::planImage(layout, files, settings, messages));
  EXPECT_EQ(messages.text(), "Size: block 1024, header 11264, file 33792\n");
}

// Per-map planner on a map made of subfiles of the given sizes.
struct MapOf {
  vuk::ImgFile file{"map.img"};
  vuk::ImgMap map;
  explicit MapOf(std::initializer_list<uint32_t> sizes) {
    for (uint32_t size : sizes) {
      file.subfiles.emplace_back();
      file.subfiles.back().size = size;
    }
    map.subfileCount = static_cast<uint32_t>(sizes.size());
  }
};

TEST(MapLayout, BlockSizeChoice) {
  // The five subfiles of map1252: 512 costs 30 sectors, 1024 costs 34.
  MapOf small({1617, 750, 1110, 587, 4096});
  EXPECT_EQ(vuk::chooseMapBlockSize(small.file, small.map, 0, false), 512u);
  EXPECT_EQ(vuk::chooseMapBlockSize(small.file, small.map, 0, true), 512u);
  // 41472 bytes in three subfiles: 512 and 1024 both cost 94 sectors; the
  // per-map planner keeps the smaller block.
  MapOf tie({20000, 20000, 1472});
  EXPECT_EQ(vuk::chooseMapBlockSize(tie.file, tie.map, 0, false), 512u);
  // An added DEM counts as one more subfile: 41472 = 40000 + 1472.
  MapOf withDem({20000, 20000});
  EXPECT_EQ(vuk::chooseMapBlockSize(withDem.file, withDem.map, 1472, false), 512u);
}

TEST(MapLayout, CandidateChoice) {
  MapOf small({1617, 750, 1110, 587, 4096});
  // 512: 19 data + 14 header blocks = 16896 bytes; 1024: 17408; 2048: 20480.
  vuk::MapLayout layout = vuk::chooseMapLayout(small.file, small.map, 512, 0, 4096);
  EXPECT_EQ(layout.blockSize, 512u);
  EXPECT_EQ(layout.headerBase, 4096u);
  EXPECT_EQ(layout.headerBytes, 14u * 512);
  EXPECT_EQ(layout.imageBytes, 16896u);
  // A subfile of 519 bytes: 512 and 1024 both give 6144 bytes, 2048 gives
  // 8192: the double block is taken.
  MapOf odd({519});
  layout = vuk::chooseMapLayout(odd.file, odd.map, 512, 0, 4096);
  EXPECT_EQ(layout.blockSize, 1024u);
  EXPECT_EQ(layout.headerBytes, 5u * 1024);
  EXPECT_EQ(layout.imageBytes, 6144u);

  EXPECT_EQ(vuk::mapHeaderBase(true, 1024), 1024u);
  EXPECT_EQ(vuk::mapHeaderBase(true, 2048), 4096u);
  EXPECT_EQ(vuk::mapHeaderBase(false, 512), 4096u);
}

}  // namespace

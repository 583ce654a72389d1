// Reads and writes through a subfile's block lists: scattered blocks,
// scrambled containers, ranges at and past the end of a subfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "image_builder.h"
#include "img/block_io.h"
#include "img/reader.h"
#include "test_support.h"

namespace {

using vuktest::BuiltImage;
using vuktest::ImageBuilder;

// The constructor opens the source before asking for its size, and both come before readHeader.
// Its checks are EXPECTs, so a failed open is recorded but the test body still runs.
struct Opened {
  vuk::ImgFile file;
  vuk::FileSource source;
  explicit Opened(const std::string& path) : file(path) {
    EXPECT_EQ(vuktest::messageOf(source.open(path)), "");
    EXPECT_EQ(vuktest::messageOf(source.size(file.fileSize)), "");
    EXPECT_TRUE(vuk::readHeader(file, source, vuk::LoadSettings{}, vuktest::stdoutSink()));
  }
  // Directory entries are counted in steps of 512 bytes from fatStart: an entry 1024 bytes after
  // it is slot 2. readFromSubfile takes this slot to pick the subfile.
  uint32_t slotOf(uint32_t entryOffset) const { return (entryOffset - file.directory.fatStart) / 512; }
};

// Two subfiles; the first one's four blocks are stored in reverse order.
BuiltImage scatteredImage() {
  // A is 1948 bytes long, so it fills three blocks and 412 bytes of the fourth.
  BuiltImage image = ImageBuilder(512).addPattern("A", "TRE", 4 * 512 - 100).addPattern("B", "RGN", 700, 9).build();
  uint32_t entry = image.subfileEntryOffsets[0];
  std::vector<uint16_t> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(image.u16(entry + 0x20 + 2 * i));
  // Blocks are copied from the untouched bytes into a second buffer. Within one buffer, block 0
  // would overwrite block 3 before block 3 had been moved.
  std::vector<uint8_t> moved(image.bytes);
  for (int i = 0; i < 4; ++i) {
    // Block 0 changes places with 3, and 1 with 2. The entry's list is rewritten to match, so the
    // subfile's own byte order stays the same.
    uint16_t target = blocks[3 - i];
    std::copy_n(image.bytes.begin() + blocks[i] * 512, 512, moved.begin() + target * 512);
    image.setU16(entry + 0x20 + 2 * i, target);
  }
  // setU16 changed the list in image.bytes, while moved still holds the entry from before the
  // loop. Without this copy the old list would point at the rearranged data.
  std::copy_n(image.bytes.begin() + entry, 512, moved.begin() + entry);
  image.bytes = moved;
  return image;
}

// The parameter is the key that image bytes are XORed with; 0x00 leaves them plain.
class BlockIo : public testing::TestWithParam<uint8_t> {};

TEST_P(BlockIo, ReadsScatteredBlocksInSubfileOrder) {
  BuiltImage image = scatteredImage();
  image.scramble(GetParam());
  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("a.img"), image.bytes);
  Opened opened(dir.file("a.img"));
  const uint32_t size = 4 * 512 - 100;
  std::vector<uint8_t> data(size);
  ASSERT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source,
                                                    opened.slotOf(image.subfileEntryOffsets[0]), 0, data.data(), size)),
            "");
  EXPECT_EQ(data, vuktest::patternBytes(size));

  // A piece across a block boundary.
  std::vector<uint8_t> piece(300);
  // 112 bytes come from block 0 and 188 from block 1, so the read has to look up the second
  // block's place in the list.
  ASSERT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 0, 400, piece.data(), 300)), "");
  auto expected = vuktest::patternBytes(size);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected.begin() + 400));
}

TEST_P(BlockIo, ReadsEndingAtTheSizeSucceedAndOneBytePastFails) {
  BuiltImage image = ImageBuilder(512).addPattern("A", "TRE", 1000).build();
  image.scramble(GetParam());
  vuktest::TempDir dir;
  std::string path = dir.file("a.img");
  vuktest::writeFile(path, image.bytes);
  Opened opened(path);
  uint8_t buffer[1001];
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 0, 990, buffer, 10)), "");
  EXPECT_EQ(buffer[9], vuktest::patternBytes(1000)[999]);
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 0, 1000, buffer, 0)), "");
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 0, 990, buffer, 11)),
            "Read structure error, file " + path + ".\n");
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 0, 0, buffer, 1001)),
            "Read structure error, file " + path + ".\n");
  // A slot beyond the directory.
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 7, 0, buffer, 1)),
            "Read structure error, file " + path + ".\n");
}

TEST_P(BlockIo, WritesThroughBlockListsWithScrambledPadding) {
  const uint8_t key = GetParam();
  BuiltImage image = scatteredImage();
  image.scramble(key);
  vuktest::TempDir dir;
  std::string path = dir.file("a.img");
  vuktest::writeFile(path, image.bytes);
  auto written = image.bytes;
  {
    Opened opened(path);
    std::vector<uint8_t> data(600, 0xab);
    std::vector<vuk::BytePatch> patches;
    // The patches are only collected here. Their bytes are plain, so the test XORs them with the
    // key as it applies them to its copy of the image.
    ASSERT_EQ(vuktest::messageOf(vuk::subfilePatches(opened.file, 0, 100, std::span(data).first(600), true, patches)), "");
    for (const vuk::BytePatch& patch : patches)
      for (size_t i = 0; i < patch.bytes.size(); ++i) written[patch.position + i] = patch.bytes[i] ^ key;
  }
  // Subfile bytes 100..699 lie in subfile blocks 0 and 1, stored at the
  // places the first entry lists; the rest of block 1 is padded.
  uint32_t entry = image.subfileEntryOffsets[0];
  // The image in memory is scrambled too, so a block number read from it carries the key in both
  // bytes: for 0x5a it is XORed with 0x5a5a.
  auto storedBlock = [&](int i) { return (image.u16(entry + 0x20 + 2 * i) ^ (key | key << 8)) * 512u; };
  for (uint32_t i = 100; i < 512; ++i) EXPECT_EQ(written[storedBlock(0) + i] ^ key, 0xab);
  for (uint32_t i = 0; i < 188; ++i) EXPECT_EQ(written[storedBlock(1) + i] ^ key, 0xab);
  // Padding is zero before scrambling, and 0 ^ key is the key itself.
  for (uint32_t i = 188; i < 512; ++i) EXPECT_EQ(written[storedBlock(1) + i], key) << i;
  auto pattern = vuktest::patternBytes(4 * 512 - 100);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(written[storedBlock(0) + i] ^ key, pattern[i]);
}

INSTANTIATE_TEST_SUITE_P(PlainAndScrambled, BlockIo, testing::Values(0x00, 0x5a));

TEST(BlockIoShortList, ReadPastTheListedBlocksFailsCleanly) {
  // The entry declares 2000 bytes but lists only two blocks.
  BuiltImage image = ImageBuilder(512).addPattern("A", "TRE", 2000).build();
  uint32_t entry = image.subfileEntryOffsets[0];
  // 2000 bytes take four blocks. Overwriting the third and fourth block numbers with 0xffff leaves
  // only 1024 bytes within reach.
  image.setU16(entry + 0x20 + 4, 0xffff);
  image.setU16(entry + 0x20 + 6, 0xffff);
  vuktest::TempDir dir;
  std::string path = dir.file("a.img");
  vuktest::writeFile(path, image.bytes);
  Opened opened(path);
  uint8_t buffer[100];
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 0, 900, buffer, 100)), "");
  // Bytes 1000 to 1099 are inside the declared size but cross 1024, where the listed blocks end.
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(opened.file, opened.source, 0, 1000, buffer, 100)),
            "Read structure error, file " + path + ".\n");
}

}  // namespace

// Resizing a subfile inside the directory, in memory: what its entries, the
// block numbers and the file's block count become; and the patch applier
// letting a file grow without holes.
#include <gtest/gtest.h>

#include <cstring>

#include "image_builder.h"
#include "io/byte_patches.h"
#include "io/file_handle.h"
#include "modify/resize.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;

// Reads the block list of one directory entry: 16-bit numbers, low byte first, from 0x20 to the
// end of the entry at 0x200. A subfile with more than 240 blocks goes on in the next entry, which
// is not followed here.
std::vector<uint16_t> blocksOf(const vuk::ImgFile& file, uint32_t slot) {
  std::vector<uint16_t> blocks;
  const uint8_t* entry = file.entry(slot);
  for (uint32_t i = 0; i < 240; ++i) {
    const uint16_t number = static_cast<uint16_t>(entry[0x20 + 2 * i] | entry[0x21 + 2 * i] << 8);
    // 0xffff marks an unused place, and the list ends at the first one.
    if (number == 0xffff) break;
    blocks.push_back(number);
  }
  return blocks;
}

// The text needs at least 11 characters: the name padded with spaces to 8, then the type. The
// terminating zero is not copied.
std::array<char, 11> nameType(const char* text) {
  std::array<char, 11> result{};
  std::memcpy(result.data(), text, 11);
  return result;
}

// Compares the 8 padded name characters and ignores the type. The result refers into
// file.subfiles, so a resize through it is visible in the file.
vuk::Subfile& subfileNamed(vuk::ImgFile& file, const char* name) {
  for (vuk::Subfile& subfile : file.subfiles)
    if (std::memcmp(subfile.name.data(), name, 8) == 0) return subfile;
  throw std::runtime_error("no subfile");
}

TEST(ModifyResize, GrowingWithinTheLastBlockChangesOnlyNameAndSize) {
  vuktest::LoadedImage image(vuktest::ImageBuilder().addPattern("A", "DAT", 700).addPattern("B", "DAT", 100).build().bytes);
  ASSERT_TRUE(image.loaded) << image.output;
  vuk::ImgFile& file = image.file;
  vuk::Subfile& a = subfileNamed(file, "A       ");
  const Bytes before = file.headerArea;
  vuk::ResizeOutcome outcome;
  ASSERT_TRUE(vuk::resizeSubfile(file, a, 1000, nameType("RENAMED DAT"), outcome));
  EXPECT_FALSE(outcome.padToBlockEnd);
  EXPECT_EQ(a.size, 1000u);
  EXPECT_EQ(std::string(a.name.data(), 8), "RENAMED ");
  Bytes expected = before;
  std::memcpy(&expected[a.dirOffset + 1], "RENAMED DAT", 11);
  vuktest::putU32(expected, a.dirOffset + 0x0c, 1000);
  EXPECT_EQ(vuktest::differences(file.headerArea, expected), "");
}

// An entry holds 240 block numbers, so 241 blocks need a second one.
TEST(ModifyResize, ShrinkingFromTwoEntriesToOneClearsTheSecond) {
  vuktest::LoadedImage image(vuktest::ImageBuilder().addPattern("A", "DAT", 241 * 512).build().bytes);
  ASSERT_TRUE(image.loaded) << image.output;
  vuk::ImgFile& file = image.file;
  vuk::Subfile& a = file.subfiles[0];
  // Looked up before the resize, while the second slot still belongs to the subfile.
  const uint32_t second = file.directory.fatSlots[a.firstSlot + 1].dirOffset;
  vuk::ResizeOutcome outcome;
  ASSERT_TRUE(vuk::resizeSubfile(file, a, 10 * 512, vuk::nameTypeOf(a), outcome));
  EXPECT_EQ(blocksOf(file, a.firstSlot).size(), 10u);
  // A cleared entry has 32 zero bytes in front, and its 240 block numbers are all 0xffff.
  EXPECT_EQ(Bytes(file.headerArea.begin() + second, file.headerArea.begin() + second + 32), Bytes(32, 0));
  EXPECT_EQ(Bytes(file.headerArea.begin() + second + 32, file.headerArea.begin() + second + 512), Bytes(480, 0xff));
}

TEST(ModifyResize, GrowthTakesFreeBlocksFirstThenGrowsTheFile) {
  // A (2 blocks), B (3 blocks), C (1 block); B shrinks to 1 block, then A
  // grows by 4 blocks: the 2 freed blocks of B, then two behind the end.
  vuktest::LoadedImage image(vuktest::ImageBuilder()
                                 .addPattern("A", "DAT", 1024)
                                 .addPattern("B", "DAT", 1500)
                                 .addPattern("C", "DAT", 100)
                                 .build()
                                 .bytes);
  ASSERT_TRUE(image.loaded) << image.output;
  vuk::ImgFile& file = image.file;
  vuk::Subfile& a = subfileNamed(file, "A       ");
  vuk::Subfile& b = subfileNamed(file, "B       ");
  // Both lists are taken before the first resize, because the blocks that B gives up can no longer
  // be read from its entry afterwards.
  const std::vector<uint16_t> blocksA = blocksOf(file, a.firstSlot);
  const std::vector<uint16_t> blocksB = blocksOf(file, b.firstSlot);
  const uint32_t fileBlocks = file.directory.fileBlocks;
  vuk::ResizeOutcome outcome;
  // 400 bytes need one block, so the second and third block of B become free. The block count of
  // the file does not shrink with it.
  ASSERT_TRUE(vuk::resizeSubfile(file, b, 400, vuk::nameTypeOf(b), outcome));
  EXPECT_FALSE(outcome.padToBlockEnd);
  ASSERT_TRUE(vuk::resizeSubfile(file, a, 6 * 512, vuk::nameTypeOf(a), outcome));
  // Set because the file itself grew; growth inside an existing block and shrinking leave it
  // false.
  EXPECT_TRUE(outcome.padToBlockEnd);
  const std::vector<uint16_t> expected{blocksA[0],
                                       blocksA[1],
                                       blocksB[1],
                                       blocksB[2],
                                       static_cast<uint16_t>(fileBlocks),
                                       static_cast<uint16_t>(fileBlocks + 1)};
  // Blocks are numbered from 0, so the first one behind the end has the old block count as its
  // number. The order matters as well: the blocks A already had stay in front, since they hold its
  // data.
  EXPECT_EQ(blocksOf(file, a.firstSlot), expected);
  EXPECT_EQ(file.directory.fileBlocks, fileBlocks + 2);
  EXPECT_EQ(file.fileSize, (fileBlocks + 2) * 512ull);
  // The count in the header has to follow the one in memory; it is stored low byte first at 0x63.
  EXPECT_EQ(file.headerArea[0x63] | file.headerArea[0x64] << 8, static_cast<int>(fileBlocks + 2));
}

TEST(ModifyResize, RefusedGrowthChangesNothing) {
  // A needs a second entry, but the entry behind its first is B's.
  vuktest::LoadedImage image(
      vuktest::ImageBuilder().addPattern("A", "DAT", 240 * 512).addPattern("B", "DAT", 100).build().bytes);
  ASSERT_TRUE(image.loaded) << image.output;
  vuk::ImgFile& file = image.file;
  const Bytes header = file.headerArea;
  const uint64_t size = file.fileSize;
  vuk::ResizeOutcome outcome;
  // One byte more than 240 full blocks needs a 241st block and with it a second entry. The refusal
  // must come before anything is touched, so header, file size and subfile size are all compared.
  EXPECT_FALSE(vuk::resizeSubfile(file, file.subfiles[0], 240 * 512 + 1, vuk::nameTypeOf(file.subfiles[0]), outcome));
  EXPECT_EQ(file.headerArea, header);
  EXPECT_EQ(file.fileSize, size);
  EXPECT_EQ(file.subfiles[0].size, 240u * 512);
}

// Gives each test an open file of 64 bytes, all zero except the checksum byte at 0x0f.
class PatchGrowth : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("f.bin");
    Bytes bytes(64, 0);
    bytes[0x0f] = 0x10;
    vuktest::writeFile(path_, bytes);
    ASSERT_EQ(vuktest::messageOf(file_.openForUpdate(path_)), "");
  }
  // Declared first and therefore destroyed last, after the file handle that is open inside the
  // directory.
  vuktest::TempDir dir_;
  std::string path_;
  vuk::FileHandle file_;
};

TEST_F(PatchGrowth, FileGrowsWhenThePatchesCoverTheNewBytes) {
  // The first patch covers bytes 60 to 65 and the second 66 and 67, so together they reach the new
  // size of 68 without a gap.
  const std::vector<vuk::BytePatch> patches{{60, {1, 2, 3, 4, 5, 6}}, {66, {7, 8}}};
  vuk::PatchOutcome outcome;
  ASSERT_EQ(vuktest::messageOf(vuk::applyBytePatches(file_, 0x5a, patches, vuk::ChecksumRule::keep, 68, &outcome)), "");
  // The handle is closed before the file is read back by its path.
  file_.close();
  const Bytes after = vuktest::readFile(path_);
  ASSERT_EQ(after.size(), 68u);
  // Patches hold plain values; they are stored XORed with the 0x5a passed to the applier.
  EXPECT_EQ(after[66], 7 ^ 0x5a);
  EXPECT_EQ(after[67], 8 ^ 0x5a);
  EXPECT_EQ(outcome.bytesWritten, 9u);  // eight patched bytes and the checksum byte
  // The 64 zero bytes and 0x10 added up to 0x10; the file still does.
  EXPECT_EQ(vuktest::byteSum(after), 0x10);
}

TEST_F(PatchGrowth, HoleOrPatchBeyondTheNewSizeIsRefused) {
  const std::vector<std::vector<vuk::BytePatch>> refused{
      {{66, {7, 8}}},                 // bytes 64 and 65 would be a hole
      {{62, {1, 2, 3, 4, 5, 6, 7}}},  // reaches beyond 68
      {{60, {1, 2, 3, 4, 5}}},        // leaves 65 to 67 uncovered
  };
  // The cases share one open file, so each refusal must leave it usable for the next.
  for (const auto& patches : refused) {
    EXPECT_EQ(vuktest::messageOf(vuk::applyBytePatches(file_, 0, patches, vuk::ChecksumRule::keep, 68)),
              "Write structure error, file " + path_ + ".\n");
  }
  file_.close();
  // The size is still the old one, so no refused patch has made the file longer.
  EXPECT_EQ(vuktest::readFile(path_).size(), 64u);
}

}  // namespace

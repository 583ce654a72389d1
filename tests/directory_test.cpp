// The directory reader: live subfiles from untidy directories (later copies,
// scattered and unused entries, wrapped part numbers), the defect bits and
// the messages of broken block lists, and the subfiles of the real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "img/block_io.h"
#include "img/img_file.h"
#include "img/load.h"
#include "io/messages.h"
#include "image_builder.h"
#include "test_support.h"

namespace {

using vuktest::BuiltImage;
using vuktest::ImageBuilder;
using vuktest::patternBytes;

// Size of one directory entry and so the step from one slot to the next. The block list starts at
// 0x20 and holds 240 two-byte numbers: 32 + 480 = 512.
constexpr uint32_t entrySize = 512;

using Loaded = vuktest::LoadedImage;

// Gives 11 characters per subfile, the name padded with blanks to 8 and then the type. The order
// is that of file.subfiles, so one comparison checks both names and order.
std::vector<std::string> nameTypes(const vuk::ImgFile& file) {
  std::vector<std::string> result;
  for (const auto& s : file.subfiles) result.push_back(s.nameType());
  return result;
}

// Slots are counted in the sorted directory, not as the entries stand in the file. Continuation
// entries take slots too: a subfile with two entries at slot 0 puts the next one at slot 2.
std::vector<uint32_t> firstSlots(const vuk::ImgFile& file) {
  std::vector<uint32_t> result;
  for (const auto& s : file.subfiles) result.push_back(s.firstSlot);
  return result;
}

// These are the usable sizes, which a broken block list can cut; the size the directory claims is
// kept apart in declaredSize.
std::vector<uint32_t> sizes(const vuk::ImgFile& file) {
  std::vector<uint32_t> result;
  for (const auto& s : file.subfiles) result.push_back(s.size);
  return result;
}

// Reads a subfile through its block lists, the file reopened for it.
std::vector<uint8_t> readSubfile(vuk::ImgFile& file, uint32_t firstSlot, uint32_t offset, uint32_t length) {
  std::vector<uint8_t> bytes(length);
  vuk::FileSource source;
  // A failure is recorded here but does not stop the caller, which then compares whatever the
  // buffer holds.
  EXPECT_EQ(vuktest::messageOf(source.open(file.path)), "");
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(file, source, firstSlot, offset, bytes.data(), length)), "");
  return bytes;
}

// The range must lie inside bytes; nothing here checks it.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, uint32_t from, uint32_t length) {
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + length);
}

// Entry k of subfile i of a built image.
uint32_t entryOf(const BuiltImage& image, size_t subfile, uint32_t k = 0) {
  // This holds for the image as built, where a continuation entry stands directly behind its
  // first. After arrangeEntries the same offset may hold another entry, so work out the offsets
  // you need before the move.
  return image.subfileEntryOffsets.at(subfile) + k * entrySize;
}

// Block number i of the entry at offset.
uint32_t blockPlace(uint32_t entry, uint32_t i) { return entry + 0x20 + 2 * i; }

// Puts the given entries (taken from the image as built) into the directory
// slots from the first one behind the header-area entry, in that order.
void arrangeEntries(BuiltImage& image, const std::vector<uint32_t>& order) {
  // The copy is needed because slots are overwritten while others are still to be read: with the
  // order A1, B, A0 the first write would destroy A0 before its turn.
  const std::vector<uint8_t> original = image.bytes;
  uint32_t slot = image.firstEntryOffset + entrySize;
  for (uint32_t from : order) {
    std::memcpy(&image.bytes[slot], &original[from], entrySize);
    slot += entrySize;
  }
}

// ---------------------------------------------------------------------------
// Later copies win.

TEST(DirectoryReader, LaterDuplicateFirstEntryWinsWithItsOwnBlocks) {
  // Two copies of DUPLICAT.RGN, each with a continuation entry, around another subfile.
  BuiltImage image = ImageBuilder()
                         .addPattern("DUPLICAT", "RGN", 130000, 1)
                         .addPattern("OTHER", "NET", 700, 3)
                         .addPattern("DUPLICAT", "RGN", 125000, 9)
                         .build();
  Loaded loaded(image.bytes);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  EXPECT_EQ(loaded.output, "");
  vuk::ImgFile& file = loaded.file;

  // 130000 bytes take 254 blocks and 125000 take 245, both more than the 240 of one entry, so each
  // copy has two entries and the directory five. Sorted, the later copy holds slots 0 and 1, OTHER
  // slot 2 and the older copy slots 3 and 4.
  EXPECT_EQ(nameTypes(file), (std::vector<std::string>{"DUPLICATRGN", "OTHER   NET"}));
  EXPECT_EQ(sizes(file), (std::vector<uint32_t>{125000, 700}));
  EXPECT_EQ(firstSlots(file), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(file.subfiles[0].dirOffset, entryOf(image, 2));
  EXPECT_EQ(file.fatDefects, 0u);

  // firstParts keeps the directory order of the live first entries.
  ASSERT_EQ(file.directory.firstParts.size(), 2u);
  // OTHER stands before the later copy in the directory but behind it in the sorted list, hence
  // sorted slot 2 and subfile index 1 for the first item here.
  EXPECT_EQ(file.directory.firstParts[0].dirOffset, entryOf(image, 1));
  EXPECT_EQ(file.directory.firstParts[0].sortedSlot, 2u);
  EXPECT_EQ(file.directory.firstParts[0].subfile, 1);
  EXPECT_EQ(file.directory.firstParts[1].dirOffset, entryOf(image, 2));
  EXPECT_EQ(file.directory.firstParts[1].sortedSlot, 0u);
  EXPECT_EQ(file.directory.firstParts[1].subfile, 0);

  // The earlier copy and its continuation entry are superseded and sorted last.
  ASSERT_EQ(file.directory.fatSlots.size(), 5u);
  EXPECT_EQ(file.directory.fatSlots[1].dirOffset, entryOf(image, 2, 1));
  EXPECT_EQ(file.directory.fatSlots[3].dirOffset, entryOf(image, 0, 0));
  // A superseded entry keeps a slot, so the count stays at five, but it is marked with -2 and
  // belongs to no subfile.
  EXPECT_EQ(file.directory.fatSlots[3].firstPartIndex, -2);
  EXPECT_EQ(file.directory.fatSlots[4].dirOffset, entryOf(image, 0, 1));
  EXPECT_EQ(file.directory.fatSlots[4].firstPartIndex, -2);

  // Seed 9 is that of the later copy, so a block taken from the older one, made with seed 1, would
  // show here. The read also passes from the first entry to the continuation entry at byte 240 *
  // 512 = 122880.
  EXPECT_EQ(readSubfile(file, 0, 0, 125000), patternBytes(125000, 9));
}

TEST(DirectoryReader, LaterCopyOfAContinuationEntryWins) {
  // ALPHA.RGN has 254 blocks (two entries); a second copy of its part 1 at the
  // end of the directory lists BRAVO's 14 blocks instead of its own.
  BuiltImage image = ImageBuilder()
                         .addPattern("ALPHA", "RGN", 130000, 1)
                         .addPattern("BRAVO", "NET", 7000, 2)
                         .addPattern("CHARLIE", "NOD", 600, 3)
                         .spareEntries(1)
                         .build();
  // The spare entry stands directly behind CHARLIE's only entry, which makes the copy the last one
  // in the directory.
  const uint32_t copy = entryOf(image, 2) + entrySize;
  // Copying the whole entry keeps ALPHA's name and part number 1, so it competes with the original
  // continuation entry. Only the block numbers are changed afterwards.
  std::memcpy(&image.bytes[copy], &image.bytes[entryOf(image, 0, 1)], entrySize);
  for (uint32_t i = 0; i < 14; ++i) image.setU16(blockPlace(copy, i), image.u16(blockPlace(entryOf(image, 1), i)));

  Loaded loaded(image.bytes);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  EXPECT_EQ(loaded.output, "");
  vuk::ImgFile& file = loaded.file;
  EXPECT_EQ(nameTypes(file), (std::vector<std::string>{"ALPHA   RGN", "BRAVO   NET", "CHARLIE NOD"}));
  EXPECT_EQ(firstSlots(file), (std::vector<uint32_t>{0, 2, 3}));
  // The copy takes slot 1, right behind ALPHA's first entry, and the entry it replaces moves to
  // slot 4, behind CHARLIE at slot 3.
  EXPECT_EQ(file.directory.fatSlots[1].dirOffset, copy);
  EXPECT_EQ(file.directory.fatSlots[4].dirOffset, entryOf(image, 0, 1));
  EXPECT_EQ(file.directory.fatSlots[4].firstPartIndex, -2);
  // The first entry covers 240 blocks, so this offset is the first byte reached through the
  // continuation entry. ALPHA has 130000 - 122880 = 7120 bytes left there, enough for the 7000
  // that must now be BRAVO's.
  EXPECT_EQ(readSubfile(file, 0, 240 * 512, 7000), patternBytes(7000, 2));
}

// ---------------------------------------------------------------------------
// Scattered and unused entries are sorted behind their first entry.

struct ArrangementCase {
  std::string name;
  // Entries by letter: A0, A1 (ALPHA.RGN), B (BRAVO.NET), C (CHARLIE.NOD), U (unused).
  std::vector<std::string> order;
  std::vector<uint32_t> expectedFirstSlots;  // of ALPHA, BRAVO, CHARLIE
};

class DirectoryArrangement : public testing::TestWithParam<ArrangementCase> {};

// Each case gets the same image and changes only the order of its entries. The data blocks stay
// where they are, so names, sizes and contents must come out alike and only the first slots may
// differ.
TEST_P(DirectoryArrangement, SubfilesComeOutWhole) {
  const ArrangementCase& c = GetParam();
  BuiltImage image = ImageBuilder()
                         .addPattern("ALPHA", "RGN", 130000, 1)
                         .addPattern("BRAVO", "NET", 1000, 2)
                         .addPattern("CHARLIE", "NOD", 600, 3)
                         .spareEntries(1)
                         .build();
  const uint32_t unused = entryOf(image, 2) + entrySize;
  std::vector<uint32_t> order;
  for (const std::string& e : c.order) {
    if (e == "A0") order.push_back(entryOf(image, 0, 0));
    if (e == "A1") order.push_back(entryOf(image, 0, 1));
    if (e == "B") order.push_back(entryOf(image, 1));
    if (e == "C") order.push_back(entryOf(image, 2));
    if (e == "U") order.push_back(unused);
  }
  // A mistyped letter adds nothing to the order. Stopping here keeps such a case from running with
  // an old entry left in one of the slots.
  ASSERT_EQ(order.size(), 5u);
  arrangeEntries(image, order);

  Loaded loaded(image.bytes);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  EXPECT_EQ(loaded.output, "");
  vuk::ImgFile& file = loaded.file;
  EXPECT_EQ(nameTypes(file), (std::vector<std::string>{"ALPHA   RGN", "BRAVO   NET", "CHARLIE NOD"}));
  EXPECT_EQ(sizes(file), (std::vector<uint32_t>{130000, 1000, 600}));
  EXPECT_EQ(firstSlots(file), c.expectedFirstSlots);
  // An untidy order alone is no defect, so neither a message nor a defect bit is expected.
  for (const auto& s : file.subfiles) EXPECT_EQ(s.fatDefects, 0) << s.nameType();
  // The full length needs both ALPHA entries, so a continuation entry sorted to the wrong place
  // would give wrong bytes from 122880 on.
  EXPECT_EQ(readSubfile(file, c.expectedFirstSlots[0], 0, 130000), patternBytes(130000, 1));
  EXPECT_EQ(readSubfile(file, c.expectedFirstSlots[1], 0, 1000), patternBytes(1000, 2));
  EXPECT_EQ(readSubfile(file, c.expectedFirstSlots[2], 0, 600), patternBytes(600, 3));
}

// NamesInReverseOrder sorts to A0, A1, U, B, C, which gives the first slots 0, 3 and 4.
// UnusedBehindAnotherRun sorts to A0, A1, B, U, C, because U sits behind B, and gives 0, 2 and 4.
INSTANTIATE_TEST_SUITE_P(
    DirectoryReader, DirectoryArrangement,
    testing::Values(
        ArrangementCase{"Tidy", {"A0", "A1", "B", "C", "U"}, {0, 2, 3}},
        ArrangementCase{"ContinuationAfterAnotherSubfile", {"A0", "B", "A1", "C", "U"}, {0, 2, 3}},
        ArrangementCase{"ContinuationLast", {"A0", "B", "C", "U", "A1"}, {0, 2, 3}},
        ArrangementCase{"ContinuationBeforeItsFirstEntry", {"A1", "B", "A0", "C", "U"}, {0, 2, 3}},
        // The unused entry behind A1 belongs to ALPHA's run and follows A1.
        ArrangementCase{"NamesInReverseOrder", {"C", "B", "A0", "A1", "U"}, {0, 3, 4}},
        // The unused entry belongs to the run it sits in and follows its used entries.
        ArrangementCase{"UnusedInsideARun", {"A0", "U", "A1", "B", "C"}, {0, 3, 4}},
        ArrangementCase{"UnusedBehindAnotherRun", {"A0", "B", "U", "A1", "C"}, {0, 2, 4}}),
    [](const testing::TestParamInfo<ArrangementCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Small directories are used as they stand.

struct SmallDirectoryCase {
  std::string name;
  std::vector<std::pair<std::string, uint32_t>> subfiles;  // name (type NET) and size
  std::vector<std::string> expectedNames;
  std::vector<uint32_t> expectedSizes;
  std::vector<uint32_t> expectedFirstSlots;
};

class SmallDirectory : public testing::TestWithParam<SmallDirectoryCase> {};

TEST_P(SmallDirectory, OrderAndSubfiles) {
  const SmallDirectoryCase& c = GetParam();
  ImageBuilder builder;
  uint8_t seed = 1;
  for (const auto& [name, size] : c.subfiles) builder.addPattern(name, "NET", size, seed++);
  Loaded loaded(builder.build().bytes);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  EXPECT_EQ(loaded.output, "");
  // The sizes used here fit in one entry each, so the slot count equals the number of subfiles put
  // in. A replaced copy and a subfile of size 0 count as well.
  EXPECT_EQ(loaded.file.directory.slotCount(), c.subfiles.size());
  EXPECT_EQ(nameTypes(loaded.file), c.expectedNames);
  EXPECT_EQ(sizes(loaded.file), c.expectedSizes);
  EXPECT_EQ(firstSlots(loaded.file), c.expectedFirstSlots);
}

// One or two entries keep their directory order, so BRAVO stays before ALPHA, and of two copies
// the later one wins in place at slot 1. Three entries are sorted. The subfile of size 0 still
// takes slot 1, which leaves 0 and 2 as first slots.
INSTANTIATE_TEST_SUITE_P(
    DirectoryReader, SmallDirectory,
    testing::Values(
        SmallDirectoryCase{"OneEntry", {{"BRAVO", 700}}, {"BRAVO   NET"}, {700}, {0}},
        SmallDirectoryCase{"TwoEntriesKeepDirectoryOrder",
                           {{"BRAVO", 700}, {"ALPHA", 900}},
                           {"BRAVO   NET", "ALPHA   NET"},
                           {700, 900},
                           {0, 1}},
        SmallDirectoryCase{"TwoCopiesLaterWins", {{"ALPHA", 700}, {"ALPHA", 900}}, {"ALPHA   NET"}, {900}, {1}},
        SmallDirectoryCase{"ThreeEntriesAreSorted",
                           {{"CHARLIE", 500}, {"BRAVO", 700}, {"ALPHA", 900}},
                           {"ALPHA   NET", "BRAVO   NET", "CHARLIE NET"},
                           {900, 700, 500},
                           {0, 1, 2}},
        SmallDirectoryCase{"SizeZeroGivesNoSubfile",
                           {{"ALPHA", 900}, {"BRAVO", 0}, {"CHARLIE", 500}},
                           {"ALPHA   NET", "CHARLIE NET"},
                           {900, 500},
                           {0, 2}}),
    [](const testing::TestParamInfo<SmallDirectoryCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Defect bits: the subfile stays, marked, with its size cut; one warning.

// ALPHA.RGN: 5000 bytes in blocks 5 to 14; BRAVO.NET: 700 bytes in blocks 15
// and 16 (the header area takes blocks 0 to 4; fileBlocks is 17).
struct DefectCase {
  std::string name;
  size_t target;  // subfile index: 0 ALPHA, 1 BRAVO
  std::function<void(BuiltImage&)> patch;
  // As the cases use them: 0x01 the directory has too few entries, 0x02 the next entry belongs to
  // another subfile, 0x04 a block number at or past the end of the file, 0x08 a block in the
  // header area, 0x10 the list covers less than the declared size.
  uint8_t expectedBits;
  uint32_t expectedSize;
  uint32_t expectedDeclaredSize;
};

class DirectoryDefects : public testing::TestWithParam<DefectCase> {};

TEST_P(DirectoryDefects, MarkedAndWarned) {
  const DefectCase& c = GetParam();
  BuiltImage image = ImageBuilder().addPattern("ALPHA", "RGN", 5000, 1).addPattern("BRAVO", "NET", 700, 2).build();
  // The block numbers in the cases rest on this layout: 5 header blocks, 10 blocks for 5000 bytes
  // and 2 for 700 make 17. With another layout, 17 would no longer be the first number past the
  // end, nor 4 the last header block.
  ASSERT_EQ(image.headerLength, 5 * 512u);
  ASSERT_EQ(image.bytes.size(), 17 * 512u);
  c.patch(image);
  Loaded loaded(image.bytes);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  const vuk::ImgFile& file = loaded.file;
  const std::string names[] = {"ALPHA   RGN", "BRAVO   NET"};
  // The whole output is compared, so a subfile with two defect bits must still give a single line.
  EXPECT_EQ(loaded.output, "Wrong FAT for subfile " + names[c.target] + ", file " + file.path + ".\n");
  EXPECT_EQ(loaded.warnings, 1u);
  ASSERT_EQ(file.subfiles.size(), 2u);
  const vuk::Subfile& hit = file.subfiles[c.target];
  // The index works because there are just two subfiles, and a directory of two entries keeps
  // their order.
  const vuk::Subfile& other = file.subfiles[1 - c.target];
  EXPECT_EQ(hit.fatDefects, c.expectedBits);
  // The other subfile has no defects, so the bits of the file must equal those of the damaged one.
  EXPECT_EQ(file.fatDefects, c.expectedBits);
  EXPECT_EQ(hit.size, c.expectedSize);
  EXPECT_EQ(hit.declaredSize, c.expectedDeclaredSize);
  EXPECT_EQ(other.fatDefects, 0);
}

// Overwrites one number in ALPHA's block list and leaves the size field alone, so the declared
// size stays 5000. The values are captured by copy because the patch runs after this function has
// returned.
DefectCase blockCase(std::string name, uint32_t place, uint16_t number, uint8_t bits, uint32_t size) {
  return {std::move(name), 0,
          [place, number](BuiltImage& image) { image.setU16(blockPlace(entryOf(image, 0), place), number); }, bits,
          size, 5000};
}

// Changes only the size field; the block list stays as built. The expected size is therefore what
// the listed blocks hold, 10 * 512 = 5120 for ALPHA and 2 * 512 = 1024 for BRAVO.
DefectCase sizeCase(std::string name, size_t target, uint32_t declared, uint8_t bits, uint32_t size) {
  return {std::move(name), target,
          [target, declared](BuiltImage& image) { image.setU32(entryOf(image, target) + 0x0c, declared); }, bits,
          size, declared};
}

// A number past the end at place 3 ends the usable list, leaving 3 * 512 = 1536 bytes, while a
// block in the header area is only marked and the size stays 5000. A size of 240 * 512 + 1 needs
// 241 blocks, one more than an entry lists. Adding 511 to 0xffffffff to round up would wrap in 32
// bits, yet this case expects the same result as the smaller size.
INSTANTIATE_TEST_SUITE_P(
    DirectoryReader, DirectoryDefects,
    testing::Values(
        blockCase("BlockListEndsEarly", 8, 0xffff, 0x10, 8 * 512),
        blockCase("BlockAtFileBlocks", 3, 17, 0x04 | 0x10, 3 * 512),
        blockCase("BlockNumberFFFE", 3, 0xfffe, 0x04 | 0x10, 3 * 512),
        blockCase("BlockInHeaderArea", 0, 4, 0x08, 5000),
        // Needs two entries: behind ALPHA stands BRAVO's first entry, behind BRAVO nothing.
        sizeCase("ContinuationIsAnotherSubfile", 0, 240 * 512 + 1, 0x02 | 0x10, 10 * 512),
        sizeCase("MoreEntriesThanTheDirectoryHas", 1, 240 * 512 + 1, 0x01 | 0x10, 2 * 512),
        sizeCase("SizeNearFourGigabytes", 1, 0xffffffffu, 0x01 | 0x10, 2 * 512)),
    [](const testing::TestParamInfo<DefectCase>& info) { return info.param.name; });

TEST(DirectoryReader, ShortBlockListEndsReadsAtTheLastListedBlock) {
  BuiltImage image = ImageBuilder().addPattern("ALPHA", "RGN", 5000, 1).addPattern("BRAVO", "NET", 700, 2).build();
  image.setU16(blockPlace(entryOf(image, 0), 8), 0xffff);
  Loaded loaded(image.bytes);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  vuk::ImgFile& file = loaded.file;
  ASSERT_EQ(file.subfiles[0].size, 4096u);

  // 4000 + 96 = 4096, so this read ends exactly at the last usable byte and must succeed.
  EXPECT_EQ(readSubfile(file, 0, 4000, 96), slice(patternBytes(5000, 1), 4000, 96));

  std::vector<uint8_t> buffer(100);
  vuk::FileSource source;
  ASSERT_EQ(vuktest::messageOf(source.open(file.path)), "");
  // 4090 + 100 = 4190 passes the cut size of 4096, although the declared 5000 bytes would cover
  // it. The read must report an error rather than deliver part of the range.
  EXPECT_EQ(vuktest::messageOf(vuk::readFromSubfile(file, source, 0, 4090, buffer.data(), 100)),
            "Read structure error, file " + file.path + ".\n");
}

// The warning form, end to end: the file loads and the run goes on.
TEST(DirectoryReader, WarningEndToEnd) {
  BuiltImage image = ImageBuilder().addPattern("ALPHABET", "RGN", 5000, 1).build();
  // 5000 bytes take ten blocks at places 0 to 9, so only the last one is missing here.
  image.setU16(blockPlace(entryOf(image, 0), 9), 0xffff);
  vuktest::TempDir dir;
  const std::string path = dir.file("short.img");
  vuktest::writeFile(path, image.bytes);
  vuktest::RunResult run = vuktest::runVuk({path});
  // No command is given, so the "Nothing to do" line is the sign that the run got past loading.
  EXPECT_EQ(run.output, vuktest::banner() + "Wrong FAT for subfile ALPHABETRGN, file " + path +
                            ".\nNothing to do, use command -j, -s, -S, -g, -G, -w.\n");
  EXPECT_EQ(run.exitCode, 0);
}

// ---------------------------------------------------------------------------
// Fatal directories, end to end: the message and exit code 2.

struct FatalCase {
  std::string name;
  std::function<void(BuiltImage&)> patch;
  std::string subfile;  // as printed
};

class FatalDirectory : public testing::TestWithParam<FatalCase> {};

// Each case is loaded twice: by the program, for the printed text and the exit code, and then
// directly, to see at which stage loading stopped.
TEST_P(FatalDirectory, RefusedWithWrongFat) {
  const FatalCase& c = GetParam();
  // ALPHABET.RGN has two entries; a blank-named subfile follows.
  BuiltImage image =
      ImageBuilder().addPattern("ALPHABET", "RGN", 130000, 1).addPattern("", "   ", 600, 2).build();
  // The 130000 bytes matter to the patches: they give ALPHABET 254 blocks and so a second entry
  // whose part number can be broken.
  c.patch(image);
  vuktest::TempDir dir;
  const std::string path = dir.file("broken.img");
  vuktest::writeFile(path, image.bytes);
  vuktest::RunResult run = vuktest::runVuk({path});
  // Nothing may follow the message, unlike in the warning case, where the run goes on to its
  // "Nothing to do" line.
  EXPECT_EQ(run.output, vuktest::banner() + "Wrong FAT for subfile " + c.subfile + ", file " + path + ".\n");
  EXPECT_EQ(run.exitCode, 2);

  Loaded loaded(path);
  EXPECT_FALSE(loaded.loaded);
  EXPECT_EQ(loaded.file.loadStatus, vuk::stageDirectory);
}

// Sets the part byte of ALPHABET's second entry, which should be 1. The value 0 repeats the first
// part, while 2 and 255 skip ahead.
FatalCase partCase(std::string name, uint8_t part) {
  return {std::move(name), [part](BuiltImage& image) { image.bytes[entryOf(image, 0, 1) + 0x11] = part; },
          "ALPHABETRGN"};
}

// In the last case block 0 lies in the header area. A named subfile with such a block only gets
// bit 0x08 and a warning, but a blank name makes it fatal. The name is printed as 8 + 3 blanks.
INSTANTIATE_TEST_SUITE_P(
    DirectoryReader, FatalDirectory,
    testing::Values(partCase("PartTwoWhereOneIsExpected", 2), partCase("PartZeroWhereOneIsExpected", 0),
                    partCase("Part255WhereOneIsExpected", 255),
                    FatalCase{"BlankNamedSubfileInHeaderArea",
                              [](BuiltImage& image) { image.setU16(blockPlace(entryOf(image, 1), 0), 0); },
                              std::string(11, ' ')}),
    [](const testing::TestParamInfo<FatalCase>& info) { return info.param.name; });

TEST(DirectoryReader, BlankNamedSubfileWithOtherDefectsIsOnlyWarned) {
  BuiltImage image = ImageBuilder().addPattern("ALPHA", "RGN", 600, 1).addPattern("", "   ", 600, 2).build();
  // 600 bytes need two blocks, so ending the list after the first leaves 512 bytes and sets bit
  // 0x10. A blank name alone does not make a defect fatal.
  image.setU16(blockPlace(entryOf(image, 1), 1), 0xffff);
  Loaded loaded(image.bytes);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  EXPECT_EQ(loaded.output, "Wrong FAT for subfile            , file " + loaded.file.path + ".\n");
  // Two slots: directory order.
  EXPECT_EQ(nameTypes(loaded.file), (std::vector<std::string>{"ALPHA   RGN", "           "}));
  EXPECT_EQ(loaded.file.subfiles[1].fatDefects, 0x10);
  EXPECT_EQ(loaded.file.subfiles[1].size, 512u);
}

// ---------------------------------------------------------------------------
// More than 256 entries: the part numbers wrap in their byte.

// BIGFILE.RGN of 61441 blocks (257 entries, the last with one block), then
// SMALLER.NET of 700 bytes. Only the header area is written; the file is
// sparse. Marks at the start of BIGFILE's entries 255 and 256.
struct WrappedImage {
  std::string path;
  uint32_t headerBlocks = 0;
  // 256 entries of 240 blocks list 61440 blocks; the last 100 bytes need one more block and with
  // it entry number 256, counted from 0.
  uint32_t bigSize = 61440 * 512 + 100;
};

// A small built image supplies the header layout, whose entries are then rewritten by hand. The
// patch receives the offset of BIGFILE's first entry and must keep to the header area, because
// everything behind it is cut off before the file is written.
WrappedImage writeWrappedImage(const vuktest::TempDir& dir, const std::function<void(BuiltImage&, uint32_t)>& patch) {
  const uint32_t bigEntries = 257;
  // Two entries in use and 256 spare ones make 258 slots, just enough for BIGFILE's 257 and the
  // one of SMALLER.
  BuiltImage image = ImageBuilder().addPattern("BIGFILE", "RGN", 1).addPattern("SMALLER", "NET", 1).spareEntries(bigEntries - 1).build();
  WrappedImage wrapped;
  wrapped.path = dir.file("wrapped.img");
  wrapped.headerBlocks = image.headerLength / 512;
  const uint32_t first = entryOf(image, 0);
  const uint32_t bigBlocks = 61441;
  // SMALLER's data follows BIGFILE's last block. The highest number used is smallBlock + 1, which
  // has to stay below 0xffff, the end mark of a block list.
  const uint32_t smallBlock = wrapped.headerBlocks + bigBlocks;
  // Saved before the loop, because SMALLER's slot becomes BIGFILE's second entry and is
  // overwritten there.
  const std::vector<uint8_t> smallEntry(image.bytes.begin() + entryOf(image, 1),
                                        image.bytes.begin() + entryOf(image, 1) + entrySize);
  for (uint32_t k = 0; k < bigEntries; ++k) {
    const uint32_t e = first + k * entrySize;
    // Zeroing leaves the size field at 0, as a continuation entry needs; the first entry gets its
    // size after the loop.
    std::memset(&image.bytes[e], 0, entrySize);
    image.bytes[e] = 1;
    std::memcpy(&image.bytes[e + 1], "BIGFILE RGN", 11);
    // The cast keeps the low byte, so entry 255 carries 255 and entry 256 carries 0, the same as
    // the first entry.
    image.bytes[e + 0x11] = static_cast<uint8_t>(k);
    // 480 bytes of 0xff are 240 end marks. The last entry replaces just one of them, since only
    // block 61440 is left for it.
    std::memset(&image.bytes[e + 0x20], 0xff, 480);
    for (uint32_t i = 0; i < 240 && k * 240 + i < bigBlocks; ++i)
      image.setU16(blockPlace(e, i), static_cast<uint16_t>(wrapped.headerBlocks + k * 240 + i));
  }
  image.setU32(first + 0x0c, wrapped.bigSize);
  const uint32_t small = first + bigEntries * entrySize;
  std::memcpy(&image.bytes[small], smallEntry.data(), entrySize);
  image.setU32(small + 0x0c, 700);
  image.setU16(blockPlace(small, 0), static_cast<uint16_t>(smallBlock));
  image.setU16(blockPlace(small, 1), static_cast<uint16_t>(smallBlock + 1));
  // Must come after all entries are in place and before they are written to disk.
  patch(image, first);

  // Drops the builder's own data blocks, which the rewritten block lists no longer match.
  image.bytes.resize(image.headerLength);
  vuktest::writeFile(wrapped.path, image.bytes);
  // Extends the file to cover SMALLER's two blocks. Without this, block numbers behind the header
  // would lie past the end of the file.
  std::filesystem::resize_file(wrapped.path, uint64_t{smallBlock + 2} * 512);
  // Opening for both reading and writing keeps the existing content; output mode alone would empty
  // the file and lose the header just written.
  std::fstream out(wrapped.path, std::ios::in | std::ios::out | std::ios::binary);
  auto put = [&out](uint64_t position, const std::vector<uint8_t>& bytes) {
    out.seekp(static_cast<std::streamoff>(position));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // Block 255 * 240 = 61200 of BIGFILE is the first one listed in entry 255. The marks let a test
  // tell whether entries 255 and 256 are used in the right order.
  put(uint64_t{wrapped.headerBlocks + 255 * 240} * 512, {'E', 'N', 'T', 'R', 'Y', '2', '5', '5'});
  put(uint64_t{wrapped.headerBlocks + 256 * 240} * 512, {'E', 'N', 'T', 'R', 'Y', '2', '5', '6'});
  put(uint64_t{smallBlock} * 512, patternBytes(700, 5));
  return wrapped;
}

TEST(DirectoryReader, MoreThan256EntriesWithWrappedPartNumbersLoad) {
  // In part order; with the last two entries swapped in the directory; with
  // the first entry behind all its continuation entries.
  for (int arrangement : {0, 1, 2}) {
    SCOPED_TRACE(arrangement);
    vuktest::TempDir dir;
    WrappedImage wrapped = writeWrappedImage(dir, [arrangement](BuiltImage& image, uint32_t first) {
      auto at = [&](uint32_t k) { return image.bytes.begin() + first + k * entrySize; };
      // Swaps the 512 bytes of entry 255 with those of entry 256, so part 0 stands before part
      // 255.
      if (arrangement == 1) std::swap_ranges(at(255), at(256), at(256));
      // Moves entries 1 to 256 down by one slot and puts the first entry behind them.
      if (arrangement == 2) std::rotate(at(0), at(1), at(257));
    });
    Loaded loaded(wrapped.path);
    ASSERT_TRUE(loaded.loaded) << loaded.output;
    EXPECT_EQ(loaded.output, "");
    vuk::ImgFile& file = loaded.file;
    EXPECT_EQ(nameTypes(file), (std::vector<std::string>{"BIGFILE RGN", "SMALLER NET"}));
    EXPECT_EQ(sizes(file), (std::vector<uint32_t>{wrapped.bigSize, 700}));
    // BIGFILE fills slots 0 to 256 in each arrangement, so SMALLER starts at 257.
    EXPECT_EQ(firstSlots(file), (std::vector<uint32_t>{0, 257}));
    EXPECT_EQ(file.fatDefects, 0u);
    // Slots must be in part order again, whatever the order in the file. Entries 0 and 256 both
    // carry part 0 and differ in the size field, which is non-zero only in the first, so this
    // check alone cannot tell them apart; the marks read below do.
    for (uint32_t k = 0; k < 257; ++k) ASSERT_EQ(file.entry(k)[0x11], static_cast<uint8_t>(k)) << k;

    const std::string mark255 = "ENTRY255", mark256 = "ENTRY256";
    EXPECT_EQ(readSubfile(file, 0, 255 * 240 * 512, 8), std::vector<uint8_t>(mark255.begin(), mark255.end()));
    EXPECT_EQ(readSubfile(file, 0, 256 * 240 * 512, 8), std::vector<uint8_t>(mark256.begin(), mark256.end()));
    EXPECT_EQ(readSubfile(file, 257, 0, 700), patternBytes(700, 5));
  }
}

TEST(DirectoryReader, WrappedPartNumberOutOfPlaceIsFatal) {
  vuktest::TempDir dir;
  // Entry 256 should carry 256 mod 256 = 0. The wrap allows only that value there, so 1 counts as
  // out of place.
  WrappedImage wrapped =
      writeWrappedImage(dir, [](BuiltImage& image, uint32_t first) { image.bytes[first + 256 * entrySize + 0x11] = 1; });
  Loaded loaded(wrapped.path);
  EXPECT_FALSE(loaded.loaded);
  EXPECT_EQ(loaded.output, "Wrong FAT for subfile BIGFILE RGN, file " + wrapped.path + ".\n");
}

// ---------------------------------------------------------------------------
// The real files: subfiles in sorted order with the names, sizes and
// directory offsets their README gives.

struct FixtureSubfile {
  std::string nameType;
  uint32_t size;
  uint32_t dirOffset;
};

struct FixtureCase {
  std::string file;
  // Continuation entries count too, so this can be larger than the number of subfiles.
  uint32_t slotCount;
  std::vector<FixtureSubfile> subfiles;  // sorted: by name, then directory order
  std::vector<uint32_t> firstSlots;
};

class RealDirectory : public testing::TestWithParam<FixtureCase> {};

TEST_P(RealDirectory, SubfilesAsDocumented) {
  const FixtureCase& c = GetParam();
  Loaded loaded(vuktest::dataPath(c.file));
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  EXPECT_EQ(loaded.output, "");
  vuk::ImgFile& file = loaded.file;
  EXPECT_EQ(file.directory.slotCount(), c.slotCount);
  EXPECT_EQ(file.fatDefects, 0u);
  ASSERT_EQ(file.subfiles.size(), c.subfiles.size());
  EXPECT_EQ(firstSlots(file), c.firstSlots);
  for (size_t i = 0; i < c.subfiles.size(); ++i) {
    const vuk::Subfile& s = file.subfiles[i];
    SCOPED_TRACE(c.subfiles[i].nameType);
    EXPECT_EQ(s.nameType(), c.subfiles[i].nameType);
    EXPECT_EQ(s.size, c.subfiles[i].size);
    // Equal to the usable size because none of these files has a block list that cuts it.
    EXPECT_EQ(s.declaredSize, c.subfiles[i].size);
    EXPECT_EQ(s.dirOffset, c.subfiles[i].dirOffset);
    EXPECT_EQ(s.fatDefects, 0);
    EXPECT_EQ(s.kind, vuk::kindFromType(s.type.data()));
    // Every subfile but the MPS begins with its signature.
    const std::string type(s.type.data(), 3);
    if (type != "MPS") {
      // The signature follows the two bytes of the header length. Ten bytes are "GARMIN " with its
      // blank plus the three letters of the type.
      const std::vector<uint8_t> head = readSubfile(file, s.firstSlot, 2, 10);
      EXPECT_EQ(std::string(head.begin(), head.end()), "GARMIN " + type);
    }
  }
  // firstParts: the subfiles in the directory order of their first entries.
  ASSERT_EQ(file.directory.firstParts.size(), c.subfiles.size());
  for (size_t i = 0; i < file.directory.firstParts.size(); ++i) {
    const vuk::FirstPart& part = file.directory.firstParts[i];
    if (i > 0) {
      // Strictly rising offsets show both the directory order and that no entry is listed twice.
      EXPECT_LT(file.directory.firstParts[i - 1].dirOffset, part.dirOffset);
    }
    // Has to stop the test, since a negative index would become a huge one in the casts below.
    ASSERT_GE(part.subfile, 0);
    EXPECT_EQ(file.subfiles[static_cast<size_t>(part.subfile)].dirOffset, part.dirOffset);
    EXPECT_EQ(file.subfiles[static_cast<size_t>(part.subfile)].firstSlot, part.sortedSlot);
  }
}

// Two of the cases share this list, so both files must give the same directory. MAKEGMAPMPS has
// the lowest offset, 0x600, yet sorts last, and the SRT at 0x1C00 sorts first. Subfiles of one
// name keep their directory order, which is why RGN comes before LBL.
std::vector<FixtureSubfile> gmapsupp2Subfiles() {
  return {{"00004321SRT", 912, 0x1C00},  {"43210001RGN", 1617, 0x800},  {"43210001TRE", 750, 0xA00},
          {"43210001LBL", 1110, 0xC00},  {"43210001NET", 587, 0xE00},   {"43210001NOD", 4096, 0x1000},
          {"43210002RGN", 1616, 0x1200}, {"43210002TRE", 743, 0x1400},  {"43210002LBL", 1112, 0x1600},
          {"43210002NET", 587, 0x1800},  {"43210002NOD", 4096, 0x1A00}, {"MAKEGMAPMPS", 170, 0x600}};
}

INSTANTIATE_TEST_SUITE_P(
    DirectoryReader, RealDirectory,
    testing::Values(
        FixtureCase{"map1252.img",
                    5,
                    {{"43210001RGN", 1617, 0x600},
                     {"43210001TRE", 750, 0x800},
                     {"43210001LBL", 1110, 0xA00},
                     {"43210001NET", 587, 0xC00},
                     {"43210001NOD", 4096, 0xE00}},
                    {0, 1, 2, 3, 4}},
        FixtureCase{"map1252b.img",
                    5,
                    {{"43210002RGN", 1616, 0x600},
                     {"43210002TRE", 743, 0x800},
                     {"43210002LBL", 1112, 0xA00},
                     {"43210002NET", 587, 0xC00},
                     {"43210002NOD", 4096, 0xE00}},
                    {0, 1, 2, 3, 4}},
        FixtureCase{"gmapsupp2.img", 12, gmapsupp2Subfiles(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        FixtureCase{"gmapsupp2-xor5a.img", 12, gmapsupp2Subfiles(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        FixtureCase{"index/fixidx_mdr.img", 2, {{"00FIXIDXMDR", 3267, 0x600}, {"00FIXIDXSRT", 912, 0x800}}, {0, 1}},
        FixtureCase{"fixidx.img",
                    3,
                    {{"43210000RGN", 173, 0x600}, {"43210000TRE", 659, 0x800}, {"43210000LBL", 512, 0xA00}},
                    {0, 1, 2}},
        FixtureCase{"gmapsupp-typ.img",
                    8,
                    {{"00004321SRT", 912, 0x1400},
                     {"43210001RGN", 1617, 0x800},
                     {"43210001TRE", 750, 0xA00},
                     {"43210001LBL", 1110, 0xC00},
                     {"43210001NET", 587, 0xE00},
                     {"43210001NOD", 4096, 0x1000},
                     {"FIXSTYLETYP", 595, 0x1200},
                     {"MAKEGMAPMPS", 104, 0x600}},
                    {0, 1, 2, 3, 4, 5, 6, 7}},
        FixtureCase{"mapdem.img",
                    6,
                    {{"43210007RGN", 1606, 0x600},
                     {"43210007TRE", 748, 0x800},
                     {"43210007LBL", 1108, 0xA00},
                     {"43210007NET", 587, 0xC00},
                     {"43210007NOD", 4096, 0xE00},
                     {"43210007DEM", 5919, 0x1000}},
                    {0, 1, 2, 3, 4, 5}},
        FixtureCase{"map6bit.img",
                    5,
                    {{"43210009RGN", 1621, 0x600},
                     {"43210009TRE", 748, 0x800},
                     {"43210009LBL", 903, 0xA00},
                     {"43210009NET", 587, 0xC00},
                     {"43210009NOD", 4096, 0xE00}},
                    {0, 1, 2, 3, 4}},
        // The DEM has a continuation entry (slot 6).
        FixtureCase{"mapbigdem.img",
                    7,
                    {{"43210010RGN", 1301, 0x600},
                     {"43210010TRE", 746, 0x800},
                     {"43210010LBL", 996, 0xA00},
                     {"43210010NET", 499, 0xC00},
                     {"43210010NOD", 3072, 0xE00},
                     {"43210010DEM", 126320, 0x1000}},
                    {0, 1, 2, 3, 4, 5}},
        FixtureCase{"mapblock2k.img",
                    6,
                    {{"43210011RGN", 1279, 0x600},
                     {"43210011TRE", 744, 0x800},
                     {"43210011LBL", 998, 0xA00},
                     {"43210011NET", 499, 0xC00},
                     {"43210011NOD", 3072, 0xE00},
                     {"43210011DEM", 3826, 0x1000}},
                    {0, 1, 2, 3, 4, 5}}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
      // Test names may hold only letters, digits and underscores, so other characters are dropped:
      // "index/fixidx_mdr.img" becomes "indexfixidxmdrimg". File names must still differ after
      // this, as test names have to be unique.
      std::string name;
      for (char ch : info.param.file)
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      return name;
    });

}  // namespace

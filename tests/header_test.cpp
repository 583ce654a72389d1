// The header sector: signatures, scramble byte, block size, finding the
// directory, the header length checks and the trimming of unused entries.
#include <gtest/gtest.h>

#include "image_builder.h"
#include "img/reader.h"
#include "test_support.h"

namespace {

using vuktest::BuiltImage;
using vuktest::ImageBuilder;
using vuktest::banner;
using vuktest::runVuk;

const std::string nothingToDo = "Nothing to do, use command -j, -s, -S, -g, -G, -w.\n";

// Loads only the header of the file, as the reader does first.
struct HeaderOnly {
  vuk::ImgFile file;
  bool loaded = false;
  std::string output;
  explicit HeaderOnly(const std::string& path, bool verbose = false) : file(path) {
    vuk::Messages sink;
    vuk::LoadSettings settings;
    settings.verbose = verbose;
    vuk::FileSource source;
    // The order matters: readHeader is handed a file whose fileSize is already set, and the &&
    // chain ends at the first step that reports a failure. So loaded is true only when opening,
    // sizing and reading all worked, and output then shows what was said on the way.
    loaded = !vuk::reportFailure(sink, source.open(path)) && !vuk::reportFailure(sink, source.size(file.fileSize)) &&
             vuk::readHeader(file, source, settings, sink);
    output = sink.text();
  }
};

// With 512-byte blocks the directory starts at 0x400 and has three entries, so the header takes
// 0x400 + 3 * 512 = 2560 bytes, or 5 blocks. The data adds 2 blocks for 700 bytes and 1 for 300,
// which makes 8 blocks or 4096 bytes. The tests below rely on these sizes.
BuiltImage twoSubfiles(uint32_t blockSize = 512) {
  return ImageBuilder(blockSize).addPattern("MAP1", "ABC", 700).addPattern("MAP1", "XYZ", 300).build();
}

TEST(Header, PlainAndScrambledContainersLoadAlike) {
  vuktest::TempDir dir;
  BuiltImage plain = twoSubfiles();
  BuiltImage scrambled = twoSubfiles();
  scrambled.scramble(0xa7);
  vuktest::writeFile(dir.file("plain.img"), plain.bytes);
  vuktest::writeFile(dir.file("scrambled.img"), scrambled.bytes);
  HeaderOnly a(dir.file("plain.img")), b(dir.file("scrambled.img"));
  ASSERT_TRUE(a.loaded);
  ASSERT_TRUE(b.loaded);
  EXPECT_EQ(a.file.xorMask, 0u);
  // The one-byte key fills all four bytes of the mask.
  EXPECT_EQ(b.file.xorMask, 0xa7a7a7a7u);
  // The header area is held unscrambled, so it does not depend on how the file was stored.
  EXPECT_EQ(a.file.headerArea, b.file.headerArea);
  EXPECT_EQ(a.file.directory.firstFatOffset, 0x400u);
  EXPECT_EQ(a.file.directory.fatStart, 0x600u);
  // The blank entry at 0x400 describes the header itself and is not counted: the slots run from
  // 0x600 to the header end at 0xa00.
  EXPECT_EQ(a.file.directory.slotCount(), 2u);
  EXPECT_EQ(a.file.blockSize, 512u);
  EXPECT_EQ(a.file.directory.headerBlocks, plain.headerLength / 512);
  EXPECT_EQ(a.file.directory.fileBlocks, plain.bytes.size() / 512);

  // The input is read before the missing command is noticed, so this hint with exit code 0 shows
  // that the whole program accepts the scrambled file.
  auto run = runVuk({dir.file("scrambled.img")});
  EXPECT_EQ(run.output, banner() + nothingToDo);
  EXPECT_EQ(run.exitCode, 0);
}

TEST(Header, FindsTheFirstEntryWhereverItSits) {
  // Byte 0x40 of 0, or naming a sector without the blank entry: the search
  // goes down from 0x1200 to 0x200.
  for (uint32_t at : {0x200u, 0xa00u, 0x1200u}) {
    for (uint8_t named : {uint8_t{0}, uint8_t{3}}) {
      // With the directory at 0x200 the image is only 2048 bytes long (0x600 of header and one
      // block), so the search also meets offsets past the end of the file.
      BuiltImage image = ImageBuilder(512).firstEntryAt(at).addPattern("A", "TRE", 100).build();
      // Replaces the true sector number that build() stored, at / 512, which is 1, 5 or 9 here.
      image.bytes[0x40] = named;
      vuktest::TempDir dir;
      vuktest::writeFile(dir.file("a.img"), image.bytes);
      HeaderOnly h(dir.file("a.img"));
      EXPECT_TRUE(h.loaded) << std::hex << at;
      EXPECT_EQ(h.file.directory.firstFatOffset, at);
    }
  }
}

TEST(Header, SkipsBlankEntriesAndTrimsUnusedTail) {
  // Spare zero entries behind the last used one: dropped when they cover more
  // than a block, kept otherwise.
  for (uint32_t spare : {1u, 4u}) {
    BuiltImage image = ImageBuilder(512).addPattern("A", "TRE", 100).spareEntries(spare).build();
    vuktest::TempDir dir;
    vuktest::writeFile(dir.file("a.img"), image.bytes);
    HeaderOnly h(dir.file("a.img"));
    ASSERT_TRUE(h.loaded);
    uint32_t keptEnd = image.subfileEntryOffsets[0] + 512;
    // The used entry ends at 0x800. One spare puts the header end at 0xa00, exactly one block
    // further, so nothing is dropped and 2 slots remain. Four spares put it at 0x1000, so the tail
    // is cut back to 0x800 and 1 slot remains.
    if (keptEnd + 512 < image.headerLength)
      EXPECT_EQ(h.file.fatEnd(), keptEnd) << spare;
    else
      EXPECT_EQ(h.file.fatEnd(), image.headerLength) << spare;
    EXPECT_EQ(h.file.directory.slotCount(), (h.file.fatEnd() - h.file.directory.fatStart) / 512);
  }
  // Blank-named entries behind the first one are skipped before fatStart.
  BuiltImage image = ImageBuilder(512).addPattern("A", "TRE", 100).addPattern("B", "TRE", 100).build();
  // Blanks the 8 name and 3 type characters but leaves the leading byte at 1, so the entry is
  // skipped because of its name. fatStart moves from 0x600 to 0x800.
  std::fill_n(image.bytes.begin() + image.subfileEntryOffsets[0] + 1, 11, ' ');
  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("a.img"), image.bytes);
  HeaderOnly h(dir.file("a.img"));
  ASSERT_TRUE(h.loaded);
  EXPECT_EQ(h.file.directory.fatStart, image.subfileEntryOffsets[1]);
}

TEST(Header, BlockSizeExponents) {
  BuiltImage image = twoSubfiles();
  // The largest exponent accepted: 512 << 11 is 1 MiB, while 12 is refused in the broken cases
  // below. One such block exceeds the whole 4096-byte file, which does not stop the header from
  // loading.
  image.bytes[0x62] = 11;
  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("big.img"), image.bytes);
  HeaderOnly h(dir.file("big.img"));
  EXPECT_TRUE(h.loaded);
  EXPECT_EQ(h.file.blockSize, 1u << 20);
}

struct Broken {
  const char* name;
  std::function<void(BuiltImage&)> damage;
  const char* message;  // with %s for the file name
};

TEST(Header, BrokenHeadersFailWithTheirMessage) {
  // Where a limit exists, the damage goes just past it: 2047 bytes of file, a header of 4097 bytes
  // in a 4096-byte file, or 1023 bytes of directory where two entries need 1024. The non-uniform
  // case changes two letters by different XOR values, so no single key restores them. Adding one
  // sector to 0xfffffe00 wraps to 0 in 32 bits.
  const Broken cases[] = {
      {"short file", [](BuiltImage& i) { i.bytes.resize(2047); }, "Wrong header (DSKIMG GARMIN), file %s.\n"},
      {"G without GARMIN", [](BuiltImage& i) { i.bytes[0x42] = 'X'; }, "Wrong header (DSKIMG GARMIN), file %s.\n"},
      {"scramble not uniform", [](BuiltImage& i) { i.bytes[0x41] ^= 1; i.bytes[0x42] ^= 2; },
       "Wrong header (DSKIMG GARMIN), file %s.\n"},
      {"no DSKIMG", [](BuiltImage& i) { i.bytes[0x10] = 'X'; }, "Wrong header (DSKIMG GARMIN), file %s.\n"},
      {"block size byte 12", [](BuiltImage& i) { i.bytes[0x62] = 12; }, "Wrong header (block size), file %s.\n"},
      {"first exponent 8", [](BuiltImage& i) { i.bytes[0x61] = 8; }, "Wrong header (block size), file %s.\n"},
      {"no first entry", [](BuiltImage& i) { i.bytes[0x401] = 'X'; }, "Wrong header (first FAT), file %s.\n"},
      {"header longer than file", [](BuiltImage& i) { i.setU32(0x40c, static_cast<uint32_t>(i.bytes.size()) + 1); },
       "Wrong header (fat size), file %s.\n"},
      {"header below two entries", [](BuiltImage& i) { i.setU32(0x40c, 0x400 + 1023); },
       "Wrong header (fat size), file %s.\n"},
      {"header length near 4 GB", [](BuiltImage& i) { i.setU32(0x40c, 0xfffffe00); }, "Wrong header (fat size), file %s.\n"},
  };
  for (const Broken& c : cases) {
    // A fresh image for each case keeps one damage from adding to the next.
    BuiltImage image = twoSubfiles();
    c.damage(image);
    vuktest::TempDir dir;
    std::string path = dir.file("broken.img");
    vuktest::writeFile(path, image.bytes);
    auto run = runVuk({path});
    char expected[512];
    // The message serves as the format string, so a new case needs exactly one %s and no other
    // conversion.
    std::snprintf(expected, sizeof expected, c.message, path.c_str());
    EXPECT_EQ(run.output, banner() + expected) << c.name;
    EXPECT_EQ(run.exitCode, 2) << c.name;
  }
}

TEST(Header, UnevenHeaderLengthIsNotedOnlyWhenVerbose) {
  BuiltImage image = ImageBuilder(4096).addPattern("A", "TRE", 100).build();
  // The header is one 4096-byte block, so the stored length becomes 3584, no multiple of the block
  // size. That is tolerated: the file loads with or without the note.
  image.setU32(0x40c, image.headerLength - 512);
  vuktest::TempDir dir;
  std::string path = dir.file("a.img");
  vuktest::writeFile(path, image.bytes);
  EXPECT_EQ(HeaderOnly(path, true).output, "Header length not even, file " + path + ".\n");
  EXPECT_EQ(HeaderOnly(path, false).output, "");
  EXPECT_TRUE(HeaderOnly(path).loaded);
}

TEST(Header, InputsThatCannotBeReadStopTheRun) {
  vuktest::TempDir dir;
  // Broken on purpose: if the run went on to this file, its block size message would appear in the
  // output compared below.
  BuiltImage broken = twoSubfiles();
  broken.bytes[0x62] = 12;
  vuktest::writeFile(dir.file("broken.img"), broken.bytes);
  // The first input cannot be opened: the run ends before the second is read.
  auto missing = runVuk({dir.file("missing.img"), dir.file("broken.img")});
  EXPECT_EQ(missing.output, banner() + "Open error, file " + dir.file("missing.img") + ".\n");
  EXPECT_EQ(missing.exitCode, 2);
  // A directory is no input file.
  auto folder = runVuk({dir.path()});
  EXPECT_EQ(folder.output, banner() + "Open error, file " + dir.path() + ".\n");
  EXPECT_EQ(folder.exitCode, 2);
}

}  // namespace

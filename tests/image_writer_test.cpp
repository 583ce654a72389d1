// The image writer on its own: header sector, directory entries handed out in
// block order, padding, the checksum byte, geometry. Every check reads the
// bytes of the finished file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>


#include "io/output_file.h"
#include "io/run_context.h"
#include "io/write_behind.h"
#include "image_builder.h"
#include "image_view.h"
#include "test_support.h"
#include "writer/image_writer.h"

namespace {

using vuktest::u16;
using vuktest::u32;


vuk::DirectoryName name11(const std::string& text) {
  vuk::DirectoryName name;
  name.fill(' ');
  std::copy(text.begin(), text.end(), name.begin());
  return name;
}

// The date every header of these tests carries.
constexpr vuk::RunTime testDate{2015, 6, 7, 8, 9, 10};

// A writer on a file in dir with 512-byte blocks, header base 1024 and a
// header area of seven blocks (room for six directory entries).
struct WriterOnFile {
  vuktest::TempDir dir;
  std::string path = dir.file("out.img");
  vuk::Messages messages;
  vuk::RunContext context{messages, testDate};
  vuk::OutputFile output{nullptr};
  std::unique_ptr<vuk::ImageWriter> writer;

  explicit WriterOnFile(uint32_t headerBlocks = 7, const vuk::HeaderSettings& header = {}, uint32_t blockSize = 512) {
    EXPECT_EQ(vuktest::messageOf(output.create(path, false)), "");
    vuk::MapLayout plan;
    plan.blockSize = blockSize;
    plan.headerBase = 1024;
    plan.headerBytes = headerBlocks * blockSize;
    EXPECT_EQ(vuktest::messageOf(vuk::ImageWriter::begin(plan, header, output, context, writer)), "");
    EXPECT_TRUE(writer != nullptr);
  }
  // The operations of a command: a failure is printed to messages.
  bool subfile(const std::string& name, const std::vector<uint8_t>& data) {
    return !vuk::reportFailure(messages, writer->append(data.data(), data.size())) &&
           !vuk::reportFailure(messages, writer->endSubfile(name11(name)));
  }
  // size zero bytes, handed over piece by piece.
  bool zeros(const std::string& name, uint64_t size) {
    return !vuk::reportFailure(messages, writer->appendFrom(size, [](uint8_t* buffer, uint64_t, uint32_t count) {
      std::fill_n(buffer, count, 0);
      return vuk::FileError();
    })) && !vuk::reportFailure(messages, writer->endSubfile(name11(name)));
  }
  std::vector<uint8_t> finish() {
    EXPECT_EQ(vuktest::messageOf(writer->finish()), "");
    EXPECT_EQ(vuktest::messageOf(output.commit()), "");
    EXPECT_EQ(messages.text(), "");
    return vuktest::readFile(path);
  }
};

uint32_t byteSum(const std::vector<uint8_t>& bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u); }

TEST(ImageWriter, HeaderDirectoryDataAndChecksum) {
  WriterOnFile w;
  ASSERT_TRUE(w.writer);
  const auto small = vuktest::patternBytes(1000, 3);
  const uint32_t bigSize = 241 * 512 - 100;  // 241 blocks: two entries
  const auto big = vuktest::patternBytes(bigSize, 5);
  ASSERT_TRUE(w.subfile("SMALL   TRE", small));
  ASSERT_TRUE(w.subfile("EMPTY   LBL", {}));  // no block, no entry
  ASSERT_TRUE(w.subfile("BIG     DEM", big));
  const auto bytes = w.finish();

  // 7 header blocks, 2 + 241 data blocks.
  ASSERT_EQ(bytes.size(), 250u * 512);
  EXPECT_EQ(byteSum(bytes) % 256, 0u);

  // Header sector.
  EXPECT_EQ(bytes[0x40], 2);
  EXPECT_EQ(std::string(bytes.begin() + 0x10, bytes.begin() + 0x16), "DSKIMG");
  EXPECT_EQ(std::string(bytes.begin() + 0x41, bytes.begin() + 0x47), "GARMIN");
  EXPECT_EQ(std::string(bytes.begin() + 0x49, bytes.begin() + 0x5d), std::string(20, ' '));
  EXPECT_EQ(std::string(bytes.begin() + 0x65, bytes.begin() + 0x83), std::string(30, ' '));
  EXPECT_EQ(bytes[0x61], 9);
  EXPECT_EQ(bytes[0x62], 0);
  EXPECT_EQ(bytes[0x08], 0);  // no -c
  EXPECT_EQ(bytes[0x09], 0);
  EXPECT_EQ(bytes[0x0e], 0);
  const vuk::RunTime& t = testDate;
  EXPECT_EQ(u16(bytes, 0x39), t.year);
  EXPECT_EQ(bytes[0x3b], t.month);
  EXPECT_EQ(bytes[0x3c], t.day);
  EXPECT_EQ(bytes[0x3d], t.hour);
  EXPECT_EQ(bytes[0x3e], t.minute);
  EXPECT_EQ(bytes[0x3f], t.second);
  EXPECT_EQ(bytes[0x0a], t.month);
  EXPECT_EQ(bytes[0x0b], static_cast<uint8_t>(t.year - 1900));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0x39, bytes.begin() + 0x40),
            (std::vector<uint8_t>{0xdf, 0x07, 6, 7, 8, 9, 10}));

  // Geometry of the 250 sectors written (the plan said 1): 16 heads, 8
  // sectors per track, 2 cylinders, 256 sectors in all.
  EXPECT_EQ(bytes[0x17], 2);
  EXPECT_EQ(u16(bytes, 0x18), 8);
  EXPECT_EQ(u16(bytes, 0x5f), 8);
  EXPECT_EQ(u16(bytes, 0x1a), 16);
  EXPECT_EQ(u16(bytes, 0x5d), 16);
  EXPECT_EQ(u16(bytes, 0x1c), 2);
  EXPECT_EQ(u16(bytes, 0x63), 256);
  EXPECT_EQ(bytes[0x1c0], 1);
  EXPECT_EQ(bytes[0x1c3], 15);
  EXPECT_EQ(bytes[0x1c4], 8);
  EXPECT_EQ(bytes[0x1c5], 1);
  EXPECT_EQ(u32(bytes, 0x1ca), 256u);
  EXPECT_EQ(bytes[0x1fe], 0x55);
  EXPECT_EQ(bytes[0x1ff], 0xaa);
  // Everything else between the sector and the directory is zero.
  for (size_t i = 0x200; i < 1024; ++i) ASSERT_EQ(bytes[i], 0) << i;

  // The header's own entry: blank name, size of the header area, mark 3,
  // blocks 0 to 6.
  const size_t e0 = 1024;
  EXPECT_EQ(bytes[e0], 1);
  EXPECT_EQ(std::string(bytes.begin() + e0 + 1, bytes.begin() + e0 + 12), std::string(11, ' '));
  EXPECT_EQ(u32(bytes, e0 + 0x0c), 7u * 512);
  EXPECT_EQ(bytes[e0 + 0x10], 3);
  EXPECT_EQ(bytes[e0 + 0x11], 0);
  for (uint32_t i = 0; i < 240; ++i) ASSERT_EQ(u16(bytes, e0 + 0x20 + 2 * i), i < 7 ? i : 0xffff) << i;

  // SMALL.TRE: blocks 7 and 8.
  const size_t e1 = e0 + 512;
  EXPECT_EQ(std::string(bytes.begin() + e1 + 1, bytes.begin() + e1 + 12), "SMALL   TRE");
  EXPECT_EQ(u32(bytes, e1 + 0x0c), 1000u);
  EXPECT_EQ(bytes[e1 + 0x10], 0);
  EXPECT_EQ(bytes[e1 + 0x11], 0);
  for (size_t i = 0x12; i < 0x20; ++i) ASSERT_EQ(bytes[e1 + i], 0);
  EXPECT_EQ(u16(bytes, e1 + 0x20), 7);
  EXPECT_EQ(u16(bytes, e1 + 0x22), 8);
  EXPECT_EQ(u16(bytes, e1 + 0x24), 0xffff);

  // BIG.DEM: 240 blocks from 9 in part 0, then part 1 with size 0 and one
  // block, 239 places of 0xffff.
  const size_t e2 = e1 + 512;
  EXPECT_EQ(std::string(bytes.begin() + e2 + 1, bytes.begin() + e2 + 12), "BIG     DEM");
  EXPECT_EQ(u32(bytes, e2 + 0x0c), bigSize);
  EXPECT_EQ(bytes[e2 + 0x11], 0);
  for (uint32_t i = 0; i < 240; ++i) ASSERT_EQ(u16(bytes, e2 + 0x20 + 2 * i), 9 + i);
  const size_t e3 = e2 + 512;
  EXPECT_EQ(bytes[e3], 1);
  EXPECT_EQ(std::string(bytes.begin() + e3 + 1, bytes.begin() + e3 + 12), "BIG     DEM");
  EXPECT_EQ(u32(bytes, e3 + 0x0c), 0u);
  EXPECT_EQ(bytes[e3 + 0x11], 1);
  EXPECT_EQ(u16(bytes, e3 + 0x20), 249);
  for (uint32_t i = 1; i < 240; ++i) ASSERT_EQ(u16(bytes, e3 + 0x20 + 2 * i), 0xffff);

  // Unused directory space behind the last entry is zero.
  for (size_t i = e3 + 512; i < 7 * 512; ++i) ASSERT_EQ(bytes[i], 0) << i;

  // The data, padded with zeros to the block boundary.
  EXPECT_TRUE(std::equal(small.begin(), small.end(), bytes.begin() + 7 * 512));
  for (size_t i = 7 * 512 + 1000; i < 9 * 512; ++i) ASSERT_EQ(bytes[i], 0);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), bytes.begin() + 9 * 512));
  for (size_t i = 9 * 512 + bigSize; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0);
}

// A directory larger than the writer keeps in memory goes out in pieces
// while the subfiles are written, in the background and directly: entries,
// the zeroed room behind them and the checksum come out as for a small one.
TEST(ImageWriter, DirectoryLargerThanItsWindow) {
  const uint32_t used = 3000;        // entries: more than the window holds
  const uint32_t headerBlocks = 6000;  // the room left over is larger than the window too
  static_assert(used * 512 > vuk::ImageWriter::directoryWindow);
  static_assert((headerBlocks - used) * 512 > vuk::ImageWriter::directoryWindow);
  const uint32_t headerEntries = (headerBlocks + 239) / 240;
  auto writes = vuk::WriteBehind::start(vuk::ThreadUse::two);
  ASSERT_TRUE(writes);
  for (vuk::WriteBehind* background : {static_cast<vuk::WriteBehind*>(nullptr), writes.get()}) {
    WriterOnFile w(headerBlocks);
    ASSERT_TRUE(w.writer);
    w.output.writeInBackground(background);
    for (uint32_t i = 0; i < used; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%08uDAT", i);
      ASSERT_TRUE(w.subfile(name, {static_cast<uint8_t>(i)}));
    }
    const auto bytes = w.finish();
    ASSERT_EQ(bytes.size(), (headerBlocks + used) * 512ull);
    EXPECT_EQ(byteSum(bytes) % 256, 0u);
    for (uint32_t part = 0; part < headerEntries; ++part) {
      const size_t at = 1024 + part * 512;
      ASSERT_EQ(std::string(bytes.begin() + at + 1, bytes.begin() + at + 12), std::string(11, ' ')) << part;
      ASSERT_EQ(bytes[at + 0x11], part);
    }
    for (uint32_t i = 0; i < used; ++i) {
      const size_t at = 1024 + (headerEntries + i) * 512;
      char name[16];
      std::snprintf(name, sizeof name, "%08uDAT", i);
      ASSERT_EQ(bytes[at], 1) << i;
      ASSERT_EQ(std::string(bytes.begin() + at + 1, bytes.begin() + at + 12), name);
      ASSERT_EQ(u32(bytes, at + 0x0c), 1u);
      ASSERT_EQ(u16(bytes, at + 0x20), headerBlocks + i);
      ASSERT_EQ(u16(bytes, at + 0x22), 0xffff);
      ASSERT_EQ(bytes[(headerBlocks + i) * 512ull], static_cast<uint8_t>(i));
    }
    EXPECT_TRUE(std::all_of(bytes.begin() + 1024 + (headerEntries + used) * 512, bytes.begin() + headerBlocks * 512,
                            [](uint8_t b) { return b == 0; }));
  }
}

TEST(ImageWriter, LargePiecesAndChecksumOfArbitraryBytes) {
  // More than the staging buffer in one piece, and bytes that sum to a
  // value far beyond 8 bits.
  // Pieces handed over by a reader land in the same order.
  WriterOnFile w(7, {}, 1024);
  ASSERT_TRUE(w.writer);
  const auto large = vuktest::patternBytes(vuk::ImageWriter::copyChunk + 4321, 0xff);
  ASSERT_TRUE(w.subfile("LARGE   RGN", {1, 2, 3}));
  ASSERT_TRUE(w.subfile("LARGE   DAT", large));
  std::vector<uint64_t> offsets;
  ASSERT_EQ(vuktest::messageOf(w.writer->appendFrom(large.size(),
                                                    [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
                                                      offsets.push_back(offset);
                                                      std::copy_n(large.begin() + static_cast<std::ptrdiff_t>(offset),
                                                                  count, buffer);
                                                      return vuk::FileError();
                                                    })),
            "");
  ASSERT_EQ(vuktest::messageOf(w.writer->endSubfile(name11("READ    DAT"))), "");
  // The first piece fills the staging buffer up, the second brings the rest.
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_GE(offsets[1], vuk::ImageWriter::minimumPiece);
  const auto bytes = w.finish();
  const uint32_t largeBlocks = (static_cast<uint32_t>(large.size()) + 1023) / 1024;
  ASSERT_EQ(bytes.size(), (7u + 1 + 2 * largeBlocks) * 1024);
  EXPECT_EQ(byteSum(bytes) % 256, 0u);
  EXPECT_EQ(bytes[0x62], 1);
  EXPECT_TRUE(std::equal(large.begin(), large.end(), bytes.begin() + 8 * 1024));
  EXPECT_TRUE(std::equal(large.begin(), large.end(), bytes.begin() + (8 + largeBlocks) * 1024));
  // With 256 KiB pieces: 530 blocks of 1024 bytes are 1060 sectors, 9
  // cylinders of 128 sectors, 1152 in all; 0x63 holds that shifted by the
  // block exponent 1.
  static_assert(vuk::ImageWriter::copyChunk == 256u << 10);
  EXPECT_EQ(u16(bytes, 0x1c), 9);
  EXPECT_EQ(u32(bytes, 0x1ca), 1152u);
  EXPECT_EQ(u16(bytes, 0x63), 576);
}

// Writes the same subfiles, several staging buffers' worth, through context
// into path: true when the file was finished and committed. A failure is
// printed to the context's sink, as a command prints it.
bool writeSample(const std::string& path, const vuk::RunContext& context) {
  auto failed = [&](const vuk::FileError& error) { return vuk::reportFailure(context.messages, error); };
  vuk::OutputFile output(nullptr);
  if (failed(output.create(path, true))) return false;
  vuk::MapLayout plan;
  plan.blockSize = 512;
  plan.headerBase = 1024;
  plan.headerBytes = 64 * 512;
  std::unique_ptr<vuk::ImageWriter> writer;
  if (failed(vuk::ImageWriter::begin(plan, {}, output, context, writer))) return false;
  const auto big = vuktest::patternBytes(5 * vuk::ImageWriter::copyChunk + 777, 0x3d);
  const auto small = vuktest::patternBytes(1000, 9);
  auto readBig = [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    std::copy_n(big.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer);
    return vuk::FileError();
  };
  if (failed(writer->append(small.data(), small.size())) || failed(writer->endSubfile(name11("SMALL   TRE"))) ||
      failed(writer->appendFrom(big.size(), readBig)) || failed(writer->endSubfile(name11("BIG     RGN"))) ||
      failed(writer->append(big.data(), big.size())) || failed(writer->endSubfile(name11("BIG     LBL"))))
    return false;
  // Compares with bytes that may still be on their way out.
  const auto* first = writer->written(name11("BIG     RGN"));
  bool same = false;
  if (first == nullptr || failed(writer->sameAsWritten(*first, big.size(), readBig, same)) || !same) return false;
  return !failed(writer->finish()) && !failed(output.commit());
}

TEST(ImageWriter, BackgroundWritesGiveTheSameFileAndReportAFailureOnce) {
  vuktest::TempDir dir;
  auto writes = vuk::WriteBehind::start(vuk::ThreadUse::two);
  ASSERT_TRUE(writes);
  vuk::Messages messages;
  const vuk::RunContext direct{messages, testDate};
  const vuk::RunContext background{messages, testDate, {}, writes.get()};
  ASSERT_TRUE(writeSample(dir.file("direct.img"), direct));
  ASSERT_TRUE(writeSample(dir.file("background.img"), background));
  EXPECT_EQ(messages.text(), "");
  const auto bytes = vuktest::readFile(dir.file("background.img"));
  EXPECT_EQ(bytes, vuktest::readFile(dir.file("direct.img")));
  EXPECT_EQ(byteSum(bytes) % 256, 0u);

  // The thread also writes a whole image as a task of its own, with a sink
  // of its own, while this one writes another.
  vuk::Messages taskMessages;
  const vuk::RunContext taskContext{taskMessages, testDate};
  bool taskOk = false;
  const vuk::WriteBehind::Task task = [&](bool) { taskOk = writeSample(dir.file("task.img"), taskContext); };
  const uint64_t ticket = writes->submit(task);
  ASSERT_TRUE(writeSample(dir.file("meanwhile.img"), direct));
  writes->waitFor(ticket);
  EXPECT_TRUE(writes->isDone(ticket));
  EXPECT_EQ(writes->pending(), 0u);
  EXPECT_TRUE(taskOk);
  EXPECT_EQ(taskMessages.text(), "");
  EXPECT_EQ(vuktest::readFile(dir.file("task.img")), bytes);
  EXPECT_EQ(vuktest::readFile(dir.file("meanwhile.img")), bytes);

  // A device that takes nothing: the failure of a write made in the
  // background fails the image, with one message.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(writeSample("/dev/full", background));
  EXPECT_EQ(messages.text(), "Write error, file /dev/full.\n");
}

TEST(ImageWriter, VersionFlagAndProductCodeOnlyWhereAsked) {
  auto code = [](const std::string& text) {
    std::array<char, 12> c;
    const std::string padded = text + std::string(12, ' ');
    std::copy_n(padded.begin(), 12, c.begin());
    return c;
  };
  struct Case {
    const char* what;
    vuk::HeaderSettings header;
    uint8_t major, minor, flag;
    std::vector<uint8_t> packed;  // bytes 0x30 to 0x38
  } cases[] = {
      {"nothing", {}, 0, 0, 0, std::vector<uint8_t>(9, 0)},
      {"version", {2, 5, std::nullopt, std::nullopt}, 2, 5, 0, std::vector<uint8_t>(9, 0)},
      {"flag", {std::nullopt, std::nullopt, 1, std::nullopt}, 0, 0, 1, std::vector<uint8_t>(9, 0)},
      // "IJKL" are the 9th to 12th characters: the first group, 41, 42, 43
      // and 44 in 6 bits each = 0xa6aaec.
      {"code IJKL", {std::nullopt, std::nullopt, std::nullopt, code("        IJKL")}, 0, 0, 0,
       {0xec, 0xaa, 0xa6, 0, 0, 0, 0, 0, 0}},
      // "ABCD" are the first four: the third group, 33, 34, 35, 36 = 0x8628e4.
      {"code ABCD", {std::nullopt, std::nullopt, std::nullopt, code("ABCD")}, 0, 0, 0,
       {0, 0, 0, 0, 0, 0, 0xe4, 0x28, 0x86}},
  };
  for (const auto& c : cases) {
    WriterOnFile w(7, c.header);
    ASSERT_TRUE(w.writer) << c.what;
    const auto bytes = w.finish();
    EXPECT_EQ(bytes[0x08], c.major) << c.what;
    EXPECT_EQ(bytes[0x09], c.minor) << c.what;
    EXPECT_EQ(bytes[0x0e], c.flag) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0x30, bytes.begin() + 0x39), c.packed) << c.what;
    EXPECT_EQ(byteSum(bytes) % 256, 0u);
  }
}

TEST(ImageWriter, DescriptionCutAndPadded) {
  WriterOnFile w;
  ASSERT_TRUE(w.writer);
  w.writer->setDescription("A mapset name that is longer than fifty characters in all");
  const auto bytes = w.finish();
  EXPECT_EQ(std::string(bytes.begin() + 0x49, bytes.begin() + 0x5d), "A mapset name that i");
  EXPECT_EQ(std::string(bytes.begin() + 0x65, bytes.begin() + 0x83), "s longer than fifty characters");
}

TEST(ImageWriter, RefusesEntriesBeyondTheDirectoryOrTheBlockLimitWithOneMessage) {
  struct Case {
    const char* what;
    uint32_t headerBlocks;
    std::vector<uint64_t> sizes;  // the last one is refused when message is set
    std::string message;          // %s: the output path
  } cases[] = {
      // Five blocks of header: the header entry and two more fit; 481 blocks
      // need three entries.
      {"three entries", 5, {481 * 512}, "Write structure error, file %s.\n"},
      {"two entries fit", 5, {480 * 512}, ""},
      {"directory full", 5, {480 * 512, 1}, "Write structure error, file %s.\n"},
      // 300 header blocks leave room for the entries of every block up to the
      // limit of 65528 blocks.
      {"one block beyond the limit", 300, {(vuk::maxImageBlocks - 299ull) * 512}, "Total file length too big.\n"},
  };
  for (const auto& c : cases) {
    WriterOnFile w(c.headerBlocks);
    ASSERT_TRUE(w.writer) << c.what;
    bool ok = true;
    for (size_t i = 0; ok && i < c.sizes.size(); ++i) ok = w.zeros("DATA    DEM", c.sizes[i]);
    std::string expected = c.message;
    if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, w.path);
    EXPECT_EQ(ok, c.message.empty()) << c.what;
    EXPECT_EQ(w.messages.text(), expected) << c.what;
  }
}

TEST(ImageWriter, FileOfExactlyTheBlockLimitIsWritten) {
  // Two subfiles, as no subfile may take more than 256 entries: 136 full
  // entries, then the rest in 136 entries.
  WriterOnFile w(300);
  ASSERT_TRUE(w.writer);
  ASSERT_TRUE(w.zeros("DATA    DEM", 136ull * 240 * 512));
  ASSERT_TRUE(w.zeros("DATB    DEM", (vuk::maxImageBlocks - 300ull - 136 * 240) * 512 - 100));
  const auto bytes = w.finish();
  ASSERT_EQ(bytes.size(), uint64_t{vuk::maxImageBlocks} * 512);
  EXPECT_EQ(byteSum(bytes) % 256, 0u);
  // The data entries list blocks 300 to 65527; the last entry ends the list
  // behind its last block.
  const uint32_t dataBlocks = vuk::maxImageBlocks - 300;
  const size_t last = 1024 + 2 * 512 + (dataBlocks - 1) / 240 * 512;
  EXPECT_EQ(u16(bytes, 1024 + 2 * 512 + 0x20), 300);
  EXPECT_EQ(u16(bytes, last + 0x20 + 2 * ((dataBlocks - 1) % 240)), vuk::maxImageBlocks - 1);
  EXPECT_EQ(u16(bytes, last + 0x20 + 2 * (dataBlocks % 240)), 0xffff);
}

TEST(ImageWriter, RefusesASubfileOfMoreThan256Entries) {
  // Part numbers have one byte: 256 entries are written, 257 refused.
  {
    WriterOnFile w(300);
    ASSERT_TRUE(w.writer);
    EXPECT_TRUE(w.zeros("FULL    DEM", 256ull * 240 * 512));
    EXPECT_EQ(w.messages.text(), "");
  }
  WriterOnFile w(300);
  ASSERT_TRUE(w.writer);
  EXPECT_FALSE(w.zeros("OVER    DEM", 256ull * 240 * 512 + 1));
  EXPECT_EQ(w.messages.text(), "Write structure error, file " + w.path + ".\n");
}

TEST(ImageWriter, RefusesAPlanThatCannotHoldItsHeader) {
  vuktest::TempDir dir;
  vuk::Messages messages;
  vuk::RunContext context{messages, testDate};
  vuk::OutputFile output(nullptr);
  ASSERT_EQ(vuktest::messageOf(output.create(dir.file("out.img"), false)), "");
  vuk::MapLayout plan;
  plan.blockSize = 512;
  plan.headerBase = 1024;
  plan.headerBytes = 1024;  // no room for the header's own entry
  std::unique_ptr<vuk::ImageWriter> writer;
  EXPECT_EQ(vuktest::messageOf(vuk::ImageWriter::begin(plan, {}, output, context, writer)),
            "Write structure error, file " + dir.file("out.img") + ".\n");
  EXPECT_EQ(writer, nullptr);
}

TEST(ImageWriter, GeometryBySizeClass) {
  struct Case {
    uint64_t bytes;
    uint32_t heads, sectors, cylinders, total;
  } cases[] = {
      {16ull * 1024 * 1024 - 1, 16, 8, 257, 257 * 128},
      {16ull * 1024 * 1024, 16, 32, 65, 65 * 512},
      {64ull * 1024 * 1024 - 512, 16, 32, 256, 256 * 512},
      {64ull * 1024 * 1024, 256, 32, 17, 17 * 8192},
  };
  for (const auto& c : cases) {
    vuk::DiskGeometry g = vuk::diskGeometry(c.bytes);
    EXPECT_EQ(g.heads, c.heads) << c.bytes;
    EXPECT_EQ(g.sectorsPerTrack, c.sectors) << c.bytes;
    EXPECT_EQ(g.cylinders, c.cylinders) << c.bytes;
    EXPECT_EQ(g.totalSectors, c.total) << c.bytes;
  }
}

}  // namespace

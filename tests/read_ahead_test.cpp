// The read-ahead window in front of a byte source: every read gives what the
// source itself gives (bytes, result and message), whether it falls inside
// the window, straddles its end, passes the end of the source or asks for a
// scrambled copy; and reads close together share one transfer. Loading a
// file whose bytes end early fails as it did with one read at a time.
#include "io/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image_builder.h"
#include "img/load.h"
#include "io/byte_source.h"
#include "test_support.h"

namespace {

using vuk::ByteRange;
using vuk::ReadAheadSource;

constexpr uint64_t window = ReadAheadSource::windowLimit;

std::vector<uint8_t> sourceBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Counts the transfers that reach the source behind the window.
class CountingSource : public vuk::ByteSource {
 public:
  explicit CountingSource(std::unique_ptr<vuk::ByteSource> source) : source_(std::move(source)) {}
  vuk::FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const override {
    ++transfers;
    return source_->readAt(buffer, position, length, key);
  }
  size_t readSome(void* buffer, uint64_t position, size_t length) const override {
    ++transfers;
    return source_->readSome(buffer, position, length);
  }
  vuk::FileError size(uint64_t& size) const override { return source_->size(size); }
  mutable int transfers = 0;

 private:
  std::unique_ptr<vuk::ByteSource> source_;
};

struct Read {
  uint64_t position;
  size_t length;
  uint8_t key;
};

// A file or memory source over the same bytes, read plain and through the
// window side by side.
class ReadAhead : public testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<vuk::ByteSource> open(const std::vector<uint8_t>& bytes) {
    if (!GetParam()) return std::make_unique<vuk::MemorySource>(bytes, path_);
    vuktest::writeFile(path_, bytes);
    auto file = std::make_unique<vuk::FileSource>();
    EXPECT_EQ(vuktest::messageOf(file->open(path_)), "");
    return file;
  }
  vuktest::TempDir dir_;
  std::string path_ = dir_.file("source.img");
};

TEST_P(ReadAhead, EveryReadGivesWhatTheSourceGives) {
  const uint64_t size = 2 * window + 5000;
  const std::vector<uint8_t> bytes = sourceBytes(size);
  auto plain = open(bytes);
  // Expected reads every 4 KiB: fills stretch to the whole window.
  std::vector<ByteRange> expected;
  for (uint64_t at = 0; at < size + 8192; at += 4096) expected.push_back({at, 600});
  ReadAheadSource ahead(open(bytes), expected);

  const Read reads[] = {
      {100, 50, 0},                       // fills the window
      {120, 30, 0x5a},                    // inside it, scrambled
      {100, 50, 0},                       // the same bytes plain again
      {window - 10, 20, 0},               // straddles the window's end
      {window + 4000, 100, 0x11},         // inside the new window
      {size - 700, 600, 0},               // the window would pass the end of the source
      {size - 100, 100, 0x5a},            // ends at the end
      {size - 100, 101, 0},               // one byte past the end
      {size, 1, 0},                       // starts at the end
      {size + 5000, 10, 0},               // starts behind it
      {size, 0, 0},                       // nothing at the end
      {10, window, 0x33},                 // too long for the window
      {size - window / 2, window / 2 + 1, 0},  // too long, and past the end
      {UINT64_MAX - 4, 8, 0},             // position and length overflow
      {uint64_t{1} << 62, 16, 0},         // far beyond any file
      {3 * 4096 + 10, 20, 0x7f},          // back to the beginning
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(testing::Message() << "read " << read.position << " +" << read.length);
    std::vector<uint8_t> fromPlain(read.length, 0xee);
    std::vector<uint8_t> fromWindow(read.length, 0xee);
    const std::string plainMessage =
        vuktest::messageOf(plain->readAt(fromPlain.data(), read.position, read.length, read.key));
    EXPECT_EQ(vuktest::messageOf(ahead.readAt(fromWindow.data(), read.position, read.length, read.key)), plainMessage);
    if (plainMessage.empty()) {
      EXPECT_EQ(fromWindow, fromPlain);
    }
  }
}

TEST_P(ReadAhead, ReadsCloseTogetherShareOneTransfer) {
  const std::vector<uint8_t> bytes = sourceBytes(3 * window);
  auto counting = std::make_unique<CountingSource>(open(bytes));
  CountingSource& source = *counting;
  // Three headers close together, one far off, one behind a gap too wide.
  const uint64_t far = 2 * window;
  const uint64_t wide = far + 1000 + ReadAheadSource::gapLimit + 1;
  ReadAheadSource ahead(std::move(counting),
                        {{5000, 512}, {0, 1000}, {6000, 700}, {far, 1000}, {wide, 100}});
  uint8_t buffer[700];
  auto read = [&](uint64_t position, size_t length) {
    EXPECT_EQ(vuktest::messageOf(ahead.readAt(buffer, position, length, 0)), "");
    EXPECT_TRUE(std::equal(buffer, buffer + length, bytes.begin() + static_cast<std::ptrdiff_t>(position)));
    return source.transfers;
  };
  EXPECT_EQ(read(0, 200), 1);
  EXPECT_EQ(read(5000, 512), 1);
  EXPECT_EQ(read(6000, 700), 1);
  EXPECT_EQ(read(300, 20), 1);
  EXPECT_EQ(read(far, 600), 2);
  EXPECT_EQ(read(far + 600, 400), 2);
  EXPECT_EQ(read(wide, 100), 3);
  // Past the last expected range and beyond the window: a read of its own.
  EXPECT_EQ(read(wide + 100, 50), 4);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, ReadAhead, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });

// A file cut short after its size was taken: the source still claims the
// whole size, but the bytes end at cut.
class ShrunkSource : public vuk::MemorySource {
 public:
  ShrunkSource(std::vector<uint8_t> bytes, size_t cut, const std::string& name)
      : MemorySource(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), name),
        claimed_(bytes.size()) {}
  vuk::FileError size(uint64_t& size) const override {
    size = claimed_;
    return {};
  }

 private:
  uint64_t claimed_;
};

struct ShrinkCase {
  const char* what;
  uint8_t key;
  bool cutInHeaderArea;  // else inside the first subfile's header
  uint32_t stage;
};

void PrintTo(const ShrinkCase& c, std::ostream* out) { *out << c.what; }

class ShrunkFile : public testing::TestWithParam<ShrinkCase> {};

// The directory and the subfile headers are read in pieces and ahead; bytes
// that are missing still fail the load with the source's message, at the
// stage that read them, and leave the header area as one read would.
TEST_P(ShrunkFile, MissingBytesFailWithTheReadMessage) {
  const ShrinkCase& c = GetParam();
  // 200 spare entries make the header area longer than one piece of it.
  vuktest::BuiltImage image =
      vuktest::ImageBuilder(512).addPattern("MAP1", "TRE", 700).addPattern("MAP1", "RGN", 900).spareEntries(200).build();
  image.scramble(c.key);
  const size_t cut = c.cutInHeaderArea ? image.headerLength - 1000 : image.headerLength + 100;
  vuk::Messages sink;
  vuk::ImgFile file("shrunk.img");
  EXPECT_FALSE(vuk::loadImgFile(file, std::make_unique<ShrunkSource>(image.bytes, cut, "shrunk.img"),
                                vuk::LoadSettings{}, sink));
  EXPECT_EQ(sink.text(), "Read error, file shrunk.img.\n");
  EXPECT_EQ(file.loadStatus, c.stage);
  if (c.cutInHeaderArea) {
    EXPECT_EQ(file.headerArea, std::vector<uint8_t>(image.headerLength, 0));
  }
}

// Memory that runs out while a stage reads fails that stage as a failed read
// does, with the one message for it.
class MemoryOutAt : public vuk::MemorySource {
 public:
  MemoryOutAt(std::vector<uint8_t> bytes, size_t at) : MemorySource(std::move(bytes), "out.img"), at_(at) {}
  vuk::FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const override {
    if (position + length > at_) throw std::bad_alloc();
    return MemorySource::readAt(buffer, position, length, key);
  }
  size_t readSome(void* buffer, uint64_t position, size_t length) const override {
    if (position + length > at_) throw std::bad_alloc();
    return MemorySource::readSome(buffer, position, length);
  }

 private:
  size_t at_;
};

TEST_P(ShrunkFile, MemoryThatRunsOutFailsTheStageThatReads) {
  const ShrinkCase& c = GetParam();
  vuktest::BuiltImage image = vuktest::ImageBuilder(512)
                                  .addPattern("MAP1", "TRE", 700)
                                  .addPattern("MAP1", "RGN", 900)
                                  .spareEntries(200)
                                  .build();
  image.scramble(c.key);
  const size_t at = c.cutInHeaderArea ? image.headerLength - 1000 : image.headerLength + 100;
  vuk::Messages sink;
  vuk::ImgFile file("out.img");
  EXPECT_FALSE(vuk::loadImgFile(file, std::make_unique<MemoryOutAt>(image.bytes, at), vuk::LoadSettings{}, sink));
  EXPECT_EQ(sink.text(), "Out of memeory.\n");
  EXPECT_EQ(file.loadStatus, c.stage);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShrunkFile,
                         testing::Values(ShrinkCase{"HeaderArea", 0, true, vuk::stageHeader},
                                         ShrinkCase{"ScrambledHeaderArea", 0x5a, true, vuk::stageHeader},
                                         ShrinkCase{"SubfileHeader", 0, false, vuk::stageDirectory},
                                         ShrinkCase{"ScrambledSubfileHeader", 0x5a, false, vuk::stageDirectory}),
                         [](const testing::TestParamInfo<ShrinkCase>& info) { return info.param.what; });

}  // namespace

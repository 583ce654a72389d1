/*
 * Assembles a small disk image in memory from the subfiles a test has queued. Nothing is laid out
 * until build(), which makes one pass to count directory entries and blocks, since the header
 * length decides where the data starts, and a second to write entries and data. Block numbers are
 * handed out in the order of the add calls, header first. The offsets recorded in BuiltImage let a
 * test find and patch an entry afterwards.
 */
#include "image_builder.h"

#include <cstring>
#include <stdexcept>

#include "little_endian.h"

namespace vuktest {

uint16_t BuiltImage::u16(uint32_t at) const { return vuktest::u16(bytes, at); }

uint32_t BuiltImage::u32(uint32_t at) const { return vuktest::u32(bytes, at); }

void BuiltImage::setU16(uint32_t at, uint16_t value) { putU16(bytes, at, value); }

void BuiltImage::setU32(uint32_t at, uint32_t value) { putU32(bytes, at, value); }

// Byte 0 of a built image is zero, so after this it holds the key itself, which is where Image::of
// looks for it. A second call with the same key restores the bytes.
void BuiltImage::scramble(uint8_t key) {
  for (auto& b : bytes) b ^= key;
}

std::vector<uint8_t> patternBytes(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  // The cast keeps the low 8 bits, so the pattern repeats after 256 bytes; seed 1 starts 1, 8, 15.
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + seed);
  return data;
}

ImageBuilder& ImageBuilder::add(const std::string& name, const std::string& type, std::vector<uint8_t> data) {
  // writeEntries copies exactly 8 and 3 characters, so other lengths must be stopped here.
  if (name.size() > 8 || type.size() != 3) throw std::invalid_argument("name or type");
  subfiles_.push_back({name + std::string(8 - name.size(), ' '), type, std::move(data)});
  return *this;
}

ImageBuilder& ImageBuilder::addPattern(const std::string& name, const std::string& type, uint32_t size,
                                       uint8_t seed) {
  return add(name, type, patternBytes(size, seed));
}

namespace {

// Rounds up: 513 bytes in blocks of 512 give 2, and 0 bytes give 0.
uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// Writes the entries of one subfile listing blocks first .. first + count - 1.
void writeEntries(std::vector<uint8_t>& out, uint32_t at, const std::string& name, const std::string& type,
                  uint32_t size, uint32_t firstBlock, uint32_t blockCount, uint32_t entries, bool headerArea) {
  for (uint32_t k = 0; k < entries; ++k) {
    uint32_t e = at + k * 512;
    out[e] = 1;
    std::memcpy(&out[e + 1], name.data(), 8);
    std::memcpy(&out[e + 9], type.data(), 3);
    // Continuation entries keep size 0, which is how Image::subfiles tells them from the start of
    // a subfile.
    if (k == 0) putU32(out, e + 0x0c, size);
    out[e + 0x10] = headerArea ? 3 : 0;
    out[e + 0x11] = static_cast<uint8_t>(k);
    // Slots left at 0xffff end the block list for a reader.
    std::memset(&out[e + 0x20], 0xff, 480);
    // An entry lists 240 blocks: with 250 blocks, the second entry holds firstBlock + 240 to
    // firstBlock + 249.
    for (uint32_t i = 0; i < 240 && k * 240 + i < blockCount; ++i) putU16(out, e + 0x20 + 2 * i, firstBlock + k * 240 + i);
  }
}

}  // namespace

BuiltImage ImageBuilder::build() const {
  BuiltImage image;
  image.blockSize = blockSize_;
  const uint32_t firstEntry = firstEntry_;
  uint32_t entryCount = 1 + spare_;
  for (const auto& s : subfiles_) {
    uint32_t blocks = ceilDiv(static_cast<uint32_t>(s.data.size()), blockSize_);
    // An empty subfile still gets a directory entry, one without blocks.
    uint32_t entries = blocks == 0 ? 1 : ceilDiv(blocks, 240);
    image.subfileEntryCounts.push_back(entries);
    entryCount += entries;
  }
  // With the defaults and one single-entry subfile: 1024 + 2 * 512 = 2048 bytes, four blocks of
  // 512.
  image.headerLength = ceilDiv(firstEntry + entryCount * 512, blockSize_) * blockSize_;
  uint32_t headerBlocks = image.headerLength / blockSize_;
  uint32_t totalBlocks = headerBlocks;
  for (const auto& s : subfiles_) totalBlocks += ceilDiv(static_cast<uint32_t>(s.data.size()), blockSize_);
  auto& out = image.bytes;
  out.assign(static_cast<size_t>(totalBlocks) * blockSize_, 0);

  std::memcpy(&out[0x10], "DSKIMG", 6);
  out[0x40] = firstEntry / 512;
  std::memcpy(&out[0x41], "GARMIN", 6);
  std::memset(&out[0x49], ' ', 20);
  std::memset(&out[0x65], ' ', 30);
  out[0x61] = 9;
  uint32_t exponent = 0;
  while ((512u << exponent) < blockSize_) ++exponent;
  // The block size is stored as two powers of two, 9 and this one: 4096 gives 3.
  out[0x62] = static_cast<uint8_t>(exponent);
  out[0x1fe] = 0x55;
  out[0x1ff] = 0xaa;

  image.firstEntryOffset = firstEntry;
  writeEntries(out, firstEntry, "        ", "   ", image.headerLength, 0, headerBlocks, 1, true);
  uint32_t entryAt = firstEntry + 512;
  uint32_t block = headerBlocks;
  for (size_t i = 0; i < subfiles_.size(); ++i) {
    const auto& s = subfiles_[i];
    uint32_t size = static_cast<uint32_t>(s.data.size());
    uint32_t blocks = ceilDiv(size, blockSize_);
    image.subfileEntryOffsets.push_back(entryAt);
    writeEntries(out, entryAt, s.name, s.type, size, block, blocks, image.subfileEntryCounts[i], false);
    // An empty subfile at the end would index one past the last byte of the image.
    if (size != 0) std::memcpy(&out[static_cast<size_t>(block) * blockSize_], s.data.data(), size);
    entryAt += image.subfileEntryCounts[i] * 512;
    block += blocks;
  }
  return image;
}

}  // namespace vuktest

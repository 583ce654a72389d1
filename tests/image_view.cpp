/*
 * Reads a written image back and decodes its directory, so that tests can compare contents and
 * check the structure. Image::of keeps the file as it was in raw and works on an unscrambled copy
 * in bytes, from which it fills entries. Two ways lead from there to the data: at, sizeOf and
 * dataOf look up a subfile by name and follow the block lists in bytes, while subfiles, with the
 * filters built on it, joins the parsed entries. expectWellFormed checks the raw bytes together
 * with the parsed entries.
 */
#include "image_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace vuktest {

namespace {

namespace fs = std::filesystem;

Bytes readWhole(const std::string& path) {
  Bytes bytes(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Reading exactly the file's size leaves the stream good; a failed open or a short read is
  // reported here, and the buffer is returned all the same.
  EXPECT_TRUE(in.good()) << path;
  return bytes;
}

// Offset of the first byte in [from, to) that is not zero; to when none is.
size_t firstNonZero(const Bytes& b, size_t from, size_t to) {
  return static_cast<size_t>(std::find_if(b.begin() + from, b.begin() + to, [](uint8_t c) { return c != 0; }) - b.begin());
}

}  // namespace

// Prints name and size only, which keeps the message of a failed comparison short.
std::ostream& operator<<(std::ostream& out, const Subfile& s) { return out << s.nameType << " (" << s.data.size() << ")"; }

Image Image::read(const std::string& path) { return of(readWhole(path)); }

Image Image::of(Bytes raw) {
  Image image;
  image.raw = std::move(raw);
  image.bytes = image.raw;
  // Byte 0 serves as the key, because it is zero in a plain image. An empty input throws at this
  // access.
  if (const uint8_t key = image.raw.at(0); key != 0)
    for (auto& b : image.bytes) b ^= key;
  const Bytes& b = image.bytes;
  // The two bytes are exponents that add up: 9 + 1 gives 1024.
  image.blockSize = 1u << (b.at(0x61) + b.at(0x62));
  image.directoryStart = b.at(0x40) * 512u;
  // The first entry describes the header area itself, so its size field tells where the directory
  // scan below has to stop.
  image.headerLength = u32(b, image.directoryStart + 0x0c);
  for (size_t at = image.directoryStart; at + 512 <= image.headerLength; at += 512) {
    // An unused entry is passed over and does not end the scan, so used entries behind a gap are
    // still found.
    if (b.at(at) != 1) continue;
    Entry e;
    e.offset = at;
    // Name and type are kept as one string of 11 characters, 8 blank-padded ones and 3 for the
    // type.
    e.nameType.assign(b.begin() + at + 1, b.begin() + at + 12);
    e.size = u32(b, at + 0x0c);
    e.mark = b.at(at + 0x10);
    e.part = b.at(at + 0x11);
    for (size_t i = 0; i < 240 && u16(b, at + 0x20 + 2 * i) != 0xffff; ++i) e.blocks.push_back(u16(b, at + 0x20 + 2 * i));
    image.entries.push_back(e);
  }
  return image;
}

std::vector<size_t> Image::entriesOf(const std::string& nameType) const {
  std::vector<size_t> found;
  for (const Entry& e : entries) {
    if (e.offset == directoryStart || e.nameType != nameType) continue;
    // Parts must come as 0, 1, 2 in directory order, as at() uses the position in this list as the
    // part number. A second subfile of the same name and type throws here too.
    if (e.part != found.size()) throw std::runtime_error("entries of " + nameType + " out of order");
    found.push_back(e.offset);
  }
  if (found.empty()) throw std::runtime_error("no subfile " + nameType);
  return found;
}

uint32_t Image::sizeOf(const std::string& nameType) const { return u32(bytes, entriesOf(nameType).front() + 0x0c); }

// Turns an offset within a subfile into one within the image. With 1024-byte blocks, offset 250000
// lies in block 244 of the subfile: entry 1, slot 4, and 144 bytes into the block named there. An
// offset beyond the listed entries or in an unused slot throws.
size_t Image::at(const std::string& nameType, uint32_t offset) const {
  const std::vector<size_t> list = entriesOf(nameType);
  const uint32_t block = offset / blockSize;
  const size_t entry = list.at(block / 240);
  const uint16_t number = u16(bytes, entry + 0x20 + 2 * (block % 240));
  if (number == 0xffff) throw std::runtime_error("block not listed");
  return static_cast<size_t>(number) * blockSize + offset % blockSize;
}

Bytes Image::dataOf(const std::string& nameType) const {
  Bytes data;
  const uint32_t total = sizeOf(nameType);
  // Each byte is looked up on its own, so the blocks need not be adjacent.
  for (uint32_t offset = 0; offset < total; ++offset) data.push_back(bytes.at(at(nameType, offset)));
  return data;
}

std::vector<Subfile> Image::subfiles() const {
  std::vector<Subfile> result;
  // Entry 0 is the header area and no subfile.
  for (size_t i = 1; i < entries.size(); ++i) {
    // A continuation entry has size 0 (its part number wraps at 256).
    const Entry& first = entries[i];
    // Subfiles of size 0 are left out by this as well.
    if (first.size == 0) continue;
    Subfile s{first.nameType, {}};
    std::vector<uint16_t> blocks = first.blocks;
    // Continuations count only while they directly follow their first entry under the same name.
    for (size_t j = i + 1; j < entries.size() && entries[j].nameType == first.nameType && entries[j].size == 0; ++j)
      blocks.insert(blocks.end(), entries[j].blocks.begin(), entries[j].blocks.end());
    for (uint16_t block : blocks) {
      size_t from = static_cast<size_t>(block) * blockSize;
      // The last block gives only what is left: 1617 bytes in blocks of 1024 are taken as 1024 and
      // 593.
      size_t take = std::min<size_t>(blockSize, first.size - s.data.size());
      s.data.insert(s.data.end(), bytes.begin() + from, bytes.begin() + from + take);
      if (s.data.size() == first.size) break;
    }
    result.push_back(s);
  }
  return result;
}

Subfile Image::subfile(const std::string& nameType) const {
  for (const auto& s : subfiles())
    if (s.nameType == nameType) return s;
  // Marks the test as failed but lets it go on with an empty subfile, unlike entriesOf, which
  // throws.
  ADD_FAILURE() << "no subfile " << nameType;
  return {};
}

// The result follows the order of the directory, not that of types.
std::vector<Subfile> Image::ofTypes(std::initializer_list<const char*> types) const {
  std::vector<Subfile> result;
  for (const auto& s : subfiles())
    for (const char* type : types)
      if (s.nameType.substr(8) == type) result.push_back(s);
  return result;
}

std::vector<Subfile> operator+(std::vector<Subfile> a, const std::vector<Subfile>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Subfile> classic(const Image& image) { return image.ofTypes({"RGN", "TRE", "LBL", "NET", "NOD", "DEM"}); }

// Checks what every written file must satisfy: the header sector, the
// header's own entry, block numbers handed out in order without gaps, the
// entries of long subfiles, zeros behind the last entry, the geometry of the
// size written and a byte sum of 0 modulo 256.
void expectWellFormed(const Image& image, uint32_t headerBase) {
  const Bytes& b = image.raw;
  EXPECT_EQ(b[0], 0);
  uint32_t sum = 0;
  for (const uint8_t* p = b.data(), *end = p + b.size(); p != end; ++p) sum += *p;
  EXPECT_EQ(sum % 256, 0u) << "checksum";
  EXPECT_EQ(image.directoryStart, headerBase);
  // firstNonZero returns its end argument when the range holds only zeros.
  EXPECT_EQ(firstNonZero(b, 0x200, headerBase), headerBase);
  EXPECT_EQ(std::string(b.begin() + 0x10, b.begin() + 0x16), "DSKIMG");
  EXPECT_EQ(std::string(b.begin() + 0x41, b.begin() + 0x47), "GARMIN");
  EXPECT_EQ(b[0x61], 9);
  EXPECT_EQ(image.headerLength % image.blockSize, 0u);
  EXPECT_EQ(b.size() % image.blockSize, 0u);

  // Geometry of the file as written.
  const uint64_t size = b.size();
  const uint32_t heads = size >= (64u << 20) ? 256 : 16;
  const uint32_t sectorsPerTrack = size >= (16u << 20) ? 32 : 8;
  // One cylinder is added even when the size fits exactly. A file of 33792 bytes has 66 sectors,
  // below the 128 of one cylinder, so it gets 1 cylinder and a total of 128.
  const uint32_t cylinders = static_cast<uint32_t>((size + 511) / 512 / (heads * sectorsPerTrack) + 1);
  const uint32_t total = cylinders * heads * sectorsPerTrack;
  EXPECT_EQ(b[0x17], 2);
  EXPECT_EQ(u16(b, 0x18), sectorsPerTrack);
  EXPECT_EQ(u16(b, 0x5f), sectorsPerTrack);
  EXPECT_EQ(u16(b, 0x1a), heads);
  EXPECT_EQ(u16(b, 0x5d), heads);
  EXPECT_EQ(u16(b, 0x1c), cylinders);
  const uint32_t shifted = (total >> b[0x62]) & 0xffff;
  // The field has 16 bits, and a result of 0 is expected as 0xffff. In the example above, with
  // 1024-byte blocks, it is 128 >> 1 = 64.
  EXPECT_EQ(u16(b, 0x63), shifted == 0 ? 0xffff : shifted);
  EXPECT_EQ(u32(b, 0x1ca), total);
  EXPECT_EQ(b[0x1c0], 1);
  EXPECT_EQ(b[0x1c3], heads - 1);
  // The last cylinder number has 10 bits: its upper two share this byte with the sector count, the
  // lower eight follow in the next. 0x1ff is stored as 0x40 here and 0xff there.
  EXPECT_EQ(b[0x1c4], sectorsPerTrack | (((cylinders - 1) & 0x300) >> 2));
  EXPECT_EQ(b[0x1c5], (cylinders - 1) & 0xff);
  EXPECT_EQ(b[0x1fe], 0x55);
  EXPECT_EQ(b[0x1ff], 0xaa);

  // Stops the function, since entries[0] and back() below need at least one entry.
  ASSERT_FALSE(image.entries.empty());
  const Entry& header = image.entries[0];
  EXPECT_EQ(header.offset, headerBase);
  EXPECT_EQ(header.nameType, std::string(11, ' '));
  EXPECT_EQ(header.mark, 3);
  // Runs on across all entries, the header's included, so a gap, a repeated block or a swapped one
  // shows up as a mismatch.
  uint32_t next = 0;
  uint32_t remaining = 0;  // blocks the current subfile still lists
  uint32_t part = 0;       // of the entry, counted
  for (const Entry& e : image.entries) {
    // Parts are numbered in 8 bits; a continuation has size 0.
    if (remaining == 0) {
      part = 0;
      remaining = (e.size + image.blockSize - 1) / image.blockSize;
      EXPECT_GT(e.size, 0u) << e.nameType;
    } else {
      EXPECT_EQ(e.size, 0u) << e.nameType;
    }
    EXPECT_EQ(e.part, part++ & 0xff) << e.nameType;
    // A subfile of 250 blocks must list 240 in its first entry and 10 in the second.
    EXPECT_EQ(e.blocks.size(), std::min<uint32_t>(remaining, 240)) << e.nameType;
    for (uint16_t block : e.blocks) EXPECT_EQ(block, next++) << e.nameType;
    remaining -= static_cast<uint32_t>(e.blocks.size());
  }
  EXPECT_EQ(remaining, 0u);
  // Together the entries must account for the whole file, with no block left over at its end.
  EXPECT_EQ(static_cast<uint64_t>(next) * image.blockSize, b.size());
  const size_t end = image.entries.back().offset + 512;
  EXPECT_EQ(firstNonZero(b, end, image.headerLength), image.headerLength);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace vuktest

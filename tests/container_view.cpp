/*
 * Loads a container file into memory, undoes its byte scrambling and collects the used directory
 * entries, from which subfile data is then joined block by block. Image::read has to come first,
 * because the other methods work on the entries and unscrambled bytes it leaves behind. The
 * lookups by name and by type rebuild the whole subfile list on each call.
 */
#include "container_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vuktest {

namespace {

Bytes readWhole(const std::string& path) {
  Bytes bytes(std::filesystem::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(in.good()) << path;
  return bytes;
}

}  // namespace

uint16_t u16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
uint32_t u32(const Bytes& b, size_t at) { return u16(b, at) | (static_cast<uint32_t>(u16(b, at + 2)) << 16); }

std::ostream& operator<<(std::ostream& out, const Subfile& s) { return out << s.nameType << " (" << s.data.size() << ")"; }

Image Image::read(const std::string& path) {
    Image image;
    image.raw = readWhole(path);
    image.bytes = image.raw;
    // Byte 0 holds the XOR key, so unscrambling turns that byte into 0; a key of 0 leaves the
    // bytes as they are.
    if (const uint8_t key = image.raw.at(0); key != 0)
      for (auto& b : image.bytes) b ^= key;
    const Bytes& b = image.bytes;
    image.blockSize = 512u << b.at(0x62);
    image.directoryStart = b.at(0x40) * 512u;
    // The size field of the first entry, the header's own, gives the length that ends the
    // directory walk below.
    image.headerLength = u32(b, image.directoryStart + 0x0c);
    for (size_t at = image.directoryStart; at + 512 <= image.headerLength; at += 512) {
      if (b.at(at) != 1) continue;
      Entry e;
      e.offset = at;
      e.nameType.assign(b.begin() + at + 1, b.begin() + at + 12);
      e.size = u32(b, at + 0x0c);
      e.mark = b.at(at + 0x10);
      e.part = b.at(at + 0x11);
      for (size_t i = 0; i < 240 && u16(b, at + 0x20 + 2 * i) != 0xffff; ++i) e.blocks.push_back(u16(b, at + 0x20 + 2 * i));
      image.entries.push_back(e);
    }
    return image;
  }

std::vector<Subfile> Image::subfiles() const {
    std::vector<Subfile> result;
    // Entry 0 describes the header area itself and yields no subfile.
    for (size_t i = 1; i < entries.size(); ++i) {
      // A continuation entry has size 0 (its part number wraps at 256).
      const Entry& first = entries[i];
      if (first.size == 0) continue;
      Subfile s{first.nameType, {}};
      std::vector<uint16_t> blocks = first.blocks;
      for (size_t j = i + 1; j < entries.size() && entries[j].nameType == first.nameType && entries[j].size == 0; ++j)
        blocks.insert(blocks.end(), entries[j].blocks.begin(), entries[j].blocks.end());
      for (uint16_t block : blocks) {
        size_t from = static_cast<size_t>(block) * blockSize;
        // The last block is used only in part: 700 bytes in 512-byte blocks give 512 and then 188.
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
    ADD_FAILURE() << "no subfile " << nameType;
    return {};
  }

std::vector<Subfile> Image::ofTypes(std::initializer_list<const char*> types) const {
    std::vector<Subfile> result;
    // The name is padded to 8 characters, so the type starts at index 8.
    for (const auto& s : subfiles())
      for (const char* type : types)
        if (s.nameType.substr(8) == type) result.push_back(s);
    return result;
  }

}  // namespace vuktest

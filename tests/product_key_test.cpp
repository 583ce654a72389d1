// The product key of a map ID, checked against the worked example and
// against the key that mkgmap stored at TRE offset 0xA6 of real maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "img/product_key.h"
#include "img/product_section.h"
#include "test_support.h"

namespace {

uint32_t u16At(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) { return u16At(b, at) | (u16At(b, at + 2) << 16); }

// File offset of the TRE subfile of a plain single-map container, found
// from its directory entry (block size 2^(E1 + E2), first block at entry
// offset 0x20).
size_t treOffset(const std::vector<uint8_t>& image) {
  uint32_t blockSize = 1u << (image.at(0x61) + image.at(0x62));
  for (size_t entry = 0x400; entry + 512 <= image.size(); entry += 512) {
    if (image[entry] != 1) break;
    if (std::memcmp(&image[entry + 9], "TRE", 3) == 0 && image[entry + 0x11] == 0)
      return static_cast<size_t>(u16At(image, entry + 0x20)) * blockSize;
  }
  ADD_FAILURE() << "no TRE entry";
  return 0;
}

TEST(ProductKey, WorkedExample) {
  // 0x03C4F741: digits 0 3 C 4 F 7 4 1 substitute to 0 5 2 D 3 6 D 1 and swap
  // pairwise to 5 0 D 2 6 3 1 D; the odd-placed digits add up to 15, whose
  // offset is 9: E 9 6 B F C A 6.
  EXPECT_EQ(vuk::productKey(63240001), 0xE96BFCA6u);
}

TEST(ProductKey, MatchesTheKeyOfRealMaps) {
  struct Case {
    const char* file;
    uint32_t mapId;
  };
  for (const Case& c : {Case{"map1252.img", 43210001}, Case{"map1252b.img", 43210002}, Case{"fixidx.img", 43210000}}) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> image = vuktest::readFile(vuktest::dataPath(c.file));
    size_t tre = treOffset(image);
    ASSERT_EQ(u32At(image, tre + 0x74), c.mapId);
    EXPECT_EQ(vuk::productKey(c.mapId), u32At(image, tre + 0xa6));
  }
}

TEST(ProductKey, RecordsScrambleNibbleByNibblePerRecord) {
  // Key bytes, least significant first: 5D 3C 7B 9A. Records of 5 bytes, so
  // byte 4 of a record and byte 0 of the next both take key byte 0x5D.
  const uint32_t key = 0x9A7B3C5D;
  std::vector<uint8_t> plain = {0x15, 0xF0, 0xA5, 0x0F, 0x15, 0x15, 0x00, 0x00, 0x00, 0x00};
  // 15+5D: 1+5=6, 5+D=2 (no carry); F0+3C: F+3=2, 0+C=C; A5+7B: 1, 0; 0F+9A: 9, 9.
  std::vector<uint8_t> stored = {0x62, 0x2C, 0x10, 0x99, 0x62, 0x62, 0x3C, 0x7B, 0x9A, 0x5D};
  std::vector<uint8_t> bytes = plain;
  vuk::scrambleProductRecords(bytes.data(), bytes.size(), 5, key);
  EXPECT_EQ(bytes, stored);
  vuk::unscrambleProductRecords(bytes.data(), bytes.size(), 5, key);
  EXPECT_EQ(bytes, plain);
}

}  // namespace

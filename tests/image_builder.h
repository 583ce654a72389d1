// Builds small IMG containers in memory for tests: a header sector, a
// directory with one or more entries per subfile and the subfile blocks,
// laid out contiguously. Tests patch the returned bytes to craft broken or
// untidy directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuktest {

struct BuiltImage {
  std::vector<uint8_t> bytes;
  uint32_t blockSize = 0;
  uint32_t headerLength = 0;
  uint32_t firstEntryOffset = 0;               // the header-area entry
  std::vector<uint32_t> subfileEntryOffsets;   // first entry of each subfile, in order added
  std::vector<uint32_t> subfileEntryCounts;

  // Little-endian field access on the bytes.
  uint16_t u16(uint32_t at) const;
  uint32_t u32(uint32_t at) const;
  void setU16(uint32_t at, uint16_t value);
  void setU32(uint32_t at, uint32_t value);
  // Scrambles every byte with key.
  void scramble(uint8_t key);
};

class ImageBuilder {
 public:
  explicit ImageBuilder(uint32_t blockSize = 512) : blockSize_(blockSize) {}

  // name is blank-padded to 8 characters, type must have 3.
  ImageBuilder& add(const std::string& name, const std::string& type, std::vector<uint8_t> data);
  // A subfile whose bytes are its offset pattern (byte i = i * 7 + seed).
  ImageBuilder& addPattern(const std::string& name, const std::string& type, uint32_t size, uint8_t seed = 1);
  // Unused (all zero) directory entries behind the used ones.
  ImageBuilder& spareEntries(uint32_t count) {
    spare_ = count;
    return *this;
  }

  // Where the directory starts (0x400 unless set); byte 0x40 names its sector.
  ImageBuilder& firstEntryAt(uint32_t offset) {
    firstEntry_ = offset;
    return *this;
  }

  BuiltImage build() const;

 private:
  struct Spec {
    std::string name;
    std::string type;
    std::vector<uint8_t> data;
  };
  uint32_t blockSize_;
  uint32_t spare_ = 0;
  uint32_t firstEntry_ = 0x400;
  std::vector<Spec> subfiles_;
};

// The bytes the pattern subfile of addPattern holds.
std::vector<uint8_t> patternBytes(uint32_t size, uint8_t seed = 1);

}  // namespace vuktest

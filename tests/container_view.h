// A container read straight from its bytes, without the tool's reader: the
// directory entries in order and the data of each subfile through its block
// lists. Tests check what the tool wrote against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace vuktest {

using Bytes = std::vector<uint8_t>;

// Little-endian fields of a byte buffer, bounds-checked.
uint16_t u16(const Bytes& b, size_t at);
uint32_t u32(const Bytes& b, size_t at);

struct Entry {
  size_t offset = 0;
  std::string nameType;
  uint32_t size = 0;
  uint8_t mark = 0;
  uint8_t part = 0;
  std::vector<uint16_t> blocks;
};

struct Subfile {
  std::string nameType;
  Bytes data;
  bool operator==(const Subfile&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Subfile& s);

struct Image {
  Bytes raw;
  Bytes bytes;  // unscrambled
  uint32_t blockSize = 0;
  uint32_t directoryStart = 0;
  uint32_t headerLength = 0;
  std::vector<Entry> entries;  // used entries, the header's own first

  static Image read(const std::string& path);
  // Subfiles in directory order; continuation entries follow their first.
  std::vector<Subfile> subfiles() const;
  Subfile subfile(const std::string& nameType) const;
  // The subfiles whose type is among the given ones, in directory order.
  std::vector<Subfile> ofTypes(std::initializer_list<const char*> types) const;
};

}  // namespace vuktest

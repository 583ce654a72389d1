// IMG files read straight from their bytes, for checks that must not trust
// our own reader: the directory entries, each subfile through its block
// lists, where a subfile's bytes lie in the file, the properties every
// written file must have; with the MPS records of mps_records.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "little_endian.h"
#include "mps_records.h"

namespace vuktest {

// A directory entry in use.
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
std::vector<Subfile> operator+(std::vector<Subfile> a, const std::vector<Subfile>& b);

struct Image {
  Bytes raw;
  Bytes bytes;  // unscrambled
  uint32_t blockSize = 0;
  uint32_t directoryStart = 0;
  uint32_t headerLength = 0;
  std::vector<Entry> entries;  // used entries, the header's own first

  static Image read(const std::string& path);
  // The container of these bytes, as a file holds them.
  static Image of(Bytes raw);

  // Directory offsets of the subfile's entries, first part first; throws
  // when it has none or they are out of order.
  std::vector<size_t> entriesOf(const std::string& nameType) const;
  uint32_t sizeOf(const std::string& nameType) const;
  // File position of byte offset of the subfile.
  size_t at(const std::string& nameType, uint32_t offset) const;
  // The whole subfile, found byte by byte through its entries.
  Bytes dataOf(const std::string& nameType) const;

  // Subfiles in directory order; continuation entries follow their first.
  std::vector<Subfile> subfiles() const;
  Subfile subfile(const std::string& nameType) const;
  // The subfiles whose type is among the given ones, in directory order.
  std::vector<Subfile> ofTypes(std::initializer_list<const char*> types) const;
};

// The subfiles of the classic maps.
std::vector<Subfile> classic(const Image& image);

// Checks what every written file must satisfy: the header sector, the
// header's own entry, block numbers handed out in order without gaps, the
// entries of long subfiles, zeros behind the last entry, the geometry of the
// size written and a byte sum of 0 modulo 256.
void expectWellFormed(const Image& image, uint32_t headerBase);

Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace vuktest

// Which blocks of a container its live subfiles list, and whether a write
// into a subfile stays inside blocks that belong to it alone. An in-place
// edit writes through a subfile's block lists only when every block it
// touches lies between the header area and the end of the file and no other
// subfile (nor the same one a second time) lists it, so a damaged block list
// never lets an edit overwrite the header or another subfile.
#pragma once

#include <bitset>
#include <cstdint>

#include "img/img_file.h"

namespace vuk {

class BlockUse {
 public:
  // Reads the block lists of every live subfile of file: the entries its
  // size needs, each up to its end mark.
  explicit BlockUse(const ImgFile& file);

  bool listed(uint32_t number) const { return number < listed_.size() && listed_.test(number); }
  // Listed more than once, by two subfiles or twice by one.
  bool shared(uint32_t number) const { return number < shared_.size() && shared_.test(number); }

 private:
  std::bitset<0x10000> listed_;
  std::bitset<0x10000> shared_;
};

// True when the bytes [offset, offset + length) of subfile lie within its
// size, and every block that holds them is listed, lies between the header
// area and the end of the file, and is listed by this subfile alone (padding
// to the end of the last block stays inside that block).
bool ownsBlocks(const ImgFile& file, const BlockUse& use, const Subfile& subfile, uint32_t offset, uint32_t length);

}  // namespace vuk

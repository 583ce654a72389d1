// Gives a subfile of a container more or fewer blocks inside the existing
// directory, in memory: a growing subfile takes free block numbers from the
// header area on (reusing blocks no live subfile lists before the file
// grows) and new directory entries only where unused entries already follow
// its own; a shrinking one gives up its surplus entries and blocks. No other
// subfile moves. The caller then writes the subfile's data and directory
// entries.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "img/img_file.h"

namespace vuk {

struct ResizeOutcome {
  // The subfile took blocks behind the former end of the file: it must be
  // written padded to the end of its last block, so the file reaches its new
  // length (fileSize and the block count at header offset 0x63 are raised).
  bool padToBlockEnd = false;
};

// Resizes subfile (one of file.subfiles) to newSize bytes and gives every one
// of its entries the 11 characters of nameType. Fails, changing nothing,
// when the entries a growing subfile needs are not unused or do not exist,
// or when no free block number below 0xFFFF is left. Memory that runs out
// goes up as std::bad_alloc, with nothing changed.
bool resizeSubfile(ImgFile& file, Subfile& subfile, uint32_t newSize, const std::array<char, 11>& nameType,
                   ResizeOutcome& outcome);

// What a resize changes in the model, taken before it and put back when the
// object ends, unless keep() was called: when the file could not be written
// after all, or the edit ended early (memory that ran out).
class ResizeSnapshot {
 public:
  ResizeSnapshot(ImgFile& file, Subfile& subfile)
      : file_(file), subfile_(subfile), headerArea_(file.headerArea), fileSize_(file.fileSize),
        fileBlocks_(file.directory.fileBlocks), name_(subfile.name), type_(subfile.type), size_(subfile.size),
        declaredSize_(subfile.declaredSize) {}
  ResizeSnapshot(const ResizeSnapshot&) = delete;
  ResizeSnapshot& operator=(const ResizeSnapshot&) = delete;
  ~ResizeSnapshot() {
    if (kept_) return;
    file_.headerArea = std::move(headerArea_);
    file_.fileSize = fileSize_;
    file_.directory.fileBlocks = fileBlocks_;
    subfile_.name = name_;
    subfile_.type = type_;
    subfile_.size = size_;
    subfile_.declaredSize = declaredSize_;
  }
  // The model keeps the resize: the file was written.
  void keep() { kept_ = true; }

 private:
  ImgFile& file_;
  Subfile& subfile_;
  bool kept_ = false;
  std::vector<uint8_t> headerArea_;
  uint64_t fileSize_;
  uint32_t fileBlocks_;
  std::array<char, 8> name_;
  std::array<char, 3> type_;
  uint32_t size_;
  uint32_t declaredSize_;
};

// The 11 characters of a subfile's name and type.
std::array<char, 11> nameTypeOf(const Subfile& subfile);

}  // namespace vuk

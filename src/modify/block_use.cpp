/*
 * Marks the blocks that live subfiles list, and those listed more than once, then checks a byte
 * range of one subfile against these marks before an edit relies on it.
 */
#include "modify/block_use.h"

#include "img/directory_entry.h"

namespace vuk {

namespace {

uint64_t blocksFor(uint64_t size, uint32_t blockSize) { return (size + blockSize - 1) / blockSize; }

}  // namespace

BlockUse::BlockUse(const ImgFile& file) {
  if (file.blockSize == 0) return;
  for (const Subfile& subfile : file.subfiles) {
    const uint64_t entries = (blocksFor(subfile.size, file.blockSize) + blocksPerEntry - 1) / blocksPerEntry;
    // The slot limit keeps a wrong size from reading past the directory.
    for (uint64_t k = 0; k < entries && subfile.firstSlot + k < file.directory.slotCount(); ++k) {
      const uint8_t* entry = file.entry(static_cast<uint32_t>(subfile.firstSlot + k));
      for (uint32_t i = 0; i < blocksPerEntry; ++i) {
        const uint16_t number = dirent::blockAt(entry, i);
        if (number == blockListEnd) break;
        // Testing before setting makes the second listing of a block mark it as shared.
        if (listed_.test(number)) shared_.set(number);
        listed_.set(number);
      }
    }
  }
}

bool ownsBlocks(const ImgFile& file, const BlockUse& use, const Subfile& subfile, uint32_t offset, uint32_t length) {
  const uint32_t blockSize = file.blockSize;
  if (blockSize == 0 || static_cast<uint64_t>(offset) + length > subfile.size) return false;
  if (length == 0) return true;
  const uint64_t first = offset / blockSize;
  // The block of the last byte, not the one after it: with 512-byte blocks, offset 500 and length
  // 12 stay in block 0, while length 13 reaches block 1.
  const uint64_t last = (static_cast<uint64_t>(offset) + length - 1) / blockSize;
  for (uint64_t block = first; block <= last; ++block) {
    const uint64_t slot = subfile.firstSlot + block / blocksPerEntry;
    if (slot >= file.directory.slotCount()) return false;
    const uint16_t number = dirent::blockAt(file.entry(static_cast<uint32_t>(slot)), block % blocksPerEntry);
    if (number == blockListEnd || number < file.directory.headerBlocks || number >= file.directory.fileBlocks ||
        use.shared(number))
      return false;
  }
  return true;
}

}  // namespace vuk

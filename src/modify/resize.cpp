/*
 * Changes the number of blocks a subfile owns, working only on the in-memory directory and model.
 * resizeSubfile checks the directory slots, edits a copy of the subfile's entries, and copies them
 * into the header area once nothing can fail any more. The small helpers turn sizes into block and
 * entry counts and fill the block lists. Writing the result to disk, and undoing it if that fails,
 * is the caller's part.
 */
#include "modify/resize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "img/directory_entry.h"
#include "img/header_sector.h"
#include "io/bytes.h"
#include "modify/block_use.h"

namespace vuk {

namespace {

// The value after this one, 0xffff, is not handed out as a block number.
constexpr uint32_t highestBlockNumber = 0xfffe;
constexpr uint32_t entryHeadLength = 0x20;  // used flag, name, type, size, part number and the rest of the head

// Rounds up, in 64 bits so that a size near the 32-bit limit does not wrap: 1025 bytes in 512-byte
// blocks give 1536 / 512 = 3. blockSize must not be 0.
uint32_t blocksFor(uint64_t size, uint32_t blockSize) {
  return static_cast<uint32_t>((size + blockSize - 1) / blockSize);
}
uint32_t entriesFor(uint32_t blocks) { return (blocks + blocksPerEntry - 1) / blocksPerEntry; }

void setBlock(uint8_t* entry, uint32_t index, uint16_t number) { writeU16(entry + dirent::blocks + 2 * index, number); }

// Ends a block list at place index of its entry: every place from there on
// holds the end mark.
void endBlockList(uint8_t* entry, uint32_t index) {
  // An index equal to blocksPerEntry changes nothing, and index 0 empties the whole list.
  for (uint32_t i = index; i < blocksPerEntry; ++i) setBlock(entry, i, blockListEnd);
}

}  // namespace

std::array<char, 11> nameTypeOf(const Subfile& subfile) {
  std::array<char, 11> nameType{};
  std::copy(subfile.name.begin(), subfile.name.end(), nameType.begin());
  std::copy(subfile.type.begin(), subfile.type.end(), nameType.begin() + 8);
  return nameType;
}

bool resizeSubfile(ImgFile& file, Subfile& subfile, uint32_t newSize, const std::array<char, 11>& nameType,
                   ResizeOutcome& outcome) {
  outcome = ResizeOutcome{};
  const uint32_t blockSize = file.blockSize;
  // A new size of 0 is refused, as the code below relies on at least one block when it looks up
  // the last one.
  if (blockSize == 0 || newSize == 0) return false;
  const uint32_t have = blocksFor(subfile.size, blockSize);
  const uint32_t need = blocksFor(newSize, blockSize);
  // An empty subfile has no blocks but still owns its first entry, hence the minimum of 1.
  const uint32_t haveEntries = std::max(1u, entriesFor(have));
  const uint32_t needEntries = std::max(1u, entriesFor(need));
  const uint32_t slots = file.directory.slotCount();
  if (static_cast<uint64_t>(subfile.firstSlot) + std::max(haveEntries, needEntries) > slots) return false;
  // Entries of one subfile sit in consecutive slots, so each slot to be added must be unused.
  for (uint32_t k = haveEntries; k < needEntries; ++k)
    if (file.entry(subfile.firstSlot + k)[dirent::usedFlag] != 0) return false;

  // The entries change in a copy, which replaces them only when the whole
  // resize succeeds.
  const uint32_t entryCount = std::max(haveEntries, needEntries);
  std::vector<uint8_t> entries(static_cast<size_t>(entryCount) * directoryEntrySize);
  for (uint32_t k = 0; k < entryCount; ++k)
    std::memcpy(entries.data() + k * directoryEntrySize, file.entry(subfile.firstSlot + k), directoryEntrySize);
  auto entry = [&](uint32_t k) { return entries.data() + static_cast<size_t>(k) * directoryEntrySize; };

  uint32_t fileBlocks = file.directory.fileBlocks;
  if (need < have) {
    // Surplus entries lose their used flag along with the rest of the head, and their block lists
    // are emptied, so the blocks are no longer claimed.
    for (uint32_t k = needEntries; k < haveEntries; ++k) {
      std::memset(entry(k), 0, entryHeadLength);
      endBlockList(entry(k), 0);
    }
    // A remainder of 0 means the last entry is exactly full and has no place for an end mark.
    if (need % blocksPerEntry != 0) endBlockList(entry(needEntries - 1), need % blocksPerEntry);
  } else if (need > have) {
    const auto used = std::make_unique<BlockUse>(file);
    for (uint32_t k = haveEntries; k < needEntries; ++k) {
      // A new entry takes its head from the last existing one, then gets size 0 and its own part
      // number; the subfile's size is stored in the first entry alone.
      std::memcpy(entry(k), entry(haveEntries - 1), entryHeadLength);
      writeU32(entry(k) + dirent::size, 0);
      entry(k)[dirent::part] = static_cast<uint8_t>(k);
      endBlockList(entry(k), 0);
    }
    // The search starts behind the header blocks and takes the lowest free number. With blocks 10
    // to 14 in use except 12, a subfile growing from 3 to 5 blocks gets 12 and 15, and candidate
    // ends at 16.
    uint32_t candidate = file.directory.headerBlocks;
    for (uint32_t k = have; k < need; ++k) {
      while (candidate <= highestBlockNumber && used->listed(candidate)) ++candidate;
      if (candidate > highestBlockNumber) return false;
      setBlock(entry(k / blocksPerEntry), k % blocksPerEntry, static_cast<uint16_t>(candidate));
      // The block map was built before these blocks were assigned, so stepping on is what keeps
      // one block from being handed out twice.
      ++candidate;
    }
    if (need % blocksPerEntry != 0) endBlockList(entry(needEntries - 1), need % blocksPerEntry);
    fileBlocks = std::max(fileBlocks, candidate);  // candidate is the last block handed out + 1
  }
  // A file whose last block holds less than a whole block grows as well when
  // the subfile's data now reaches past its end.
  const uint32_t lastIndex = need - 1;
  const uint16_t lastBlock = dirent::blockAt(entry(lastIndex / blocksPerEntry), lastIndex % blocksPerEntry);
  // With 512-byte blocks, 1300 bytes need 3 blocks and put 276 bytes in the last. If that is block
  // 20, the data ends at 10240 + 276 = 10516; a file of 10300 bytes then grows to 21 blocks, 10752
  // bytes.
  const uint64_t dataEnd = static_cast<uint64_t>(lastBlock) * blockSize + (newSize - static_cast<uint64_t>(lastIndex) * blockSize);
  if (lastBlock <= highestBlockNumber && dataEnd > file.fileSize) fileBlocks = std::max<uint32_t>(fileBlocks, lastBlock + 1u);
  // The second test catches a file whose block count already covers the last block while its
  // length stops short of the data.
  const bool grows = fileBlocks > file.directory.fileBlocks || (lastBlock <= highestBlockNumber && dataEnd > file.fileSize);

  for (uint32_t k = 0; k < needEntries; ++k) std::memcpy(entry(k) + dirent::name, nameType.data(), nameType.size());
  writeU32(entry(0) + dirent::size, newSize);

  // Nothing from here on can fail. Surplus entries are copied too, so their cleared heads replace
  // the old ones.
  for (uint32_t k = 0; k < entryCount; ++k) {
    const uint32_t at = file.directory.fatSlots[subfile.firstSlot + k].dirOffset;
    std::memcpy(file.headerArea.data() + at, entry(k), directoryEntrySize);
  }
  if (grows) {
    file.directory.fileBlocks = fileBlocks;
    // The length is only ever raised; a shrinking subfile leaves the file as long as it was.
    file.fileSize = static_cast<uint64_t>(fileBlocks) * blockSize;
    uint8_t* count = file.headerArea.data() + headersector::totalSectorsShifted;
    if (readU16(count) < fileBlocks) writeU16(count, static_cast<uint16_t>(fileBlocks));
    outcome.padToBlockEnd = true;
  }
  std::copy(nameType.begin(), nameType.begin() + 8, subfile.name.begin());
  std::copy(nameType.begin() + 8, nameType.end(), subfile.type.begin());
  subfile.size = newSize;
  subfile.declaredSize = newSize;
  return true;
}

}  // namespace vuk

#include "img/block_io.h"

#include <algorithm>

#include "img/directory_entry.h"

namespace vuk {

namespace {

// A contiguous piece of the file that holds consecutive bytes of a subfile.
struct FileRun {
  uint64_t position = 0;
  uint32_t length = 0;
};

// Walks the block lists of a subfile over [offset, offset + length) and hands
// each run of contiguous file bytes to emit(run, bufferOffset). Fails (without
// a message) when the range needs an entry beyond the directory or a block
// that is not listed.
template <typename Emit>
bool walkBlocks(const ImgFile& file, uint32_t firstSlot, uint32_t offset, uint32_t length, Emit emit) {
  const uint32_t blockSize = file.blockSize;
  FileRun run;
  uint32_t runStart = 0;  // offset in the caller's buffer of the current run
  uint32_t done = 0;
  while (done < length) {
    // Summed in 64 bits, since offset + done could wrap in 32. With 512-byte blocks, position
    // 130000 is byte 464 of block 253, found in slot firstSlot + 1 at place 13; the piece then
    // takes at most the 48 bytes left in that block.
    uint64_t position = static_cast<uint64_t>(offset) + done;
    uint64_t block = position / blockSize;
    uint64_t slot = firstSlot + block / blocksPerEntry;
    if (slot >= file.directory.slotCount()) return false;
    uint16_t number = dirent::blockAt(file.entry(static_cast<uint32_t>(slot)), block % blocksPerEntry);
    if (number == blockListEnd) return false;
    uint32_t inBlock = static_cast<uint32_t>(position % blockSize);
    uint32_t piece = std::min(blockSize - inBlock, length - done);
    uint64_t filePosition = static_cast<uint64_t>(number) * blockSize + inBlock;
    // Blocks 7 and 8 in sequence extend one run; 7 followed by 9 hands over the first and starts
    // another.
    if (run.length != 0 && run.position + run.length == filePosition) {
      run.length += piece;
    } else {
      if (run.length != 0 && !emit(run, runStart)) return false;
      run = {filePosition, piece};
      runStart = done;
    }
    done += piece;
  }
  // The last run is still pending when the loop ends. A length of zero emits nothing and succeeds.
  return run.length == 0 || emit(run, runStart);
}

// The slot is tested first because the size is read from its entry. That size is the declared one,
// which the block lists may not cover, so the walk keeps its own checks.
bool rangeInSubfile(const ImgFile& file, uint32_t firstSlot, uint32_t offset, uint32_t length) {
  if (firstSlot >= file.directory.slotCount()) return false;
  return static_cast<uint64_t>(offset) + length <= dirent::sizeOf(file.entry(firstSlot));
}

}  // namespace

FileError readFromSubfile(const ImgFile& file, const ByteSource& source, uint32_t firstSlot, uint32_t offset,
                          void* buffer, uint32_t length) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  FileError readFailure;
  const bool mapped = rangeInSubfile(file, firstSlot, offset, length) &&
                      walkBlocks(file, firstSlot, offset, length, [&](const FileRun& run, uint32_t at) {
                        readFailure = source.readAt(bytes + at, run.position, run.length, file.scrambleByte());
                        return !readFailure.failed();
                      });
  // A failed read also stops the walk and clears mapped, so the source's error must be looked at
  // first or it would be reported as a structure failure. The buffer may be partly filled by then.
  if (readFailure.failed()) return readFailure;
  if (!mapped) return FileError(FileFailure::readStructure, file.path);
  return {};
}

FileError subfilePatches(const ImgFile& file, uint32_t firstSlot, uint32_t offset, std::span<const uint8_t> bytes,
                         bool padToBlockEnd, std::vector<BytePatch>& patches) {
  const auto length = static_cast<uint32_t>(bytes.size());
  std::vector<BytePatch> made;
  bool mapped = rangeInSubfile(file, firstSlot, offset, length) &&
                walkBlocks(file, firstSlot, offset, length, [&](const FileRun& run, uint32_t at) {
                  made.push_back({run.position, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + run.length)});
                  return true;
                });
  if (!mapped) return FileError(FileFailure::writeStructure, file.path);
  if (padToBlockEnd && !made.empty()) {
    const uint64_t end = made.back().position + made.back().bytes.size();
    const uint32_t used = static_cast<uint32_t>(end % file.blockSize);
    if (used != 0) made.push_back({end, std::vector<uint8_t>(file.blockSize - used, 0)});
  }
  patches.insert(patches.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  return {};
}

FileError readSubfileBytes(const ImgFile& file, const ByteSource& source, const Subfile& subfile, uint32_t offset,
                           void* buffer, uint32_t length) {
  if (file.isStandalone()) {
    if (static_cast<uint64_t>(offset) + length > file.fileSize) return FileError(FileFailure::readStructure, file.path);
    return source.readAt(buffer, offset, length);
  }
  return readFromSubfile(file, source, subfile.firstSlot, offset, buffer, length);
}

FileError directoryEntryPatches(const ImgFile& file, uint32_t firstSlot, uint32_t size,
                                std::vector<BytePatch>& patches) {
  const uint64_t blocks = (static_cast<uint64_t>(size) + file.blockSize - 1) / file.blockSize;
  const uint64_t entries = (blocks + blocksPerEntry - 1) / blocksPerEntry;
  // Tested before the first patch is added, so either all entries are patched or none. A size of 0
  // needs no entries and succeeds.
  if (firstSlot + entries > file.directory.slotCount()) return FileError(FileFailure::writeStructure, file.path);
  for (uint64_t k = 0; k < entries; ++k) {
    // dirOffset serves both as index into headerArea and as file position. Each entry gets its own
    // patch because neighbouring slots need not be neighbours in the file.
    const uint32_t at = file.directory.fatSlots[static_cast<size_t>(firstSlot + k)].dirOffset;
    patches.push_back({at, std::vector<uint8_t>(file.headerArea.begin() + at, file.headerArea.begin() + at + directoryEntrySize)});
  }
  return {};
}

}  // namespace vuk

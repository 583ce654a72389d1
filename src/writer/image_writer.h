// The one writer of every new IMG file. It lays the file out front to back:
// the header and directory area is reserved at the start, subfiles are
// appended block by block behind it (block numbers handed out in order, so
// every subfile is contiguous), each gets its directory entries as soon as it
// is written, and the header area, kept in memory all along, is written last
// at offset 0. A running sum of every byte written fixes the checksum byte,
// so the finished file adds up to 0 modulo 256.
//
// Output goes through one staging buffer, so small subfiles and padding
// reach the file in large sequential writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "io/file_handle.h"
#include "writer/image_layout.h"

namespace vuk {

// Directory name of a subfile: 8 characters of name, 3 of type.
using DirectoryName = std::array<char, 11>;

DirectoryName directoryName(const std::array<char, 8>& name, const std::array<char, 3>& type);

// Disk geometry the header carries for a file of the given size.
struct DiskGeometry {
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t cylinders = 0;
  uint32_t totalSectors = 0;
};

DiskGeometry diskGeometry(uint64_t fileBytes);

// Packs a 12-character product code into the 9 bytes at header offset 0x30.
void packProductCode(uint8_t* at, const std::array<char, 12>& code);

class ImageWriter {
 public:
  static constexpr uint32_t maxBlocks = 65520;  // block numbers handed out stay below this
  static constexpr uint32_t copyChunk = 1u << 20;  // largest single read-and-write step

  std::string fileName;           // output file, for messages
  std::string mapsetName;         // header description and MPS records
  bool renameMaps = false;        // copied subfiles take mapName (-S)
  uint8_t versionMask = 0;        // -c: 1 and 2 version, 4 MapSource flag, 8 product code
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  uint8_t mapSourceFlag = 0;
  std::array<char, 12> productCode{};
  DirectoryName mapName{};        // 8-character map name and 3-character type
  uint32_t headerBase = 0;
  uint32_t fileIndex = 0;         // split commands: place of the input in the run
  uint32_t nextMapNumber = 0;     // -S: next number for a map that has none
  FileHandle stream;              // the output file, opened by the command
  uint32_t blockSize = 0;
  uint64_t fileBytes = 0;         // planned size
  uint32_t writtenClasses = 0;    // map classes already written (join, -G)
  uint32_t writtenKinds = 0;      // subfile kinds already written (one-map images)
  uint32_t excludedKinds = 0;
  uint32_t headerBytes = 0;
  uint32_t directoryPosition = 0; // where the next directory entry goes in headerBuffer
  uint32_t nextBlock = 0;
  std::vector<uint8_t> headerBuffer;
  uint32_t mpsEstimate = 0;
  std::vector<uint8_t> mpsBuffer; // MPS records collected; grows as needed
  std::vector<uint8_t> copyBuffer; // copyChunk bytes for reading input data
  uint64_t position = 0;          // where the next subfile starts
  uint32_t byteSum = 0;           // sum of every byte written so far

  // Takes the plan's block size, sizes and exclusions and allocates the
  // buffers ("Out of memeory." on failure). One-map images may set the
  // fields themselves and call allocate() instead.
  bool prepare(const ImageLayout& layout);
  bool allocate();

  // Builds the header in memory, gives the header area its directory
  // entries and places the output at the first data block.
  bool beginImage();

  // Subfile bytes at the current write place; counted into byteSum.
  bool append(const void* data, size_t length);

  // Bytes of the subfile being written so far.
  uint64_t pendingBytes() const { return pending_; }

  // Zero bytes up to the next block boundary; position moves behind them.
  bool padToBlock();

  // Hands out the next ceil(size / blockSize) blocks to the subfile just
  // written. Fails without a message when the directory area is full or the
  // blocks would pass the limit. A subfile of size 0 gets no entry.
  bool addDirectoryEntries(uint32_t size, const DirectoryName& name);

  // The 50 description bytes of the header: text cut to 50 and blank padded.
  void setDescription(const std::string& text);

  // Completes the directory area, fixes the geometry from the size actually
  // written, sets the checksum and writes the header area at offset 0.
  bool finishImage();

  // Buffers back to the system (the command is done with the writer).
  void release();

 private:
  bool flush();
  // Room for length bytes (at most copyChunk) at the write place, handed
  // over with commit(); none when a pending write failed.
  uint8_t* reserve(uint32_t length);
  void commit(uint32_t length);

  std::vector<uint8_t> staging_;
  uint32_t stagingUsed_ = 0;
  uint64_t stagingStart_ = 0;     // file offset of staging_[0]
  uint64_t pending_ = 0;          // bytes appended since the last block boundary
};

}  // namespace vuk

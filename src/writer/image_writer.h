// The one writer of every new IMG file. It lays the file out front to back:
// the header and directory area is reserved at the start, subfiles are
// appended block by block behind it (block numbers handed out in order, so
// every subfile is contiguous), each gets its directory entries as soon as it
// is written, and the header area, kept in memory all along, is written last
// at offset 0. A running sum of every byte written fixes the checksum byte,
// so the finished file adds up to 0 modulo 256.
//
// The header sector stays in memory all along; of the directory behind it,
// only a window of the entries being made: a large directory goes out in
// pieces as it fills, so a file of tens of thousands of subfiles does not
// hold megabytes of entries until its end.
//
// Output goes through a staging buffer, so small subfiles and padding
// reach the file in large sequential writes; given the run's background
// writer, each is made there while the next buffer fills. Every failure
// prints its message once, here or in the output file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "img/product_code.h"
#include "io/output_file.h"
#include "io/run_context.h"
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

// What a command puts into the header besides the layout and the run's date
// (-c); a value that is not given leaves its bytes 0.
struct HeaderSettings {
  std::optional<uint8_t> versionMajor;
  std::optional<uint8_t> versionMinor;
  std::optional<uint8_t> mapSourceFlag;
  std::optional<std::array<char, 12>> productCode;
};

class ImageWriter {
 public:
  // Largest piece handed over at once, and the size of the writes: large,
  // since every call costs far more than its bytes on a virtual machine,
  // yet small enough that the pieces of one map image keep the background
  // writer busy while the next ones are read.
  static constexpr uint32_t copyChunk = 256u << 10;
  // appendFrom hands over at least this much at a time (or the rest).
  static constexpr uint32_t minimumPiece = 64u << 10;
  // Directory bytes held in memory at most (2048 entries).
  static constexpr uint32_t directoryWindow = 1u << 20;

  // Supplies count bytes of a subfile from its offset on into buffer.
  using PieceReader = std::function<FileError(uint8_t* buffer, uint64_t offset, uint32_t count)>;

  // Every operation below returns its failure: the output's, the piece
  // reader's, FileFailure::outOfMemory, or the ones named. The writer prints
  // nothing; the command that writes decides what a failure means.

  // Starts a file of the plan in output, which is open: builds the header
  // in memory with the run's date, gives the header area its directory
  // entries and places the output at the first data block. The writer goes
  // to writer; FileFailure::writeStructure for a plan that cannot hold its
  // own header.
  static FileError begin(const ImageLayout& plan, const HeaderSettings& header, OutputFile& output,
                         const RunContext& context, std::unique_ptr<ImageWriter>& writer);
  static FileError begin(const MapLayout& plan, const HeaderSettings& header, OutputFile& output,
                         const RunContext& context, std::unique_ptr<ImageWriter>& writer);

  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  // Bytes of the subfile being written.
  FileError append(const void* data, size_t length);
  // length bytes read piece by piece straight into the staging buffer.
  FileError appendFrom(uint64_t length, const PieceReader& read);

  // Ends the subfile: zeros up to the next block boundary, then directory
  // entries with its size under name. A subfile of no bytes takes no block
  // and no entry. When the entries do not fit, FileFailure::writeStructure
  // (directory area full) or FileFailure::tooLarge (block limit).
  FileError endSubfile(const DirectoryName& name);

  // A subfile already written under a name.
  struct WrittenSubfile {
    uint64_t position = 0;
    uint64_t size = 0;
  };
  // The subfile written under name, or none.
  const WrittenSubfile* written(const DirectoryName& name) const;
  // Whether the size bytes that read supplies equal those of the subfile
  // written before, in same. Bytes that cannot be read back from the output
  // count as different.
  FileError sameAsWritten(const WrittenSubfile& first, uint64_t size, const PieceReader& read, bool& same);

  // The 50 description bytes of the header: text cut to 50 and blank padded.
  void setDescription(const std::string& text);

  // Completes the file: endData, then writeHeader. The command commits the
  // output afterwards; the writer stays until then.
  FileError finish() {
    if (FileError error = endData(); error.failed()) return error;
    return writeHeader();
  }
  // Writes the last buffer, completes the directory area and fixes the
  // geometry from the size actually written.
  FileError endData();
  // Waits for every write, sets the checksum from the sum of all bytes and
  // writes the header area at offset 0. The background writer sums the
  // buffers it writes, so a split calls this only once the next image is
  // under way: waiting for them at once would leave that thread idle.
  FileError writeHeader();

  // For the progress lines: where the next subfile starts in the file, and
  // where its first directory entry goes in the header area.
  uint64_t position() const { return position_; }
  uint32_t directoryPosition() const { return directoryPosition_; }
  uint32_t blockSize() const { return blockSize_; }

 private:
  struct Shape {
    uint32_t blockSize = 0;
    uint32_t headerBase = 0;
    uint32_t headerBytes = 0;
  };
  ImageWriter(const Shape& shape, OutputFile& output);
  static FileError start(const Shape& shape, const HeaderSettings& header, OutputFile& output,
                         const RunContext& context, std::unique_ptr<ImageWriter>& writer);
  // The header area and the first copy buffer; throws std::bad_alloc.
  void allocate();
  void buildHeader(const HeaderSettings& header, const RunTime& date);
  FileError addDirectoryEntries(uint64_t size, const DirectoryName& name);
  // The header area byte at position, which lies in the header sector or in
  // the directory window.
  uint8_t* headerAt(uint32_t position);
  // Writes the directory window up to end and moves the window there.
  FileError writeDirectoryUpTo(uint32_t end);
  FileError flush();
  // Waits for the write of a staging buffer and adds its sum.
  FileError settle(unsigned buffer);
  FileError settleAll();
  // Room for length bytes (at most copyChunk) at the write place, handed
  // over with commit().
  FileError reserve(uint32_t length, uint8_t*& room);
  // The failure for this writer's output.
  FileError failure(FileFailure kind) const { return FileError(kind, output_.path()); }
  void commit(uint32_t length);

  OutputFile& output_;
  const uint32_t blockSize_;
  const uint32_t headerBase_;
  const uint32_t headerBytes_;
  // The header sector up to headerBase_, then the directory window, which
  // holds the header area from windowStart_ on.
  std::vector<uint8_t> header_;
  uint32_t windowBytes_ = 0;
  uint32_t windowStart_ = 0;
  uint32_t directorySum_ = 0;     // of the directory written before the window
  uint32_t directoryPosition_ = 0;
  uint32_t nextBlock_ = 0;
  // Filled before anything is handed over, so never cleared: a split
  // begins one image per map and pays for no zeroing. With background
  // writes the buffers take turns (made as they are first needed), each
  // with the ticket of its last write.
  static constexpr unsigned stagingBuffers = WriteBehind::queueLength;
  std::array<std::unique_ptr<uint8_t[]>, stagingBuffers> buffers_;
  std::array<uint64_t, stagingBuffers> tickets_{};  // 0: settled
  std::array<uint32_t, stagingBuffers> sums_{};
  unsigned current_ = 0;
  uint8_t* staging_ = nullptr;
  uint32_t stagingUsed_ = 0;
  uint64_t stagingStart_ = 0;     // file offset of staging_[0]
  uint64_t pending_ = 0;          // bytes of the subfile being written
  uint64_t position_ = 0;         // where the subfile being written starts
  uint32_t byteSum_ = 0;          // of every byte whose write has settled
  std::unordered_map<std::string, WrittenSubfile> written_;  // by name and type
  std::vector<uint8_t> compare_;  // bytes read back for sameAsWritten
};

}  // namespace vuk

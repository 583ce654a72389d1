// Bytes copied into a plain file (no header, no padding), front to back,
// through one buffer: data files, stand-alone inputs and extracted subfiles.
// An output opened for one file after another keeps the copy's buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "io/file_error.h"
#include "io/output_file.h"

namespace vuk {

class PlainCopy {
 public:
  // A piece stays in the processor cache between its read and its write.
  static constexpr uint32_t largestPiece = 256u << 10;

  // Supplies count bytes from offset on (counted within one append) into
  // buffer.
  using PieceReader = std::function<FileError(uint8_t* buffer, uint64_t offset, uint32_t count)>;

  explicit PlainCopy(OutputFile& output) : output_(output) {}

  // Copies from the start of the output on again: into the next file it
  // was opened for, with the same buffer.
  void restart() { position_ = 0; }

  // Appends length bytes behind what was written so far. Fails with
  // FileFailure::outOfMemory when no buffer can be had, or with the
  // reader's or the output's failure.
  FileError append(uint64_t length, const PieceReader& read);

 private:
  OutputFile& output_;
  std::vector<uint8_t> buffer_;
  uint64_t position_ = 0;
};

}  // namespace vuk

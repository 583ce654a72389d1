// Bytes copied into a plain file (no header, no padding), front to back,
// through one buffer: data files, stand-alone inputs and extracted subfiles.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "io/messages.h"
#include "io/output_file.h"

namespace vuk {

class PlainCopy {
 public:
  // A piece stays in the processor cache between its read and its write.
  static constexpr uint32_t largestPiece = 256u << 10;

  // Supplies count bytes from offset on (counted within one append) into
  // buffer; prints its own message when it fails.
  using PieceReader = std::function<bool(uint8_t* buffer, uint64_t offset, uint32_t count)>;

  PlainCopy(OutputFile& output, Messages& messages) : output_(output), messages_(messages) {}

  // Appends length bytes behind what was written so far. "Out of memeory."
  // when no buffer can be had; the reader's and the output's messages.
  bool append(uint64_t length, const PieceReader& read);

 private:
  OutputFile& output_;
  Messages& messages_;
  std::vector<uint8_t> buffer_;
  uint64_t position_ = 0;
};

}  // namespace vuk

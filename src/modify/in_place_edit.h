// One in-place edit of a file: it opens the file for update, gathers every
// byte it changes as patches, and writes them in one pass through the patch
// applier, which writes only the bytes that differ and keeps the checksum
// byte. Whatever an edit can refuse is decided while gathering, so a refused
// edit writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "img/img_file.h"
#include "io/byte_patches.h"
#include "io/byte_source.h"
#include "io/file_handle.h"
#include "io/messages.h"
#include "modify/block_use.h"

namespace vuk {

class InPlaceEdit {
 public:
  InPlaceEdit(ImgFile& file, Messages& messages) : file_(file), messages_(messages) {}
  InPlaceEdit(const InPlaceEdit&) = delete;
  InPlaceEdit& operator=(const InPlaceEdit&) = delete;

  // Opens the file for update ("Open error, file %s.\n").
  bool open() { return !reportFailure(messages_, handle_.openForUpdate(file_.path)); }
  // Opens it for reading as well, for reads through the block lists, once;
  // closed with the edit. None when it cannot be opened.
  const ByteSource* openForReading();

  // Bytes [from, from + length) of the header area, as the model now holds them.
  void headerBytes(uint32_t from, uint32_t length);
  // The directory entries of a subfile of the given size, as the model now
  // holds them.
  bool directoryEntries(const Subfile& subfile, uint32_t size);
  // Bytes of a subfile of a container, through its block lists; with
  // padToBlockEnd the rest of its last block is zero-filled. Refused, with
  // "Wrong block list of subfile %s, no changes made, file %s.\n", when a
  // block it would write does not belong to the subfile alone or lies in the
  // header area or beyond the end of the file; the edit then writes nothing.
  bool subfileBytes(const Subfile& subfile, uint32_t offset, const void* data, uint32_t length,
                    bool padToBlockEnd = false);
  // The check of subfileBytes alone, with its message: for an edit that
  // must know before it resizes the subfile.
  bool mayWrite(const Subfile& subfile, uint32_t offset, uint32_t length);
  // Bytes at a plain file position (a stand-alone file).
  void fileBytes(uint64_t position, const void* data, size_t length);

  // Writes the gathered patches. With ChecksumRule::keep the checksum byte of
  // a container follows the bytes written and the header area in memory
  // takes its new value. When the model says the file is longer than it is
  // (a subfile took blocks behind the last one), the file grows to that size,
  // zero-filled where no patch reaches. A write that fails is undone, so
  // the file is as it was; when even that fails, a warning says the file
  // holds part of the change. Closes the file.
  bool write(ChecksumRule rule);

 private:
  ImgFile& file_;
  Messages& messages_;
  FileHandle handle_;
  std::unique_ptr<FileSource> source_;
  std::vector<BytePatch> patches_;
  std::unique_ptr<BlockUse> blockUse_;  // taken at the first check
};

}  // namespace vuk

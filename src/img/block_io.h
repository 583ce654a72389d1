// Transfers inside a subfile of a container, through its block lists: byte p
// of a subfile lies in its block p / blockSize, listed by its entry
// (p / blockSize) / 240 at place (p / blockSize) mod 240. Blocks may lie in
// any order in the file; runs of consecutive block numbers move in one
// transfer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "img/img_file.h"
#include "io/byte_patches.h"
#include "io/byte_source.h"
#include "io/file_error.h"

namespace vuk {

// Reads length bytes at offset of the subfile whose first entry is slot
// firstSlot, unscrambled, from source, the file opened by the command.
// FileFailure::readStructure when the slot is beyond the directory, the
// range passes the size in the first entry, or the block lists do not reach
// that far; the source's error when it cannot read.
FileError readFromSubfile(const ImgFile& file, const ByteSource& source, uint32_t firstSlot, uint32_t offset,
                          void* buffer, uint32_t length);

// The changes that write bytes at offset of the subfile, one for each
// run of contiguous file bytes; when padToBlockEnd is set the rest of the
// block that holds the last byte is filled with zeros.
// FileFailure::writeStructure under the conditions of the read.
FileError subfilePatches(const ImgFile& file, uint32_t firstSlot, uint32_t offset, std::span<const uint8_t> bytes,
                         bool padToBlockEnd, std::vector<BytePatch>& patches);

// Reads part of a subfile: through the block lists for a subfile of a
// container, at plain positions for a stand-alone file (file.solo).
FileError readSubfileBytes(const ImgFile& file, const ByteSource& source, const Subfile& subfile, uint32_t offset,
                           void* buffer, uint32_t length);

// The changes that write the directory entries of a subfile of the given
// size back from headerArea to the file; FileFailure::writeStructure when
// the directory holds too few entries.
FileError directoryEntryPatches(const ImgFile& file, uint32_t firstSlot, uint32_t size,
                                std::vector<BytePatch>& patches);

}  // namespace vuk

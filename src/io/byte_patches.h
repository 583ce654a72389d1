// In-place edits of a file: a list of patches, each a file position and the
// plain bytes that belong there. Every patch is checked before anything is
// written; then only the bytes that differ from what the file holds are
// written, scrambled with the file's scramble byte, and the checksum byte of
// a container is corrected so that the bytes of the file add up modulo 256
// to what they added up to before. A failed write is undone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "io/file_error.h"
#include "io/file_handle.h"

namespace vuk {

struct BytePatch {
  uint64_t position = 0;       // in the file
  std::vector<uint8_t> bytes;  // plain (unscrambled)
};

// The byte at this header offset of a container makes the file's byte sum
// come out right.
constexpr uint64_t checksumPosition = 0x0f;

enum class ChecksumRule : uint8_t {
  keep,   // a container: the checksum byte follows the bytes written
  none,   // a stand-alone file, or an edit that leaves the checksum alone
};

struct PatchOutcome {
  uint64_t bytesWritten = 0;   // bytes that differed and were written, the checksum byte included
  uint8_t checksum = 0;        // with ChecksumRule::keep: the plain checksum byte now in the file
  bool undone = true;          // after a failure: the file is as it was (see below)
};

// Applies the patches to file, which is open for update and scrambled with
// key, as one change: the file ends up either with every patch in it or as
// it was. Fails with FileFailure::writeStructure and writes nothing when a
// patch reaches beyond the end of the file, two patches overlap, or (with
// ChecksumRule::keep) the file has no checksum byte; a read or write fails
// with the file handle's error. With ChecksumRule::keep the checksum byte
// belongs to this operation: bytes a patch holds for its position are not
// taken. When a write fails, the bytes the writes before it overwrote (and
// the failed write may have) are written back, the checksum byte too, and
// a file that grew is cut back to its old length; the outcome then counts
// nothing written. When that undo fails as well, undone is false and the
// file holds a mix: the new bytes of the writes that went through, old bytes
// where the undo went through, perhaps the longer length; the failure
// returned is still the first one. A signal that would end the process
// waits until the writes, or their undo, are done.
FileError applyBytePatches(const FileHandle& file, uint8_t key, std::span<const BytePatch> patches, ChecksumRule rule,
                           PatchOutcome* outcome = nullptr);

// The same, letting the file grow to grownSize when that is beyond its end
// (a subfile that takes new blocks behind the last one): patches may then
// reach up to grownSize, and together they must cover every byte from the
// file's end to grownSize, so the file never grows with a hole
// (FileFailure::writeStructure otherwise, and nothing is written). Bytes
// behind the old end are always written and count for the checksum as bytes
// the file did not have. They are written before any other, so a file that
// cannot grow (a full disk, a size limit) has no byte it held changed when
// it is cut back. A grownSize not beyond the file's end allows no growth.
FileError applyBytePatches(const FileHandle& file, uint8_t key, std::span<const BytePatch> patches, ChecksumRule rule,
                           uint64_t grownSize, PatchOutcome* outcome = nullptr);

}  // namespace vuk

#include "io/byte_patches.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <utility>

#include "io/platform.h"

namespace vuk {

namespace {

// The patches lie within limit and do not overlap; when the file grows
// (limit beyond fileSize) they cover every byte from fileSize to limit.
bool patchesFit(std::span<const BytePatch> patches, uint64_t fileSize, uint64_t limit) {
  std::vector<size_t> order(patches.size());
  std::iota(order.begin(), order.end(), size_t{0});
  for (const BytePatch& patch : patches)
    if (patch.position > limit || patch.bytes.size() > limit - patch.position) return false;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return patches[a].position < patches[b].position; });
  uint64_t end = 0;       // behind the last byte of the patches so far
  uint64_t covered = fileSize;  // the growth is covered up to here
  for (size_t index : order) {
    const BytePatch& patch = patches[index];
    if (patch.bytes.empty()) continue;
    if (patch.position < end) return false;
    end = patch.position + patch.bytes.size();
    if (patch.position <= covered && end > covered) covered = end;
  }
  return covered >= limit;
}

// Sum of the bytes as the file stores them.
uint32_t storedSum(const uint8_t* plain, size_t length, uint8_t key) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += static_cast<uint8_t>(plain[i] ^ key);
  return sum;
}

}  // namespace

FileError applyBytePatches(const FileHandle& file, uint8_t key, std::span<const BytePatch> patches, ChecksumRule rule,
                           PatchOutcome* outcome) {
  return applyBytePatches(file, key, patches, rule, 0, outcome);
}

FileError applyBytePatches(const FileHandle& file, uint8_t key, std::span<const BytePatch> patches, ChecksumRule rule,
                           uint64_t grownSize, PatchOutcome* outcome) {
  PatchOutcome result;
  uint64_t fileSize = 0;
  if (FileError error = file.size(fileSize); error.failed()) return error;
  const bool keep = rule == ChecksumRule::keep;
  const uint64_t limit = std::max(fileSize, grownSize);
  if (!patchesFit(patches, fileSize, limit) || (keep && fileSize <= checksumPosition))
    return FileError(FileFailure::writeStructure, file.path());

  // What the file holds now, read before anything is written.
  std::vector<std::vector<uint8_t>> old;
  try {
    old.resize(patches.size());
    for (size_t i = 0; i < patches.size(); ++i) old[i].resize(patches[i].bytes.size());
  } catch (const std::bad_alloc&) {
    return FileError(FileFailure::outOfMemory, file.path());
  }
  // Bytes behind the end of the file are not read: they are always written.
  auto existing = [&](size_t i) -> size_t {
    const uint64_t position = patches[i].position;
    return position >= fileSize ? 0 : static_cast<size_t>(std::min<uint64_t>(old[i].size(), fileSize - position));
  };
  for (size_t i = 0; i < patches.size(); ++i) {
    if (existing(i) == 0) continue;
    if (FileError error = file.readAt(old[i].data(), patches[i].position, existing(i), key); error.failed())
      return error;
  }
  uint8_t checksum = 0;
  if (keep) {
    if (FileError error = file.readAt(&checksum, checksumPosition, 1, key); error.failed()) return error;
  }

  // Runs of changed bytes whose file positions lie in [from, to); the
  // checksum byte is left to the end. How far the writes into the file's
  // old bytes got is kept (patch, and the end in it of the last run tried),
  // so that what they overwrote, or began to, can be put back.
  bool inFileTried = false;
  size_t reachedPatch = 0, reachedEnd = 0;
  bool checksumTried = false;
  FileError failure;
  uint32_t added = 0, removed = 0;  // stored values written and overwritten
  auto writeRuns = [&](uint64_t from, uint64_t to) {
    for (size_t i = 0; !failure.failed() && i < patches.size(); ++i) {
      const BytePatch& patch = patches[i];
      const size_t length = patch.bytes.size();
      const size_t inFile = existing(i);
      auto clip = [&](uint64_t position) {
        return position <= patch.position ? size_t{0}
                                          : static_cast<size_t>(std::min<uint64_t>(length, position - patch.position));
      };
      auto differs = [&](size_t at) {
        if (at >= inFile) return true;
        return patch.bytes[at] != old[i][at] && !(keep && patch.position + at == checksumPosition);
      };
      const size_t last = clip(to);
      for (size_t at = clip(from); !failure.failed() && at < last;) {
        if (!differs(at)) {
          ++at;
          continue;
        }
        size_t end = at + 1;
        while (end < last && differs(end)) ++end;
        if (at < inFile) {
          inFileTried = true;
          reachedPatch = i;
          reachedEnd = std::min(end, inFile);
        }
        failure = file.writeAt(patch.bytes.data() + at, patch.position + at, end - at, key);
        if (!failure.failed()) {
          added += storedSum(patch.bytes.data() + at, end - at, key);
          if (at < inFile) removed += storedSum(old[i].data() + at, std::min(end, inFile) - at, key);
          result.bytesWritten += end - at;
        }
        at = end;
      }
    }
  };
  // Puts back the old bytes of the patches the writes reached, last first
  // (bytes that did not change are written as they are), and cuts the file
  // back to its old length; false when that failed too.
  auto undo = [&] {
    bool undone = true;
    for (size_t i = reachedPatch + 1; inFileTried && i-- > 0;) {
      const size_t to = i == reachedPatch ? reachedEnd : existing(i);
      if (to != 0) undone &= !file.writeAt(old[i].data(), patches[i].position, to, key).failed();
    }
    if (checksumTried) undone &= !file.writeAt(&checksum, checksumPosition, 1, key).failed();
    if (limit > fileSize) undone &= file.truncate(fileSize);
    return undone;
  };

  // A signal that ends the run waits until the file is edited or as it was.
  EndingSignalsHeld held;
  // The file grows first: when it cannot (a full disk, a size limit), no
  // byte it held has changed yet.
  if (limit > fileSize) writeRuns(fileSize, limit);
  if (!failure.failed()) writeRuns(0, fileSize);

  if (keep && !failure.failed()) {
    // Lowered by what was written, raised by what it replaced.
    const uint8_t stored = static_cast<uint8_t>((checksum ^ key) - added + removed);
    const uint8_t plain = static_cast<uint8_t>(stored ^ key);
    if (plain != checksum) {
      checksumTried = true;
      failure = file.writeAt(&plain, checksumPosition, 1, key);
      if (!failure.failed()) {
        checksum = plain;
        ++result.bytesWritten;
      }
    }
  }
  if (failure.failed()) {
    result = PatchOutcome{};
    result.undone = undo();
  }
  result.checksum = checksum;
  if (outcome != nullptr) *outcome = result;
  return failure;
}

}  // namespace vuk

#include "modify/in_place_edit.h"

#include <algorithm>

#include "img/block_io.h"

namespace vuk {

namespace {

// Zero patches for the bytes of [from, to) that no patch covers.
void fillUncovered(std::vector<BytePatch>& patches, uint64_t from, uint64_t to) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const BytePatch& patch : patches)
    if (!patch.bytes.empty()) ranges.emplace_back(patch.position, patch.position + patch.bytes.size());
  std::sort(ranges.begin(), ranges.end());
  uint64_t at = from;
  std::vector<BytePatch> gaps;
  for (const auto& [start, end] : ranges) {
    if (end <= at) continue;
    if (start >= to) break;
    if (start > at) gaps.push_back({at, std::vector<uint8_t>(static_cast<size_t>(start - at), 0)});
    at = std::max(at, end);
  }
  if (at < to) gaps.push_back({at, std::vector<uint8_t>(static_cast<size_t>(to - at), 0)});
  patches.insert(patches.end(), gaps.begin(), gaps.end());
}

}  // namespace

const ByteSource* InPlaceEdit::openForReading() {
  if (source_) return source_.get();
  auto source = std::make_unique<FileSource>();
  if (reportFailure(messages_, source->open(file_.path))) return nullptr;
  source_ = std::move(source);
  return source_.get();
}

void InPlaceEdit::headerBytes(uint32_t from, uint32_t length) {
  const auto begin = file_.headerArea.begin() + from;
  patches_.push_back({from, std::vector<uint8_t>(begin, begin + length)});
}

bool InPlaceEdit::directoryEntries(const Subfile& subfile, uint32_t size) {
  return !reportFailure(messages_, directoryEntryPatches(file_, subfile.firstSlot, size, patches_));
}

bool InPlaceEdit::subfileBytes(const Subfile& subfile, uint32_t offset, const void* data, uint32_t length,
                               bool padToBlockEnd) {
  if (!mayWrite(subfile, offset, length)) return false;
  const std::span bytes(static_cast<const uint8_t*>(data), length);
  return !reportFailure(messages_, subfilePatches(file_, subfile.firstSlot, offset, bytes, padToBlockEnd, patches_));
}

bool InPlaceEdit::mayWrite(const Subfile& subfile, uint32_t offset, uint32_t length) {
  if (!blockUse_) blockUse_ = std::make_unique<BlockUse>(file_);
  if (ownsBlocks(file_, *blockUse_, subfile, offset, length)) return true;
  messages_.message("Wrong block list of subfile %s, no changes made, file %s.\n", subfile.nameType().c_str(),
                    file_.path.c_str());
  patches_.clear();
  return false;
}

void InPlaceEdit::fileBytes(uint64_t position, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  patches_.push_back({position, std::vector<uint8_t>(bytes, bytes + length)});
}

bool InPlaceEdit::write(ChecksumRule rule) {
  uint64_t size = 0;
  if (reportFailure(messages_, handle_.size(size))) return false;
  const uint64_t grownSize = file_.isStandalone() ? 0 : file_.fileSize;
  if (grownSize > size) fillUncovered(patches_, size, grownSize);
  PatchOutcome outcome;
  const bool ok =
      !reportFailure(messages_, applyBytePatches(handle_, file_.scrambleByte(), patches_, rule, grownSize, &outcome));
  if (!outcome.undone)
    messages_.warning("== Warning: file %s could not be put back as it was, it holds part of the change.\n",
                      file_.path.c_str());
  if (ok && rule == ChecksumRule::keep && file_.headerArea.size() > checksumPosition)
    file_.headerArea[checksumPosition] = outcome.checksum;
  handle_.close();
  patches_.clear();
  return ok;
}

}  // namespace vuk

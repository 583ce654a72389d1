// The load sequence of one input file.
#include "img/load.h"

#include "img/bundle_input.h"

#include <algorithm>
#include <new>
#include <vector>

#include "img/directory_entry.h"
#include "img/reader.h"
#include "io/read_ahead.h"

namespace vuk {

namespace {

// The header readers look at the first two KiB of a subfile at most, apart
// from the odd table a header points to further on.
constexpr uint32_t headerSpan = 2048;

// Where the header readers will read, taken from the first entries as they
// stand: the blocks that hold the first bytes of each subfile with a header.
std::vector<ByteRange> expectedHeaderReads(const ImgFile& file) {
  std::vector<ByteRange> ranges;
  for (uint32_t slot = 0; slot < file.directory.slotCount(); ++slot) {
    const uint8_t* entry = file.entry(slot);
    if (!dirent::isFirstEntry(entry) ||
        kindRow(kindFromType(reinterpret_cast<const char*>(entry + dirent::type))).header == HeaderReader::none)
      continue;
    const uint32_t span = std::min(dirent::sizeOf(entry), headerSpan);
    for (uint32_t k = 0; k * file.blockSize < span; ++k) {
      const uint16_t block = dirent::blockAt(entry, k);
      if (block == blockListEnd) break;
      ranges.push_back({uint64_t{block} * file.blockSize, std::min(file.blockSize, span - k * file.blockSize)});
    }
  }
  return ranges;
}

bool failAt(ImgFile& file, uint32_t stage) {
  file.loadStatus = stage;
  return false;
}

// Runs one stage of the load. Memory runs out in a stage as any other
// failure does: the stage fails, with the one message for it.
template <typename Stage>
bool passes(ImgFile& file, uint32_t stage, Messages& messages, Stage&& run) {
  try {
    if (run()) return true;
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
  }
  return failAt(file, stage);
}

}  // namespace

bool loadImgFile(ImgFile& file, const LoadSettings& settings, Messages& messages) {
  if (isBundleInput(file.path)) {
    file.bundleFiles = readBundle(file.path, messages);
    if (!file.bundleFiles) return failAt(file, stageOpen);
    return loadImgFile(file, std::make_unique<BundleSource>(file.bundleFiles), settings, messages);
  }
  auto source = std::make_unique<FileSource>();
  if (reportFailure(messages, source->open(file.path))) return failAt(file, stageOpen);
  return loadImgFile(file, std::move(source), settings, messages);
}

bool loadImgFile(ImgFile& file, std::unique_ptr<ByteSource> source, const LoadSettings& settings,
                 Messages& messages) {
  if (reportFailure(messages, source->size(file.fileSize))) return failAt(file, stageSize);
  if (!passes(file, stageHeader, messages, [&] { return readHeader(file, *source, settings, messages); })) return false;
  if (file.isStandalone()) {
    // The description of a stand-alone file may fall short without failing it.
    if (file.soloKind != kindNone) {
      try {
        describeStandalone(file, *source, messages);
      } catch (const std::bad_alloc&) {
        messages.outOfMemory();
      }
    }
    return true;
  }
  // The subfile headers are many small reads, those of one map close
  // together: they come through a window read ahead.
  const ReadAheadSource window(std::move(source), expectedHeaderReads(file));
  const bool loaded = passes(file, stageDirectory, messages, [&] { return readDirectory(file, window, messages); }) &&
                      passes(file, stageMaps, messages, [&] { return buildMaps(file, messages); }) &&
                      passes(file, stageMpsData, messages, [&] { return loadMpsData(file, window, messages); }) &&
                      passes(file, stageMpsRecords, messages, [&] { return readMpsRecords(file, settings, messages); });
  if (loaded) chooseFileCodePage(file);
  return loaded;
}

}  // namespace vuk

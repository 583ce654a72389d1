// The load sequence of one input file.
#include "img/load.h"

#include <algorithm>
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

}  // namespace

bool loadImgFile(ImgFile& file, const LoadSettings& settings, Messages& messages) {
  auto source = std::make_unique<FileSource>();
  if (!source->open(file.path, messages)) return failAt(file, stageOpen);
  return loadImgFile(file, std::move(source), settings, messages);
}

bool loadImgFile(ImgFile& file, std::unique_ptr<ByteSource> source, const LoadSettings& settings,
                 Messages& messages) {
  if (!source->size(file.fileSize)) return failAt(file, stageSize);
  if (!readHeader(file, *source, settings, messages)) return failAt(file, stageHeader);
  if (file.isStandalone()) {
    // The description of a stand-alone file may fall short without failing it.
    if (file.soloKind != kindNone) describeStandalone(file, *source, messages);
    return true;
  }
  // The subfile headers are many small reads, those of one map close
  // together: they come through a window read ahead.
  const ReadAheadSource window(std::move(source), expectedHeaderReads(file));
  if (!readDirectory(file, window, messages)) return failAt(file, stageDirectory);
  if (!buildMaps(file, messages)) return failAt(file, stageMaps);
  if (!loadMpsData(file, window, messages)) return failAt(file, stageMpsData);
  if (!readMpsRecords(file, settings, messages)) return failAt(file, stageMpsRecords);
  chooseFileCodePage(file);
  return true;
}

}  // namespace vuk

// The load sequence of one input file.
#include "img/load.h"

#include "img/reader.h"

namespace vuk {

namespace {

bool failAt(ImgFile& file, uint32_t stage) {
  file.loadStatus = stage;
  file.closeSource();
  return false;
}

}  // namespace

bool loadImgFile(ImgFile& file, const LoadSettings& settings, Messages& messages) {
  if (!file.openSource(messages)) return failAt(file, stageOpen);
  return loadImgFile(file, std::move(file.source), settings, messages);
}

bool loadImgFile(ImgFile& file, std::unique_ptr<ByteSource> source, const LoadSettings& settings,
                 Messages& messages) {
  file.source = std::move(source);
  if (!file.source->size(file.fileSize)) return failAt(file, stageSize);
  if (!readHeader(file, settings, messages)) return failAt(file, stageHeader);
  if (file.isStandalone()) {
    // The description of a stand-alone file may fall short without failing it.
    if (file.soloKind != kindNone) describeStandalone(file, messages);
    file.closeSource();
    return true;
  }
  if (!readDirectory(file, messages)) return failAt(file, stageDirectory);
  if (!buildMaps(file, messages)) return failAt(file, stageMaps);
  if (!loadMpsData(file, messages)) return failAt(file, stageMpsData);
  if (!readMpsRecords(file, settings, messages)) return failAt(file, stageMpsRecords);
  chooseFileCodePage(file);
  file.closeSource();
  return true;
}

}  // namespace vuk

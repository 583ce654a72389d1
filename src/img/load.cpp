// The load sequence of one input file.
#include "img/load.h"

#include "img/reader.h"
#include "io/messages.h"

namespace vuk {

namespace {

bool failAt(ImgFile& file, uint32_t stage) {
  file.loadStatus = stage;
  file.stream.close();
  return false;
}

}  // namespace

bool loadImgFile(ImgFile& file, const RunOptions& options) {
  if (!file.stream.openForReading(file.path, standardMessages())) return failAt(file, stageOpen);
  if (!file.stream.size(file.fileSize)) return failAt(file, stageSize);
  if (!readHeader(file, options)) return failAt(file, stageHeader);
  if (file.isStandalone()) {
    // The description of a stand-alone file may fall short without failing it.
    if (file.soloKind != kindNone) describeStandalone(file);
    file.stream.close();
    return true;
  }
  if (!readDirectory(file)) return failAt(file, stageDirectory);
  if (!buildMaps(file)) return failAt(file, stageMaps);
  if (!loadMpsData(file)) return failAt(file, stageMpsData);
  if (!readMpsRecords(file, options)) return failAt(file, stageMpsRecords);
  chooseFileCodePage(file);
  file.stream.close();
  return true;
}

}  // namespace vuk

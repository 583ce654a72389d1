#include "cli/command_settings.h"

#include <optional>

#include "cli/run_state.h"

namespace vuk {

namespace {

// What -c puts into the header of a new file.
HeaderSettings headerSettingsOf(const RunOptions& options) {
  const VersionValues& version = options.version;
  return HeaderSettings{version.major, version.minor, version.mapSourceFlag, version.productCode};
}

// The MapSource package of -S and -B: -n -m -f -c -l -L -3 -r, the output
// folder of -o, and the program's version for the product's notice.
MapSourceSettings mapSourceSettingsOf(const RunOptions& options) {
  MapSourceSettings settings;
  settings.outputPath = options.outputName.value_or("");
  settings.filesName = options.mapsetFilesName.value_or("");
  settings.mapsetName = options.mapsetName.value_or("");
  if (options.ids) {
    settings.familyId = options.ids->familyId;
    settings.productId = options.ids->productId;
  }
  settings.codePage = options.mapsetCodePage.value_or(0);
  settings.limitPreviewLongitude = options.limitPreviewLongitude;
  settings.limitMapLongitude = options.limitMapLongitude;
  settings.tdbVersion3 = options.tdbVersion3;
  settings.marine = options.marineTdb;
  settings.versionText = versionText();
  return settings;
}

}  // namespace

JoinSettings joinSettingsOf(const RunOptions& options) {
  JoinSettings settings;
  settings.outputName = options.outputName.value_or("");
  if (options.mapsetName) settings.mapsetName = *options.mapsetName;
  settings.shortHeader = options.shortHeader;
  settings.blockSizeKb = options.blockSizeKb.value_or(0);
  settings.leaveOutDem = options.noDem;
  settings.leaveOutNod = options.noRouting;
  settings.convertToNt = options.convertToNt;
  settings.withoutMps = options.noMpsSubfile;
  if (options.ids) settings.ids = {options.ids->familyId, options.ids->productId};
  settings.mpsName = options.mpsFileName;
  settings.header = headerSettingsOf(options);
  settings.verbose = options.verbose;
  settings.partLimitMib = options.partSizeMib.value_or(0);
  return settings;
}

LoadSettings loadSettingsOf(const RunOptions& options) {
  LoadSettings settings;
  settings.verbose = options.verbose;
  settings.acceptOtherData = options.useOtherData;
  return settings;
}

// -w
namespace {

// The Family ID, and the Product ID when it was given: the IDs to match or to
// write.
void takeIds(const std::optional<IdPair>& ids, std::optional<uint32_t>& familyId, std::optional<uint32_t>& productId) {
  if (!ids) return;
  familyId = ids->familyId;
  if (ids->productIdGiven) productId = ids->productId;
}

}  // namespace

ModifySettings modifySettingsOf(const RunOptions& o) {
  ModifySettings s;
  s.verbose = o.verbose;
  takeIds(o.ids, s.filter.familyId, s.filter.productId);

  s.refreshHeaderDate = o.refreshHeaderDate;
  s.versionMajor = o.version.major;
  s.versionMinor = o.version.minor;
  s.mapSourceFlag = o.version.mapSourceFlag;
  s.productCode = o.version.productCode;

  s.mapsetName = o.mapsetName;
  s.newMapName = o.newMapName;
  takeIds(o.mpsIds, s.mpsFamilyId, s.mpsProductId);

  s.priority = o.priority;
  s.transparency = o.transparency;
  s.treParameters = o.treParameters;
  s.mapIdMode = o.mapIdMode;
  s.mapIdValue = o.mapId;
  s.labelCase = o.labelCase;

  s.replaceTyp = o.replaceTyp;
  s.typCorrectionGiven = o.typCorrection.has_value();
  if (o.typCorrection) {
    s.typFamilyId = o.typCorrection->familyId;
    s.typProductId = o.typCorrection->productId;
    s.typCodePage = o.typCorrection->codePage;
  }
  return s;
}

SplitSettings splitSettingsOf(const RunOptions& options) {
  SplitSettings settings;
  settings.outputPath = options.outputName.value_or("");
  settings.verbose = options.verbose;
  settings.writeList = options.writeSplitList;
  settings.typOnly = options.typOnly;
  settings.shortHeader = options.shortHeader;
  settings.mpsName = options.mpsFileName;
  settings.mapsetName = options.mapsetName.value_or("");
  return settings;
}

SplitSettings mapSourceSplitSettingsOf(const RunOptions& options) {
  SplitSettings settings = splitSettingsOf(options);
  settings.forMapSource = true;
  settings.addEmptyDem = options.addEmptyDem;
  settings.mapSource = mapSourceSettingsOf(options);
  return settings;
}

}  // namespace vuk

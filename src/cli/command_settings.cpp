#include "cli/command_settings.h"

#include <optional>

#include "cli/run_state.h"
#include "cli/value_grammar.h"

namespace vuk {

namespace {

// RunOptions::mpsFileName.
constexpr uint8_t mpsNamedMapSource = 1;  // -n
constexpr uint8_t mpsNamedBlueChart = 2;  // -l

MpsFileName mpsFileNameOf(const RunOptions& options) {
  switch (options.mpsFileName) {
    case mpsNamedMapSource: return MpsFileName::mapSource;
    case mpsNamedBlueChart: return MpsFileName::blueChart;
    default: return MpsFileName::likeInputs;
  }
}

}  // namespace

HeaderSettings headerSettingsOf(const RunOptions& options) {
  HeaderSettings header;
  using V = VersionValues;
  if (options.versionMask & V::majorGiven) header.versionMajor = options.versionMajor;
  if (options.versionMask & V::minorGiven) header.versionMinor = options.versionMinor;
  if (options.versionMask & V::mapSourceFlagGiven) header.mapSourceFlag = options.mapSourceFlag;
  if (options.versionMask & V::productCodeGiven) header.productCode = options.productCode;
  return header;
}

JoinSettings joinSettingsOf(const RunOptions& options) {
  JoinSettings settings;
  settings.outputName = options.outputName;
  if (options.mapsetNameGiven) settings.mapsetName = options.mapsetName;
  settings.shortHeader = options.shortHeader;
  settings.blockSizeKb = options.blockSizeKb;
  settings.leaveOutDem = options.noDem;
  settings.leaveOutNod = options.noRouting;
  settings.convertToNt = options.convertToNt;
  settings.withoutMps = options.noMpsSubfile;
  settings.ids = {options.familyId, options.productId};
  settings.mpsName = mpsFileNameOf(options);
  settings.header = headerSettingsOf(options);
  settings.verbose = options.verbose;
  settings.partLimitMib = options.partSizeMib;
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

std::optional<uint32_t> when(bool given, uint32_t value) {
  return given ? std::optional<uint32_t>(value) : std::nullopt;
}

}  // namespace

ModifySettings modifySettingsOf(const RunOptions& o) {
  ModifySettings s;
  s.verbose = o.verbose;
  s.filter.familyId = when(o.idMask & 1, o.familyId);
  s.filter.productId = when(o.idMask & 2, o.productId);

  s.refreshHeaderDate = o.refreshHeaderDate;
  const HeaderSettings header = headerSettingsOf(o);
  s.versionMajor = header.versionMajor;
  s.versionMinor = header.versionMinor;
  s.mapSourceFlag = header.mapSourceFlag;
  s.productCode = header.productCode;

  if (o.mapsetNameGiven) s.mapsetName = o.mapsetName;
  if (o.newMapNameGiven) s.newMapName = o.newMapName;
  s.mpsFamilyId = when(o.mpsIdMask & 1, o.mpsFamilyId);
  s.mpsProductId = when(o.mpsIdMask & 2, o.mpsProductId);

  if (o.priority != 255) s.priority = o.priority;
  s.transparency = o.transparency == 1     ? Transparency::transparent
                   : o.transparency == 255 ? Transparency::opaque
                                           : Transparency::unchanged;
  for (unsigned i = 0; i < 4; ++i)
    if (o.treParamCount & (1u << i)) s.treParameters[i] = o.treParams[i];

  switch (o.mapIdMode) {
    case 1: s.mapIdMode = MapIdMode::set; break;
    case 2: s.mapIdMode = MapIdMode::add; break;
    case 255: s.mapIdMode = MapIdMode::subtract; break;
    default: s.mapIdMode = MapIdMode::none; break;
  }
  s.mapIdValue = o.newMapId;

  switch (o.labelCase) {
    case 1: s.labelCase = LabelCase::upper; break;
    case 2: s.labelCase = LabelCase::lower; break;
    case 3: s.labelCase = LabelCase::wordStart; break;
    default: s.labelCase = LabelCase::unchanged; break;
  }

  s.replaceTyp = o.replaceTyp;
  s.typCorrectionGiven = o.typFixMask != 0;
  // -y with nothing but zeros corrects nothing.
  if (o.typFamilyId != 0 || o.typProductId != 0 || o.typCodePage != 0) {
    s.typFamilyId = when(o.typFixMask & 1, o.typFamilyId);
    s.typProductId = when(o.typFixMask & 2, o.typProductId);
    s.typCodePage = when(o.typFixMask & 4, o.typCodePage);
  }
  return s;
}

ModifyRun modifyRunOf(const RunOptions& options) { return ModifyRun{options.newMapId}; }

SplitSettings splitSettingsOf(const RunOptions& options) {
  SplitSettings settings;
  settings.outputPath = options.outputName;
  settings.verbose = options.verbose;
  settings.writeList = options.writeSplitList;
  settings.typOnly = options.typOnly;
  settings.shortHeader = options.shortHeader;
  settings.mpsName = mpsFileNameOf(options);
  if (options.mapsetNameGiven) settings.mapsetName = options.mapsetName;
  return settings;
}

SplitSettings mapSourceSplitSettingsOf(const RunOptions& options) {
  SplitSettings settings = splitSettingsOf(options);
  settings.forMapSource = true;
  settings.addEmptyDem = options.addEmptyDem;
  settings.mapSource = mapSourceSettingsOf(options);
  return settings;
}

MapSourceSettings mapSourceSettingsOf(const RunOptions& options) {
  MapSourceSettings settings;
  settings.outputPath = options.outputName;
  if (options.mapsetFilesNameGiven) settings.filesName = options.mapsetFilesName;
  if (options.mapsetNameGiven) settings.mapsetName = options.mapsetName;
  settings.familyId = options.familyId;
  settings.productId = options.productId;
  settings.codePage = options.mapsetCodePage;
  settings.limitPreviewLongitude = options.limitPreviewLongitude;
  settings.limitMapLongitude = options.limitMapLongitude;
  if (options.limitPreviewLongitude) {
    settings.latMin = options.latMin;
    settings.latMax = options.latMax;
    settings.lonMin = options.lonMin;
    settings.lonMax = options.lonMax;
  }
  settings.tdbVersion3 = options.tdbVersion3;
  settings.marine = options.marineTdb;
  settings.versionText = versionText();
  return settings;
}

}  // namespace vuk

#include "cli/command_settings.h"

namespace vuk {

namespace {

// Bits of RunOptions::versionMask.
constexpr uint8_t versionMajorGiven = 1;
constexpr uint8_t versionMinorGiven = 2;
constexpr uint8_t mapSourceFlagGiven = 4;
constexpr uint8_t productCodeGiven = 8;

// RunOptions::mpsFileName.
constexpr uint8_t mpsNamedMapSource = 1;  // -n
constexpr uint8_t mpsNamedBlueChart = 2;  // -l

}  // namespace

HeaderSettings headerSettingsOf(const RunOptions& options) {
  HeaderSettings header;
  if (options.versionMask & versionMajorGiven) header.versionMajor = options.versionMajor;
  if (options.versionMask & versionMinorGiven) header.versionMinor = options.versionMinor;
  if (options.versionMask & mapSourceFlagGiven) header.mapSourceFlag = options.mapSourceFlag;
  if (options.versionMask & productCodeGiven) header.productCode = options.productCode;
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
  switch (options.mpsFileName) {
    case mpsNamedMapSource: settings.mpsName = MpsFileName::mapSource; break;
    case mpsNamedBlueChart: settings.mpsName = MpsFileName::blueChart; break;
    default: settings.mpsName = MpsFileName::likeInputs; break;
  }
  settings.header = headerSettingsOf(options);
  settings.verbose = options.verbose;
  return settings;
}

LoadSettings loadSettingsOf(const RunOptions& options) {
  LoadSettings settings;
  settings.verbose = options.verbose;
  settings.acceptOtherData = options.useOtherData;
  return settings;
}

}  // namespace vuk

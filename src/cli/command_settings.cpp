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

// RunOptions::splitMode.
constexpr uint8_t splitModeMaps = 1;       // -s
constexpr uint8_t splitModeMapSource = 2;  // -S
constexpr uint8_t splitModeFamilies = 3;   // -G
constexpr uint8_t splitModeSubfiles = 4;   // -g
constexpr uint8_t splitModeEmptyMaps = 5;  // -k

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
  settings.mpsName = mpsFileNameOf(options);
  settings.header = headerSettingsOf(options);
  settings.verbose = options.verbose;
  return settings;
}

SplitSettings splitSettingsOf(const RunOptions& options) {
  SplitSettings settings;
  switch (options.splitMode) {
    case splitModeMapSource: settings.command = SplitCommand::mapSource; break;
    case splitModeFamilies: settings.command = SplitCommand::families; break;
    case splitModeSubfiles: settings.command = SplitCommand::subfiles; break;
    case splitModeEmptyMaps: settings.command = SplitCommand::emptyMaps; break;
    case splitModeMaps:
    default: settings.command = SplitCommand::maps; break;
  }
  settings.outputPath = options.outputPath;
  settings.verbose = options.verbose;
  settings.writeList = options.writeSplitList;
  settings.typOnly = options.typOnly;
  settings.shortHeader = options.shortHeader;
  settings.mpsName = mpsFileNameOf(options);
  if (options.mapsetNameGiven) settings.mapsetName = options.mapsetName;
  return settings;
}

}  // namespace vuk

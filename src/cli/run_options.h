// The settings of one run, filled by the command line parser and read by
// every command afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vuk {

struct RunOptions {
  std::string outputName;  // join: output file; split commands: output directory
  bool outputNameGiven = false;
  std::string mapsetName;
  bool mapsetNameGiven = false;
  std::string mapsetFilesName;  // -S -n; "mapset" when not given or empty
  bool mapsetFilesNameGiven = false;
  std::string newMapName;
  bool newMapNameGiven = false;

  char command = 0;  // the letter of the command, 0 when none was given
  bool verbose = false;
  bool infoReport = false;
  bool jsonReport = false;  // -J: the report as one JSON document
  uint8_t priority = 255;  // 255 = not given
  uint8_t transparency = 0;  // -w -t 1, -w -n 255
  bool shortHeader = false;
  bool limitPreviewLongitude = false;
  bool limitMapLongitude = false;
  uint8_t idMask = 0;  // 1 = Family ID, 3 = Family and Product ID
  bool convertToNt = false;
  bool tdbVersion3 = false;
  bool noDem = false;
  bool noRouting = false;
  uint8_t mapIdMode = 0;  // 1 set, 2 add, 255 subtract
  bool noMpsSubfile = false;
  bool useOtherData = false;
  bool refreshHeaderDate = false;
  uint8_t typFixMask = 0;  // 1 Family ID, 2 Product ID, 4 code page
  bool writeSplitList = false;
  uint8_t labelCase = 0;  // 1 upper, 2 lower, 3 first character upper
  bool addEmptyDem = false;
  bool marineTdb = false;
  uint8_t treParamCount = 0;  // 7 = three values, 15 = four
  std::array<uint8_t, 4> treParams{};
  uint8_t versionMask = 0;  // VersionValues::mask
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  uint8_t mapSourceFlag = 0;
  std::array<char, 12> productCode{};  // blank padded; all zero when not given
  bool typOnly = false;
  bool replaceTyp = false;
  uint8_t mpsFileName = 0;  // 1 "MAPSOURC.MPS", 2 "BLUCHART.MPS"
  uint8_t mpsIdMask = 0;
  uint32_t blockSizeKb = 0;
  uint32_t partSizeMib = 0;  // -j -p; 0 = not given
  uint32_t familyId = 0;
  uint32_t productId = 0;
  uint32_t typFamilyId = 0;
  uint32_t typProductId = 0;
  uint32_t typCodePage = 0;
  uint32_t mapsetCodePage = 0;
  uint32_t newMapId = 0;
  uint32_t mpsFamilyId = 0;
  uint32_t mpsProductId = 0;
  int32_t latMin = 0;
  int32_t latMax = 0;
  int32_t lonMin = 0;
  int32_t lonMax = 0;
};

}  // namespace vuk

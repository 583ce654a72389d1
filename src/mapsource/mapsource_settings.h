// The options a MapSource package is made with.
#pragma once

#include <cstdint>
#include <string>

namespace vuk {

// The limit box of -l and -L, in map units of 360/2^24 degrees (about -89.5,
// 89.5, -178.5 and 178.5 degrees).
constexpr int32_t limitLatMin = -4171002;
constexpr int32_t limitLatMax = 4171002;
constexpr int32_t limitLonMin = -8318702;
constexpr int32_t limitLonMax = 8318702;

struct MapSourceSettings {
  // Folder every package file is written to; empty for the current folder.
  std::string outputPath;
  // -n: base name of the package files; "mapset" when empty.
  std::string filesName;
  // -m: name of the package; empty when not given.
  std::string mapsetName;
  // -f: Family and Product ID; both 0 when not given.
  uint32_t familyId = 0;
  uint32_t productId = 0;
  // -c: code page of the package; 0 when not given.
  uint32_t codePage = 0;
  // -l or -L: the preview keeps inside the limit box; -L: the maps do too.
  bool limitPreviewLongitude = false;
  bool limitMapLongitude = false;
  int32_t latMin = limitLatMin;
  int32_t latMax = limitLatMax;
  int32_t lonMin = limitLonMin;
  int32_t lonMax = limitLonMax;
  // -3: the older product file layout where the maps allow it.
  bool tdbVersion3 = false;
  // -r: a marine product.
  bool marine = false;
  // The program's version text, named in the product file's notice.
  std::string versionText;
};

}  // namespace vuk

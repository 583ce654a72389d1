// What the split commands take from the command line.
#pragma once

#include <string>

#include "mapsource/mapsource_settings.h"
#include "writer/mps_writer.h"

namespace vuk {

struct SplitSettings {
  // -S: the maps are split by the MapSource rules and the package follows.
  bool forMapSource = false;
  std::string outputPath;     // -o: the output directory; empty for the current one
  bool verbose = false;       // -v
  bool writeList = false;     // -t: names of the written files in split.lst
  bool typOnly = false;       // -s -x: only TYP data
  bool shortHeader = false;   // -h: prefer the smallest block size
  MpsFileName mpsName = MpsFileName::likeInputs;  // -G -l, -n
  std::string mapsetName;     // -m
  // -S: an empty DEM subfile for every classic or NT map that has none (-q).
  bool addEmptyDem = false;
  // -S: the package made after the split; its limit box and -L also keep
  // maps beyond the area out of the split.
  MapSourceSettings mapSource;
};

}  // namespace vuk

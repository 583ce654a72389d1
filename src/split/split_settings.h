// What the split commands take from the command line.
#pragma once

#include <string>

#include "mapsource/mapsource_settings.h"
#include "writer/mps_writer.h"

namespace vuk {

enum class SplitCommand {
  maps,        // -s: one-map images and data files
  mapSource,   // -S: the same for installation into MapSource
  families,    // -G: one image per Family ID
  subfiles,    // -g: every subfile as a file
  emptyMaps,   // -k: map-source templates and bounding-box lists
};

struct SplitSettings {
  SplitCommand command = SplitCommand::maps;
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

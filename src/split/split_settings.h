// What the split commands take from the command line.
#pragma once

#include <string>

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
};

}  // namespace vuk

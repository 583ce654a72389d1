// What the split did with each input and each of its maps. The MapSource
// package reads it after every input was split: which file each map went
// to, under which number, with which description, and what was left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/image_layout.h"

namespace vuk {

struct MapSplitRecord {
  std::string fileName;       // the file written for the map (without the directory)
  std::string outputStem;     // image: the first 8 characters of its file name; data file: the whole name
  uint32_t outputNumber = 0;  // the number the file was named after; 0 when named after the map name
  std::string description;    // what the image header carries
  std::string storedName;     // image: the 8-character name its subfiles are stored under; empty when they keep theirs
  bool written = false;       // a file of the map was written in this run
  bool outOfArea = false;     // outside the mapset area, not written
  uint32_t addedDemSize = 0;  // size of an empty DEM added to the map; 0 for none
  MapLayout plan;             // the per-map plan of an image
};

struct InputSplitRecord {
  std::string baseName;               // stand-alone inputs and -k: the input's base name
  std::vector<MapSplitRecord> maps;   // by map index
};

}  // namespace vuk

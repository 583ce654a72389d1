// What the split did with each input and each of its maps. The MapSource
// package reads it after every input was split: which file each map went
// to, under which number, with which description, and what was left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapsource/packaged_input.h"
#include "writer/image_layout.h"

namespace vuk {

struct MapSplitRecord {
  std::string fileName;  // the file written for the map (without the directory)
  bool written = false;  // a file of the map was written in this run
  MapLayout plan;        // the per-map plan of an image
  PackagedMap package;   // what the package reads: file stem, number, description, stored name, area, added DEM
};

struct InputSplitRecord {
  std::string baseName;               // stand-alone inputs and -k: the input's base name
  std::vector<MapSplitRecord> maps;   // by map index
};

}  // namespace vuk

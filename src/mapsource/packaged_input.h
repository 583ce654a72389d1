// What the MapSource split records about each input and each of its maps,
// for the package written after the split: which file a map went to, under
// which number and name, with which description, and whether an empty DEM
// was added. The split fills one PackagedInput per input, in run order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "img/img_file.h"

namespace vuk {

// A subfile of an image that was in the output folder before the run.
struct FoundSubfile {
  uint32_t kind = kindNone;
  uint32_t size = 0;
  std::array<char, 8> name{};
};

struct PackagedMap {
  // The map lies outside the mapset area and was not written.
  bool outOfArea = false;
  // Number the map's file was named after; 0 when named after the map name.
  uint32_t outputNumber = 0;
  // One-map image: the first 8 characters of its file name; data file: the
  // whole file name. Empty when the map was not written.
  std::string outputStem;
  // The description written into the image header (at most 50 characters).
  std::string description;
  // The 8-character name the map's subfiles are stored under in the written
  // image (the renamed "I%07X" name, or the map's own name); empty when they
  // keep the names they have in the input.
  std::string storedName;
  // Size of the empty DEM subfile added to the map's image; 0 for none.
  uint32_t addedDemSize = 0;
  // The map's image was in the output folder before the run (the input kept
  // whole, or a file of the image's name that was passed over): the
  // subfiles of its map as that file holds and names them, which the
  // package lists instead of the input's. Empty when this run wrote the
  // image or no such file could be read.
  std::vector<FoundSubfile> foundSubfiles;

  bool imageFound() const { return !foundSubfiles.empty(); }
};

struct PackagedInput {
  const ImgFile* file = nullptr;
  // A stand-alone input: the name it was copied under (or found) in the
  // output folder; empty when it was not placed there.
  std::string baseName;
  // One record per map of the file, at the index the map has in file->maps.
  std::vector<PackagedMap> maps;

  PackagedInput() = default;
  explicit PackagedInput(const ImgFile& input) : file(&input), maps(input.maps.size()) {}

  // The record of a map of the file; a default one when the split left no
  // record for it.
  const PackagedMap& of(uint32_t mapIndex) const {
    static const PackagedMap none;
    return mapIndex < maps.size() ? maps[mapIndex] : none;
  }
};

}  // namespace vuk

// Inputs for the MapSource package tests: crafted TRE headers with bounds and
// zoom levels, and loaded containers with the records the MapSource split
// leaves on each map.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "mapsource/mapsource_settings.h"
#include "mapsource/packaged_input.h"
#include "io/format.h"
#include "test_support.h"

namespace vuktest {

using Bytes = std::vector<uint8_t>;

// Zoom-level records of a TRE: level byte (0x80 = inherited) and bits.
using Levels = std::vector<std::pair<uint8_t, uint8_t>>;

// A 188-byte TRE header with bounds in map units, the date 2021-03-04
// 05:06:07 and the zoom-level table right behind it.
inline Bytes craftedTre(uint32_t mapId, int32_t north, int32_t east, int32_t south, int32_t west,
                        const Levels& levels = {{0x81, 20}, {0, 24}}) {
  Bytes b(188 + 4 * levels.size(), 0);
  putU16(b, 0, 188);
  putText(b, 2, "GARMIN TRE");
  putU16(b, 14, 2021);
  b[16] = 3;
  b[17] = 4;
  b[18] = 5;
  b[19] = 6;
  b[20] = 7;
  putU24(b, 0x15, north);
  putU24(b, 0x18, east);
  putU24(b, 0x1b, south);
  putU24(b, 0x1e, west);
  putU32(b, 0x21, 188);
  putU32(b, 0x25, static_cast<uint32_t>(4 * levels.size()));
  putU32(b, 0x74, mapId);
  for (size_t i = 0; i < levels.size(); ++i) {
    b[188 + 4 * i] = levels[i].first;
    b[189 + 4 * i] = levels[i].second;
    b[190 + 4 * i] = 1;
  }
  return b;
}

// Degrees as map units.
inline int32_t units(double degrees) { return static_cast<int32_t>(degrees * 16777216.0 / 360.0); }

// Loaded inputs with the records the split leaves: every map with TRE
// information and a number went to "%08u.img", its subfiles stored under
// "I%07X" of that number.
class PackageInputs {
 public:
  vuk::PackagedInput& add(const std::string& path) { return place(std::make_unique<LoadedImage>(path)); }
  vuk::PackagedInput& add(const Bytes& bytes) { return place(std::make_unique<LoadedImage>(bytes)); }

  std::vector<vuk::PackagedInput>& inputs() { return inputs_; }
  const vuk::ImgFile& file(size_t i) const { return images_.at(i)->file; }
  // The record of the map of input i whose name is name.
  vuk::PackagedMap& map(size_t i, const std::string& name) {
    const vuk::ImgFile& f = file(i);
    for (size_t m = 0; m < f.maps.size(); ++m)
      if (std::string(f.maps[m].name.data(), 8).rfind(name, 0) == 0) return inputs_[i].maps[m];
    throw std::runtime_error("no map " + name);
  }

 private:
  vuk::PackagedInput& place(std::unique_ptr<LoadedImage> image) {
    if (!image->loaded) throw std::runtime_error("not loaded: " + image->output);
    vuk::PackagedInput input(image->file);
    if (image->file.isStandalone()) input.baseName = vuk::baseName(image->file.path);
    for (size_t m = 0; m < image->file.maps.size(); ++m) {
      const vuk::ImgMap& map = image->file.maps[m];
      vuk::PackagedMap& record = input.maps[m];
      if (image->file.tre(map) != nullptr && map.mapNumber != 0) {
        char name[16];
        std::snprintf(name, sizeof name, "%08u", map.mapNumber);
        record.outputStem = name;
        record.outputNumber = map.mapNumber;
        std::snprintf(name, sizeof name, "I%07X", map.mapNumber);
        record.storedName = name;
        record.description = "MAP " + record.outputStem;
      } else if (map.mapClass == vuk::classTyp || map.mapClass == vuk::classTrf) {
        std::string stem(map.name.data(), 8);
        stem.erase(stem.find_last_not_of(' ') + 1);
        record.outputStem = stem + (map.mapClass == vuk::classTyp ? ".TYP" : ".TRF");
      }
    }
    images_.push_back(std::move(image));
    inputs_.push_back(std::move(input));
    return inputs_.back();
  }

  std::vector<std::unique_ptr<LoadedImage>> images_;
  std::vector<vuk::PackagedInput> inputs_;
};

}  // namespace vuktest

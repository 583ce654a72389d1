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
  std::vector<std::array<uint8_t, 3>> records;
  for (const auto& [level, bits] : levels) records.push_back({level, bits, 1});
  return TreBuilder(188 + 4 * levels.size())
      .date(2021, 3, 4, 5, 6, 7)
      .bounds(north, east, south, west)
      .levels(188, records)
      .mapId(mapId)
      .bytes();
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

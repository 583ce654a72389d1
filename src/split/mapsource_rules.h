// The rules of the MapSource split (-S): maps without a number of their own
// are numbered from a value drawn from the input's header, the subfiles of
// an image are stored under "I%07X" of its number, only the subfile kinds a
// map manager reads go into an image, a container that is a numbered
// one-map image in the output directory already is used as it is, maps
// beyond the mapset area are left out, -q adds an empty DEM to maps that
// have none, and once every input is split the package is written.
#pragma once

#include "split/map_split_rules.h"
#include "split/split_settings.h"

namespace vuk {

// The kinds a one-map image of a classic or NT map holds under -S: SRT,
// DEM, LBL, NET, NOD, RGN, TRE and GMP.
constexpr uint32_t mapSourceImageKinds = 0x3fc00;

// The first number the MapSource split gives to maps of an input that carry
// none: the CRC-32 of the first 144 bytes of its header area, with bits 11
// and 23 forced to 0 and 1.
uint32_t firstMapSourceNumber(const ImgFile& file);

// The number a path names when its base name is exactly eight decimal digits
// and ".img" (any case), from 1 to 99999998; 0 otherwise. "/", ":" and "\"
// all end a folder name here.
uint32_t numberedImageName(const std::string& path);

class MapSourceRules : public MapSplitRules {
 public:
  explicit MapSourceRules(const SplitSettings& settings) : settings_(settings) {}

  WholeFileAnswer wholeFile(const ImgFile& file, InputSplitRecord& record, Messages& messages) const override;
  void noteExistingStandalone(const ImgFile& file, Messages& messages) const override;
  MapTreatment treatmentOf(const ImgMap& map) const override;
  uint32_t firstFreeNumber(const ImgFile& file) const override;
  std::optional<std::array<char, 8>> subfileName(const ImgMap& map, uint32_t number) const override;
  bool outsideArea(const ImgFile& file, const ImgMap& map, Messages& messages) const override;
  uint32_t addedDemSize(const ImgFile& file, const ImgMap& map) const override;
  bool appendAddedDem(const ImgFile& file, const ImgMap& map, ImageWriter& writer, const std::array<char, 8>& name,
                      Messages& messages) const override;
  bool finishRun(std::span<const ImgFile> inputs, std::span<const InputSplitRecord> records,
                 const RunContext& context, SplitList& list) override;

 private:
  // The map's TRE box lies beyond the area: the limit box under -L, beyond
  // 90 degrees of latitude otherwise.
  bool beyondArea(const TreInfo& tre) const;

  const SplitSettings& settings_;
};

}  // namespace vuk

/*
 * Gives the plain split its default answer to each hook, so a derived rule set overrides only what
 * it treats differently. The answers split the container, make every map an image or a data file
 * by its class, and leave names, area and DEM alone. No state is kept between calls.
 */
#include "split/map_split_rules.h"

namespace vuk {

WholeFileAnswer MapSplitRules::wholeFile(const ImgFile&, InputSplitRecord&, Messages&) const {
  return WholeFileAnswer::split;
}

void MapSplitRules::noteExistingStandalone(const ImgFile& file, Messages& messages) const {
  messages.message("Split map, data file %s.\n", file.path.c_str());
}

MapTreatment MapSplitRules::treatmentOf(const ImgMap& map) const {
  switch (map.mapClass) {
    case classTrf:
    case classTyp:
    case classMmr:
    case classMd2:
    case classIsm:
    case classQsi:
    case classSid:
    case classMps:
    case classOther:
      // The mask is 0 because a data file takes no selection of subfile kinds.
      return {MapOutput::dataFile, 0};
    default:
      // SRT and index maps, classic and NT maps, and whatever has no class
      // of its own.
      return {MapOutput::image, allImageKinds};
  }
}

uint32_t MapSplitRules::firstFreeNumber(const ImgFile&) const { return 0; }

std::optional<std::array<char, 8>> MapSplitRules::subfileName(const ImgMap&, uint32_t) const {
  return std::nullopt;
}

bool MapSplitRules::outsideArea(const ImgFile&, const ImgMap&, Messages&) const { return false; }

uint32_t MapSplitRules::addedDemSize(const ImgFile&, const ImgMap&) const { return 0; }

bool MapSplitRules::appendAddedDem(const ImgFile&, const ImgMap&, ImageWriter&, const std::array<char, 8>&,
                                   Messages&) const {
  // True means no failure; with addedDemSize at 0 there is nothing to append.
  return true;
}

bool MapSplitRules::finishRun(std::span<const ImgFile>, std::span<const InputSplitRecord>, const RunContext&,
                              SplitList&) {
  return true;
}

}  // namespace vuk

/*
 * Decides what the maps of a container become when the split is to end in a MapSource package.
 * wholeFile may settle a one-map input without splitting it; otherwise the other hooks answer for
 * treatment, number, subfile name, area and added DEM. beyondArea is the one box test behind both
 * wholeFile and outsideArea. The settings are held by reference and must outlive the rules.
 * finishRun has to come last, because it joins the records of the inputs into what
 * packageForMapSource receives.
 */
#include "split/mapsource_rules.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "io/crc32.h"
#include "io/file_handle.h"
#include "io/format.h"
#include "io/output_file.h"
#include "mapsource/empty_dem.h"
#include "mapsource/found_image.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/package.h"

namespace vuk {

namespace {

constexpr size_t numberedHeaderBytes = 144;
constexpr uint32_t numberBitsKept = 0x7ff7ff;
constexpr uint32_t numberBitSet = 0x800000;
constexpr uint32_t highestKeptNumber = 99999998;
// 90 degrees in map units.
constexpr int32_t quarterTurn = 0x400000;

// The part of a path behind its last "/", ":" or "\".
std::string lastPathPart(const std::string& path) {
  const size_t cut = path.find_last_of("/:\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool endsWithImg(const std::string& text) {
  if (text.size() < 4) return false;
  std::string end = text.substr(text.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return end == ".img";
}

}  // namespace

uint32_t firstMapSourceNumber(const ImgFile& file) {
  const size_t length = std::min(numberedHeaderBytes, file.headerArea.size());
  // The mask also drops bits 24 to 31, so the result lies from 0x800000 to 0xFFF7FF, below
  // highestKeptNumber. A CRC of 0x12345FFF becomes 0x3457FF after the mask and 0xB457FF with the
  // top bit set.
  return (crc32(file.headerArea.data(), length) & numberBitsKept) | numberBitSet;
}

uint32_t numberedImageName(const std::string& path) {
  if (!endsWithImg(path)) return 0;
  const std::string base = lastPathPart(path);
  if (base.size() != 12 || !endsWithImg(base)) return 0;
  uint32_t number = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (base[i] < '0' || base[i] > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(base[i] - '0');
  }
  // Eight digits cannot overflow 32 bits. "maps/00012345.IMG" gives 12345, while 00000000 and
  // 99999999 both give 0, which callers read as not numbered.
  return number >= 1 && number <= highestKeptNumber ? number : 0;
}

bool MapSourceRules::beyondArea(const TreInfo& tre) const {
  const MapBounds box = mapBounds(tre);
  const MapSourceSettings& limits = settings_.mapSource;
  // One edge past a limit is enough, so a map lying partly outside counts as beyond; an edge
  // exactly on the limit still counts as inside.
  if (limits.limitMapLongitude)
    return box.north > limits.latMax || box.south < limits.latMin || box.west < limits.lonMin ||
           box.east > limits.lonMax;
  return box.north > quarterTurn || box.south < -quarterTurn;
}

// The tests run from cheap refusals to the area check, and each refusal returns split before the
// record is touched. A single map that is neither classic nor NT is kept with its record left
// unfilled.
WholeFileAnswer MapSourceRules::wholeFile(const ImgFile& file, InputSplitRecord& record, Messages& messages) const {
  if (file.maps.size() != 1 || record.maps.size() != 1) return WholeFileAnswer::split;
  if (!fileExists(joinOutputPath(settings_.outputPath, baseName(file.path)))) return WholeFileAnswer::split;
  const ImgMap& map = file.maps.front();
  if (map.isClassicOrNt()) {
    // A map that is to gain an empty DEM must be written anew.
    if (settings_.addEmptyDem && !file.hasDem(map)) return WholeFileAnswer::split;
    const uint32_t number = numberedImageName(file.path);
    if (number == 0) return WholeFileAnswer::split;
    // Filled before the area test, so an outside map is recorded too. The file name is what later
    // lets finishRun read the kept image from the output directory.
    record.maps.front().fileName = baseName(file.path);
    PackagedMap& kept = record.maps.front().package;
    // Cut with lastPathPart, as numberedImageName does, so the stem is exactly the eight digits
    // just checked.
    kept.outputStem = lastPathPart(file.path).substr(0, 8);
    kept.outputNumber = number;
    kept.description = file.description();
    if (const TreInfo* tre = file.tre(map); tre != nullptr && beyondArea(*tre)) {
      kept.outOfArea = true;
      messages.message("File %s out of mapset area.\n", file.path.c_str());
      return WholeFileAnswer::outside;
    }
  }
  messages.message("Using original file %s for mapset.\n", file.path.c_str());
  return WholeFileAnswer::keep;
}

void MapSourceRules::noteExistingStandalone(const ImgFile& file, Messages& messages) const {
  messages.message("Using original file %s for mapset.\n", file.path.c_str());
}

MapTreatment MapSourceRules::treatmentOf(const ImgMap& map) const {
  switch (map.mapClass) {
    case classSrt:
    case classIndex:
      return {MapOutput::image, allImageKinds};
    case classMpc:
    case classNt:
      return {MapOutput::image, mapSourceImageKinds};
    case classTrf:
    case classTyp:
    case classMmr:
    case classMd2:
      return {MapOutput::dataFile, 0};
    default:
      // Maps without a class of their own, JCV and the data a map manager
      // does not install (ISM, QSI, SID, MPS and others).
      return {MapOutput::skipped, 0};
  }
}

uint32_t MapSourceRules::firstFreeNumber(const ImgFile& file) const { return firstMapSourceNumber(file); }

std::optional<std::array<char, 8>> MapSourceRules::subfileName(const ImgMap& map, uint32_t number) const {
  if (number == 0) return map.name;
  char text[16];
  // Seven hex digits hold numbers below 0x10000000, and only then does the text fill the eight
  // characters exactly: 12345678 becomes "I0BC614E".
  std::snprintf(text, sizeof text, "I%07X", number);
  std::array<char, 8> name;
  std::copy_n(text, name.size(), name.begin());
  return name;
}

bool MapSourceRules::outsideArea(const ImgFile& file, const ImgMap& map, Messages& messages) const {
  const TreInfo* tre = file.tre(map);
  // A map without TRE data has no box to test and is never left out here.
  if (tre == nullptr || !beyondArea(*tre)) return false;
  if (settings_.verbose) messages.message("Map %8s out of mapset area.\n", map.nameText().c_str());
  return true;
}

uint32_t MapSourceRules::addedDemSize(const ImgFile& file, const ImgMap& map) const {
  if (!settings_.addEmptyDem || !map.isClassicOrNt() || file.hasDem(map)) return 0;
  const TreInfo* tre = file.tre(map);
  if (tre == nullptr) return 0;
  const uint32_t levels = demLevelCount(*tre);
  // A count of 0 levels means no DEM, which also keeps appendAddedDem from being called for this
  // map.
  return levels == 0 ? 0 : emptyDemSize(levels);
}

bool MapSourceRules::appendAddedDem(const ImgFile& file, const ImgMap& map, ImageWriter& writer,
                                    const std::array<char, 8>& name, Messages& messages) const {
  const TreInfo* tre = file.tre(map);
  if (tre == nullptr) return true;
  // The level count must come from demLevelCount as in addedDemSize, or the bytes appended would
  // not match the size announced there.
  const std::vector<uint8_t> dem = buildEmptyDem(mapBounds(*tre), treDate(*tre), demLevelCount(*tre));
  if (reportFailure(messages, writer.append(dem.data(), dem.size()))) return false;
  return !reportFailure(messages, writer.endSubfile(directoryName(name, {'D', 'E', 'M'})));
}

bool MapSourceRules::finishRun(std::span<const ImgFile> inputs, std::span<const InputSplitRecord> records,
                               const RunContext& context, SplitList& list) {
  std::vector<PackagedInput> packaged;
  packaged.reserve(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    // An entry is made for every input, even one without a record, so that packaged keeps the
    // order and indexes of inputs.
    PackagedInput& input = packaged.emplace_back(inputs[i]);
    if (i >= records.size()) continue;
    const InputSplitRecord& split = records[i];
    input.baseName = split.baseName;
    for (size_t m = 0; m < input.maps.size() && m < split.maps.size(); ++m) {
      const MapSplitRecord& map = split.maps[m];
      input.maps[m] = map.package;
      // An image this run did not write is listed as the file there holds it.
      if (!map.written && !map.package.outOfArea && !map.fileName.empty() &&
          inputs[i].tre(inputs[i].maps[m]) != nullptr)
        input.maps[m].foundSubfiles = readFoundImage(joinOutputPath(settings_.outputPath, map.fileName));
    }
  }
  RunContext run = context;
  std::vector<std::string> listed;
  const bool made = packageForMapSource(packaged, settings_.mapSource, run, listed);
  // The names are listed before made is returned, so files the package step reported go to the
  // list even when that step failed.
  for (const std::string& name : listed)
    if (!list.add(name)) return false;
  return made;
}

}  // namespace vuk

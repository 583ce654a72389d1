/*
 * Builds the text of the preview map in one string and writes it out, followed by an empty DEM
 * when all maps have elevation data. The map number is settled first and kept in the summary,
 * because the text, the DEM's file name and later the product file use it. Map rectangles and the
 * background go through one routine that limits, widens and cuts them, with the limit mode
 * choosing how.
 */
#include "mapsource/preview_source.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "io/coordinates.h"
#include "io/format.h"
#include "mapsource/empty_dem.h"
#include "mapsource/package_file.h"

namespace vuk {

namespace {

constexpr uint32_t previewBlockMask = 0x7ff;
constexpr uint32_t largestPreviewSpread = 2046;
constexpr double mostLongitude = 178.5;
constexpr double mostLatitude = 89.5;
constexpr double widestPiece = 178.0;

}  // namespace

uint32_t choosePreviewMapNumber(const MapsetSummary& summary) {
  const uint32_t last = summary.maxMapNumber;
  // Setting the low 11 bits gives a number above the last map's: maps 10000 to 10100 give 10239. A
  // last number with those bits already set would come out unchanged and collide with its map, so
  // it takes the fallback.
  if (last - summary.minMapNumber <= largestPreviewSpread && (last | previewBlockMask) != last)
    return last | previewBlockMask;
  return highestPreviewNumber;
}

std::string previewText(std::string text) {
  // The cast keeps bytes from 0x80 up, which are negative where char is signed, from being taken
  // for control bytes.
  for (char& c : text)
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  return text;
}

void appendPreviewPolygon(std::string& out, const std::string& typeLine, const std::string& labelLine,
                          const MapBounds& box, PreviewLimit limit, unsigned bits, const MapSourceSettings& settings) {
  MapBounds b = box;
  if (limit != PreviewLimit::none) {
    b.south = std::max(b.south, settings.latMin);
    b.north = std::min(b.north, settings.latMax);
    b.west = std::max(b.west, settings.lonMin);
    b.east = std::min(b.east, settings.lonMax);
  }
  double north = unitsToDegrees(b.north);
  double south = unitsToDegrees(b.south);
  double east = unitsToDegrees(b.east);
  double west = unitsToDegrees(b.west);
  northEdge(north, bits);
  southEdge(south, bits);
  eastEdge(east, bits);
  westEdge(west, bits);
  // Widening can push an edge past the box again, so the degrees are limited a second time.
  if (limit != PreviewLimit::none && settings.limitPreviewLongitude && settings.limitMapLongitude) {
    east = std::min(east, mostLongitude);
    west = std::max(west, -mostLongitude);
    north = std::min(north, mostLatitude);
    south = std::max(south, -mostLatitude);
  }

  // The longitudes where the pieces meet, from west to east.
  std::vector<double> edges{west};
  const double span = east - west;
  if (limit == PreviewLimit::map && span > 2 * widestPiece) {
    // The middle piece is 178 degrees wide and the outer two share the rest: -178.5 to 178.5 gives
    // h = 89.5 and cuts at -89 and 89.
    const double h = (span - widestPiece) / 2;
    edges.insert(edges.end(), {west + h, east - h});
  } else if (limit == PreviewLimit::map && span > widestPiece) {
    // One cut is enough here: -100 to 100 is cut at 78, into pieces of 178 and 22 degrees.
    edges.push_back(west + widestPiece);
  } else if (span > mostLongitude) {
    // Backgrounds and unlimited rectangles are cut into equal thirds, so a span of 357 degrees
    // gives three pieces of 119.
    edges.insert(edges.end(), {west + span / 3, east - span / 3});
  }
  edges.push_back(east);

  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const double lo = edges[i];
    const double hi = edges[i + 1];
    appendFormat(out, "%s[POLYGON]\n", "");
    appendFormat(out, "%s%s\n", "", typeLine.c_str());
    appendFormat(out, "%s%s\n", "", labelLine.c_str());
    // Latitude comes first in each pair; the corners run south-east, south-west, north-west,
    // north-east.
    appendFormat(out, "%sData0=(%1.7lf,%1.7lf),(%1.7lf,%1.7lf),(%1.7lf,%1.7lf),(%1.7lf,%1.7lf)\n", "", south, hi,
                 south, lo, north, lo, north, hi);
    appendFormat(out, "%s[END]\n", "");
  }
  out += "\n";
}

std::string buildPreviewSource(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                               const MapSourceSettings& settings) {
  std::string out;
  const uint32_t number = summary.previewMapNumber;
  out += "[IMG ID]\n";
  appendFormat(out, ";ID=I%07X\n", number);
  appendFormat(out, "ID=%08u\n", number);
  out += "Name=Preview Map\n";
  out += ";LBLcoding=9\n";
  appendFormat(out, ";CodePage=%u\n", summary.packageCodePage);
  out += "Preprocess=N\n";
  out += "Preview=Y\n";
  out += ";TreSize=511\n";
  out += ";RgnLimit=4000\n";
  out += "Levels=2\n";
  appendFormat(out, "Level0=%u\n", summary.previewBits);
  // The second level is two bits coarser; previewBits must be at least 2, or the unsigned
  // subtraction wraps.
  appendFormat(out, "Level1=%u\n", summary.previewBits - 2u);
  out += "Zoom0=0\n";
  out += "Zoom1=1\n";
  out += "[END-IMG ID]\n";
  out += "\n";

  const unsigned bits = summary.previewBits;
  const bool limited = settings.limitPreviewLongitude;
  for (const PackagedInput& input : inputs) {
    const ImgFile& file = *input.file;
    for (const auto& [index, map] : file.mapsInOrder()) {
      const PackagedMap& record = input.of(index);
      const TreInfo* tre = file.tre(map);
      // Without a TRE there are no bounds to draw.
      if (record.outOfArea || tre == nullptr) continue;
      // The separator is the seven characters ~[0x1d], not a control byte. The two texts are
      // cleaned because a line break in either would end the label early.
      const std::string label =
          "Label=" + previewText(record.description) + "~[0x1d]" + previewText(record.outputStem);
      appendPreviewPolygon(out, "Type=0x4a", label, mapBounds(*tre), limited ? PreviewLimit::map : PreviewLimit::none,
                           bits, settings);
    }
  }

  int32_t south = summary.south;
  int32_t west = summary.west;
  if (limited) {
    // std::clamp requires each minimum in the settings to be no greater than its maximum.
    south = std::clamp(south, settings.latMin, settings.latMax);
    west = std::clamp(west, settings.lonMin, settings.lonMax);
  }
  double latitude = unitsToDegrees(south);
  double longitude = unitsToDegrees(west);
  southEdge(latitude, bits);
  westEdge(longitude, bits);
  if (limited && settings.limitMapLongitude) {
    longitude = std::clamp(longitude, -mostLongitude, mostLongitude);
    latitude = std::clamp(latitude, -mostLatitude, mostLatitude);
  }
  appendFormat(out, "%s[POI]\n", "");
  appendFormat(out, "%s%s\n", "", "Type=0x0b00");
  appendFormat(out, "%s%s\n", "", "Label=VukForge Preview");
  appendFormat(out, "%sData0=(%1.7lf,%1.7lf)\n", "", latitude, longitude);
  appendFormat(out, "%s[END]\n", "");
  out += "\n";

  const MapBounds box{summary.north, summary.east, summary.south, summary.west};
  appendPreviewPolygon(out, "Type=0x4b", "Background=Y", box, limited ? PreviewLimit::background : PreviewLimit::none,
                       bits, settings);
  return out;
}

bool writePreviewSource(std::span<const PackagedInput> inputs, MapsetSummary& summary,
                        const MapSourceSettings& settings, const std::string& filesName, RunContext& context) {
  // Must come before the text is built, which prints this number.
  summary.previewMapNumber = choosePreviewMapNumber(summary);
  const std::string source = buildPreviewSource(inputs, summary, settings);
  if (writePackageFile(settings.outputPath, filesName + ".mp", source, context, true) !=
      PackageFileResult::written)
    return false;

  if (!summary.allHaveDem()) return true;
  const MapBounds box{summary.north, summary.east, summary.south, summary.west};
  const std::vector<uint8_t> dem = buildEmptyDem(box, headerDate(context.time), 1);
  char name[32];
  std::snprintf(name, sizeof name, "%08u.DEM", summary.previewMapNumber);
  return writePackageFile(settings.outputPath, name, dem.data(), dem.size(), context) ==
         PackageFileResult::written;
}

}  // namespace vuk

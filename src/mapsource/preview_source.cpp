/*
 * Draws the preview map of a package and writes it as source text, as an image and, when every map
 * has elevation data, with an empty DEM. buildPreviewMap turns the summary and the bounds of the
 * maps into a PreviewMap, with addPreviewPolygon splitting boxes that are too wide. Both the text
 * and the image are made from that one PreviewMap, so they show the same objects.
 * writePreviewSource leads these steps and stores the preview's map number in the caller's
 * summary, which the package writers after it are given too.
 */
#include "mapsource/preview_source.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "io/coordinates.h"
#include "io/format.h"
#include "mapsource/empty_dem.h"
#include "mapsource/package_file.h"
#include "overview/overview_map.h"

namespace vuk {

namespace {

// The low 11 bits; setting them all gives the last number of a block of 2048.
constexpr uint32_t previewBlockMask = 0x7ff;
constexpr uint32_t largestPreviewSpread = 2046;
constexpr double mostLongitude = 178.5;
constexpr double mostLatitude = 89.5;
constexpr double widestPiece = 178.0;

}  // namespace

// Takes the last number of the block that holds the highest map number, which lies above every map
// of the set. Maps 63240001 to 63240010 give 63240191. When the highest map already has that last
// number, or the maps spread too far, the fixed number is used.
uint32_t choosePreviewMapNumber(const MapsetSummary& summary) {
  const uint32_t last = summary.maxMapNumber;
  // Without numbered maps the subtraction 0 - 99999999 wraps to a huge unsigned value, so the test
  // fails and the fixed number is returned.
  if (last - summary.minMapNumber <= largestPreviewSpread && (last | previewBlockMask) != last)
    return last | previewBlockMask;
  return highestPreviewNumber;
}

// Without this a line break in a description would start a new line in the source text.
std::string previewText(std::string text) {
  for (char& c : text)
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  return text;
}

// Adds the box as one polygon or as two or three side by side. Only the type, label and background
// flag of like are used; shape, points and group are set here.
void addPreviewPolygon(PreviewMap& map, const PreviewObject& like, const MapBounds& box, PreviewLimit limit,
                       const MapSourceSettings& settings) {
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
  // These calls change the degrees in place to suit the bits of the map. That is why the limit,
  // already applied in map units, is applied once more below when the maps are limited too.
  northEdge(north, map.bits);
  southEdge(south, map.bits);
  eastEdge(east, map.bits);
  westEdge(west, map.bits);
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
    // The middle piece is 178 degrees wide and the outer two share the rest. A span of 357 from
    // -178.5 gives h = 89.5 and cuts at -89 and 89.
    const double h = (span - widestPiece) / 2;
    edges.insert(edges.end(), {west + h, east - h});
  } else if (limit == PreviewLimit::map && span > widestPiece) {
    // A span of 200 becomes pieces of 178 and 22 degrees.
    edges.push_back(west + widestPiece);
  } else if (span > mostLongitude) {
    // Reached only by the background or without a limit, as the branches above take every limited
    // map wider than 178 degrees. A span of 300 becomes three pieces of 100.
    edges.insert(edges.end(), {west + span / 3, east - span / 3});
  }
  edges.push_back(east);

  // The pieces of one box share a group, which appendPreviewObjects uses to keep them together in
  // the text.
  const uint32_t group = map.objects.empty() ? 0 : map.objects.back().group + 1;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const double lo = edges[i];
    const double hi = edges[i + 1];
    PreviewObject piece;
    piece.shape = PreviewShape::polygon;
    piece.type = like.type;
    piece.label = like.label;
    piece.background = like.background;
    piece.group = group;
    // The corners run southeast, southwest, northwest, northeast, and the first is not repeated at
    // the end.
    piece.points = {{south, hi}, {south, lo}, {north, lo}, {north, hi}};
    map.objects.push_back(std::move(piece));
  }
}

void appendPreviewObjects(std::string& out, const PreviewMap& map) {
  for (size_t i = 0; i < map.objects.size(); ++i) {
    const PreviewObject& object = map.objects[i];
    const bool polygon = object.shape == PreviewShape::polygon;
    appendFormat(out, "%s%s\n", "", polygon ? "[POLYGON]" : "[POI]");
    std::string typeLine;
    // A polygon type takes at least two hex digits and a point type four: 0x4a gives Type=0x4a,
    // 0x0b00 gives Type=0x0b00.
    appendFormat(typeLine, polygon ? "Type=0x%02x" : "Type=0x%04x", object.type);
    appendFormat(out, "%s%s\n", "", typeLine.c_str());
    std::string labelLine = "Background=Y";
    if (!object.background) {
      labelLine = "Label=";
      for (char c : object.label) {
        // The separator is spelled out as an escape in the text, while the label in the PreviewMap
        // keeps the character itself.
        if (c == previewLabelSeparator)
          labelLine += "~[0x1d]";
        else
          labelLine += c;
      }
    }
    appendFormat(out, "%s%s\n", "", labelLine.c_str());
    out += "Data0=";
    for (size_t p = 0; p < object.points.size(); ++p)
      appendFormat(out, p == 0 ? "(%1.7lf,%1.7lf)" : ",(%1.7lf,%1.7lf)", object.points[p].latitude,
                   object.points[p].longitude);
    out += "\n";
    appendFormat(out, "%s[END]\n", "");
    // An empty line closes a group, not each object, so the pieces of a split box follow each
    // other directly.
    if (i + 1 == map.objects.size() || map.objects[i + 1].group != object.group) out += "\n";
  }
}

// The order of the objects is fixed: the map polygons, the point, then the background. The map
// number is copied from the summary, so it must have been chosen before.
PreviewMap buildPreviewMap(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                           const MapSourceSettings& settings, const RunTime& date) {
  PreviewMap preview;
  preview.number = summary.previewMapNumber;
  preview.codePage = summary.packageCodePage;
  preview.bits = summary.previewBits;

  const bool limited = settings.limitPreviewLongitude;
  for (const PackagedInput& input : inputs) {
    const ImgFile& file = *input.file;
    for (const auto& [index, map] : file.mapsInOrder()) {
      const PackagedMap& record = input.of(index);
      const TreInfo* tre = file.tre(map);
      if (record.outOfArea || tre == nullptr) continue;
      PreviewObject like;
      like.type = 0x4a;
      // Each part is cleaned before joining, so the separator put between them is left untouched.
      like.label = previewText(record.description) + previewLabelSeparator + previewText(record.outputStem);
      addPreviewPolygon(preview, like, mapBounds(*tre), limited ? PreviewLimit::map : PreviewLimit::none, settings);
    }
  }

  // The point sits at the southwest corner of the whole area, which goes through the same limits
  // and edge steps as a polygon corner.
  int32_t south = summary.south;
  int32_t west = summary.west;
  if (limited) {
    south = std::clamp(south, settings.latMin, settings.latMax);
    west = std::clamp(west, settings.lonMin, settings.lonMax);
  }
  double latitude = unitsToDegrees(south);
  double longitude = unitsToDegrees(west);
  southEdge(latitude, preview.bits);
  westEdge(longitude, preview.bits);
  if (limited && settings.limitMapLongitude) {
    longitude = std::clamp(longitude, -mostLongitude, mostLongitude);
    latitude = std::clamp(latitude, -mostLatitude, mostLatitude);
  }
  PreviewObject point;
  point.shape = PreviewShape::point;
  point.type = 0x0b00;
  point.label = "VukForge Preview";
  point.group = preview.objects.empty() ? 0 : preview.objects.back().group + 1;
  point.points = {{latitude, longitude}};
  preview.objects.push_back(std::move(point));

  const MapBounds box{summary.north, summary.east, summary.south, summary.west};
  PreviewObject background;
  background.type = 0x4b;
  background.background = true;
  // The background is cut to the limit box like the maps, but its own limit kind makes a wide one
  // split into thirds. The cut is made on a copy, so box itself stays whole for the DEM.
  addPreviewPolygon(preview, background, box, limited ? PreviewLimit::background : PreviewLimit::none, settings);
  if (summary.allHaveDem()) preview.dem = buildEmptyDem(box, headerDate(date), 1);
  return preview;
}

std::string previewSourceText(const PreviewMap& map) {
  std::string out;
  const uint32_t number = map.number;
  out += "[IMG ID]\n";
  // The same number in hex and in decimal: 63240191 gives I3C4F7FF and 63240191.
  appendFormat(out, ";ID=I%07X\n", number);
  appendFormat(out, "ID=%08u\n", number);
  out += "Name=Preview Map\n";
  out += ";LBLcoding=9\n";
  appendFormat(out, ";CodePage=%u\n", map.codePage);
  out += "Preprocess=N\n";
  out += "Preview=Y\n";
  out += ";TreSize=511\n";
  out += ";RgnLimit=4000\n";
  out += "Levels=2\n";
  appendFormat(out, "Level0=%u\n", map.bits);
  appendFormat(out, "Level1=%u\n", map.bits - 2u);
  out += "Zoom0=0\n";
  out += "Zoom1=1\n";
  out += "[END-IMG ID]\n";
  out += "\n";
  appendPreviewObjects(out, map);
  return out;
}

// An empty time is enough, since the date goes only into the DEM and the text holds nothing of
// that. The preview number is used as the summary has it, not chosen here.
std::string buildPreviewSource(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                               const MapSourceSettings& settings) {
  return previewSourceText(buildPreviewMap(inputs, summary, settings, RunTime{}));
}

bool writePreviewSource(std::span<const PackagedInput> inputs, MapsetSummary& summary,
                        const MapSourceSettings& settings, const std::string& filesName, RunContext& context) {
  // Must come before buildPreviewMap, which copies the number into the map; the DEM file is named
  // after it as well.
  summary.previewMapNumber = choosePreviewMapNumber(summary);
  const PreviewMap preview = buildPreviewMap(inputs, summary, settings, context.time);
  // A source file that cannot even be created fails the package here, and the image is then not
  // tried.
  if (writePackageFile(settings.outputPath, filesName + ".mp", previewSourceText(preview), context, true) !=
      PackageFileResult::written)
    return false;

  const std::string imageName = filesName + ".img";
  if (reportFailure(context.messages,
                    writeOverviewImage(buildOverviewSubfiles(preview, context.time), settings.outputPath, imageName,
                                       summary.packageName, context)))
    return false;
  context.messages.message("Write file %s\n", imageName.c_str());

  if (preview.dem.empty()) return true;
  // The largest 32-bit number has ten digits, so with ".DEM" and the zero the name takes at most
  // 15 bytes.
  char name[32];
  std::snprintf(name, sizeof name, "%08u.DEM", summary.previewMapNumber);
  return writePackageFile(settings.outputPath, name, preview.dem.data(), preview.dem.size(), context) ==
         PackageFileResult::written;
}

}  // namespace vuk

// The product's overview (preview) map: one framed rectangle per map,
// labelled with its description and the file it went to, a point naming the
// preview, and a background over the whole product, as one object list from
// which both its source text and its compiled image are made. Beside them an
// empty DEM of the product's area when every map carries elevation data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "io/run_context.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/mapsource_settings.h"
#include "mapsource/packaged_input.h"
#include "overview/preview_map.h"

namespace vuk {

// How a rectangle keeps to the limit box: not at all, as the background,
// or as a map.
enum class PreviewLimit { none = 0, background = 1, map = 2 };

// The preview's map number: the map numbers' block of 2048 when they all
// fit one below its last number, else 99999999.
uint32_t choosePreviewMapNumber(const MapsetSummary& summary);

// A text from a map or a file, fit for one line of the source: bytes below
// 0x20 become blanks.
std::string previewText(std::string text);

// Adds one rectangle over box (map units) to the objects of map, widened by
// half a unit of map.bits and cut into pieces of at most about 178 degrees
// of longitude, as one group; each piece has the type, label and background
// of like.
void addPreviewPolygon(PreviewMap& map, const PreviewObject& like, const MapBounds& box, PreviewLimit limit,
                       const MapSourceSettings& settings);

// The objects in the text form of the source, each group followed by an
// empty line.
void appendPreviewObjects(std::string& out, const PreviewMap& map);

// The preview's objects (summary.previewMapNumber must be set) and, when
// every map carries elevation data, its empty DEM dated date: what both the
// source text and the overview map are made from.
PreviewMap buildPreviewMap(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                           const MapSourceSettings& settings, const RunTime& date);

// The whole source text of map.
std::string previewSourceText(const PreviewMap& map);

// The whole source text (summary.previewMapNumber must be set).
std::string buildPreviewSource(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                               const MapSourceSettings& settings);

// Sets summary.previewMapNumber and writes "<filesName>.mp", the overview
// map "<filesName>.img" (with the DEM as a subfile) and, when every map has
// DEM data, "<number>.DEM"; false after the message.
bool writePreviewSource(std::span<const PackagedInput> inputs, MapsetSummary& summary,
                        const MapSourceSettings& settings, const std::string& filesName, RunContext& context);

}  // namespace vuk

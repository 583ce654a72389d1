/*
 * Turns the TRE data of one map into two pieces of text, each built up in a local string.
 * mapSourceText reads the level table backwards, counts the levels with data of their own, and
 * writes the ID block, the level and zoom lines, then a polygon and a point from the map bounds.
 * boxListEntry prints the same bounds as integers and as degrees. Neither keeps state or writes a
 * file; the caller gets the text, or nothing when no level qualifies.
 */
#include "split/map_source_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "img/tre_layout.h"
#include "io/bytes.h"
#include "io/coordinates.h"
#include "io/format.h"

namespace vuk {

namespace {

constexpr unsigned finestBits = 24;
// The 8 characters of a name as they stand, made fit for a text line.
std::string nameText(const std::array<char, 8>& name) { return printable(std::string(name.data(), name.size())); }

}  // namespace

std::optional<std::string> mapSourceText(const TreInfo& tre, uint32_t codePage, const std::array<char, 8>& mapName) {
  // The division drops an incomplete record at the end, so every index below count names a whole
  // record. Its first byte is the zoom with flag bits, its second the resolution.
  const size_t count = tre.levelTable.size() / tre::levelRecordSize;
  auto zoom = [&](size_t i) { return tre.levelTable[tre::levelRecordSize * i]; };
  auto bits = [&](size_t i) { return tre.levelTable[tre::levelRecordSize * i + 1]; };
  // Levels from the most detailed (the last entry) up to the first
  // inherited one.
  size_t levels = 0;
  while (levels < count && (zoom(count - 1 - levels) & tre::inheritedLevel) == 0) ++levels;
  // Past this test count is at least 1, which bits(0) below relies on.
  if (levels == 0) return std::nullopt;
  const bool inheritedMet = levels < count;

  const std::string name = nameText(mapName);
  const uint32_t number = tre.mapId;
  std::string text = "[IMG ID]\n";
  // Lines starting with ';' are comments in the map source. Names starting with 'I' or a digit
  // serve as the ID themselves; for others the ID is made from the number, so 0x12AB gives
  // I00012AB.
  if (mapName[0] == 'I') {
    appendFormat(text, "ID=%s\n;ID=%u\n", name.c_str(), number);
  } else if (std::isdigit(static_cast<unsigned char>(mapName[0]))) {
    appendFormat(text, ";ID=I%07X\nID=%s\n", number, name.c_str());
  } else {
    appendFormat(text, "ID=I%07X\n;ID=%u\n", number, number);
  }
  appendFormat(text, "Name=Map %s\n", name.c_str());
  appendFormat(text, ";LBLcoding=9\n;CodePage=%u\n", codePage);
  text += "Preprocess=N\nTreSize=1024\nTreMargin=0.0\nRgnLimit=5000\n;Transparent=Y\n";
  appendFormat(text, "Levels=%u\n", static_cast<unsigned>(levels + 1));
  for (size_t i = 0; i < levels; ++i)
    appendFormat(text, "Level%u=%u\n", static_cast<unsigned>(i), static_cast<unsigned>(bits(count - 1 - i)));
  // The first inherited level is the empty top level, with the resolution
  // of the topmost entry.
  if (inheritedMet) appendFormat(text, "Level%u=%u\n", static_cast<unsigned>(levels), static_cast<unsigned>(bits(0)));
  for (size_t i = 0; i < levels; ++i)
    appendFormat(text, "Zoom%u=%u\n", static_cast<unsigned>(i), static_cast<unsigned>(zoom(count - 1 - i)));
  // With three entries of which the first is inherited, levels is 2 and Zoom2 comes from entry 0,
  // its flag masked off.
  if (inheritedMet)
    appendFormat(text, "Zoom%u=%u\n", static_cast<unsigned>(levels),
           static_cast<unsigned>(zoom(count - 1 - levels) & ~tre::inheritedLevel & 0xff));
  text += "[END-IMG ID]\n\n";

  const MapBounds b = mapBounds(tre);
  double north = unitsToDegrees(b.north), south = unitsToDegrees(b.south);
  double east = unitsToDegrees(b.east), west = unitsToDegrees(b.west);
  clampLatitude(north, finestBits);
  clampLatitude(south, finestBits);
  clampLongitude(east, finestBits);
  clampLongitude(west, finestBits);
  text += "[POLYGON]\nType=0x4B\n";
  // Corners run south-west, north-west, north-east, south-east, latitude first.
  appendFormat(text, "Data0=(%1.7lf,%1.7lf),(%1.7lf,%1.7lf),(%1.7lf,%1.7lf),(%1.7lf,%1.7lf)\n", south, west, north, west,
         north, east, south, east);
  text += "[END]\n\n[POI]\nType=0x28\n";
  appendFormat(text, "Data0=(%1.7lf,%1.7lf)\n", south, west);
  // With three detailed levels this gives Endlevel=2, the topmost of them; a single level needs no
  // line.
  if (levels > 1) appendFormat(text, "Endlevel=%u\n", static_cast<unsigned>(levels - 1));
  text += "[END]\n\n";
  return text;
}

std::string boxListEntry(const TreInfo& tre, const std::array<char, 8>& mapName) {
  const MapBounds b = mapBounds(tre);
  std::string text;
  appendFormat(text, "%u: %i,%i to %i,%i\n", tre.mapId, b.south, b.west, b.north, b.east);
  appendFormat(text, "# %s: %1.7lf,%1.7lf to %1.7lf,%1.7lf\n\n", nameText(mapName).c_str(), unitsToDegrees(b.south),
         unitsToDegrees(b.west), unitsToDegrees(b.north), unitsToDegrees(b.east));
  return text;
}

}  // namespace vuk

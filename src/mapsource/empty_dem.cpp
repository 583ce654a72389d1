/*
 * Builds a DEM subfile without elevation data in one buffer whose parts follow each other: a
 * 37-byte header, four bytes of tile data per level, then a 60-byte record per level. The helpers
 * supply its inputs: a date from the run time or from a TRE header, and a level count read from
 * the TRE level table.
 */
#include "mapsource/empty_dem.h"

#include <cstring>

#include "img/tre_layout.h"
#include "io/bytes.h"

namespace vuk {

namespace {

// emptyDemSize depends on these lengths: four bytes of tile data and a 60-byte record make its 64
// per level, so they must change together.
constexpr uint32_t demHeaderLength = 37;
constexpr uint32_t levelRecordLength = 60;
constexpr uint32_t tileSide = 64;
constexpr uint32_t emptyTileData = 0x02000000;

// A boundary in the upper three bytes of a 32-bit field.
uint32_t shifted(int32_t units) { return static_cast<uint32_t>(units) << 8; }

}  // namespace

HeaderDate headerDate(const RunTime& time) {
  return {static_cast<uint8_t>(time.year), static_cast<uint8_t>(time.year >> 8), time.month, time.day,
          time.hour,                       time.minute,                          time.second};
}

HeaderDate treDate(const TreInfo& tre) {
  HeaderDate date{};
  // A header too short to hold the whole date leaves all seven bytes zero instead of a partial
  // date.
  if (tre.header.size() >= tre::date + date.size()) std::memcpy(date.data(), tre.header.data() + tre::date, date.size());
  return date;
}

std::vector<uint8_t> buildEmptyDem(const MapBounds& box, const HeaderDate& date, uint32_t levels) {
  std::vector<uint8_t> dem(emptyDemSize(levels), 0);
  uint8_t* d = dem.data();
  writeU16(d, demHeaderLength);
  std::memcpy(d + 2, "GARMIN DEM", 10);
  d[12] = 1;
  std::memcpy(d + 14, date.data(), date.size());
  writeU32(d + 21, 1);
  writeU16(d + 25, static_cast<uint16_t>(levels));
  writeU16(d + 31, levelRecordLength);
  writeU32(d + 33, demHeaderLength + 4 * levels);
  for (uint32_t i = 0; i < levels; ++i) writeU32(d + demHeaderLength + 4 * i, emptyTileData);

  // Unsigned values keep the differences below right across zero: north 10 and south -10 give
  // 0xA00 - 0xFFFFF600 = 0x1400, which is 20 units shifted.
  const uint32_t north = shifted(box.north);
  const uint32_t south = shifted(box.south);
  const uint32_t east = shifted(box.east);
  const uint32_t west = shifted(box.west);
  for (uint32_t i = 0; i < levels; ++i) {
    // With two levels the tile data lies at 37 and 41 and the records at 45 and 105, ending at the
    // buffer size of 165.
    uint8_t* r = d + demHeaderLength + 4 * levels + levelRecordLength * i;
    r[1] = static_cast<uint8_t>(i);
    writeU32(r + 2, tileSide);
    writeU32(r + 6, tileSide);
    writeU32(r + 10, 2);
    writeU32(r + 14, 2);
    writeU16(r + 28, 16);
    writeU16(r + 30, 4);
    writeU32(r + 32, demHeaderLength + 4 * i);
    writeU32(r + 36, demHeaderLength + 4 * i + 4);
    writeU32(r + 40, west);
    writeU32(r + 44, north);
    writeU32(r + 48, north - south);
    writeU32(r + 52, east - west);
  }
  return dem;
}

uint32_t demLevelCount(const TreInfo& tre) {
  const std::vector<uint8_t>& table = tre.levelTable;
  const size_t records = table.size() / tre::levelRecordSize;
  if (records == 0 || (table[(records - 1) * tre::levelRecordSize] & tre::inheritedLevel)) return 0;
  uint32_t count = 0;
  // With three records of which only the first is inherited, the loop visits 2, 1 and 0 and
  // returns 3.
  for (size_t i = records; i-- > 0;) {
    ++count;
    if (table[i * tre::levelRecordSize] & tre::inheritedLevel) break;
  }
  return count;
}

}  // namespace vuk

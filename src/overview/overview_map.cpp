#include "overview/overview_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "img/lbl_layout.h"
#include "img/rgn_layout.h"
#include "img/tre_layout.h"
#include "io/bytes.h"
#include "io/output_file.h"
#include "modify/tre_map_id.h"
#include "writer/image_layout.h"
#include "writer/image_writer.h"

namespace vuk {

namespace {

constexpr uint32_t treHeaderLength = 188;
constexpr uint32_t lblHeaderLength = 196;
constexpr uint32_t rgnHeaderLength = rgn::shortHeaderLength;
// First corners of one subdivision's objects lie in one cell of this many
// units of the level, so each is within the 16-bit reach of the centre.
constexpr int32_t cellUnits = 0x8000;
constexpr int32_t largestHalfSize = 0x7fff;
// Objects of one subdivision at most, so that no subdivision's data grows
// beyond what map programs read at once.
constexpr size_t objectsPerSubdivision = 250;
// Draw priority and display values of an overview map's TRE header, as
// map compilers write them.
constexpr uint8_t overviewPriority = 0x19;
constexpr uint8_t displayValues[] = {0x01, 0x03, 0x11, 0x00, 0x01, 0x00, 0x00};

class Bytes {
 public:
  std::vector<uint8_t> data;
  size_t size() const { return data.size(); }
  void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u24(uint32_t v) {
    u16(v);
    u8(v >> 16);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
};

// Bits written from the lowest bit of each byte up.
class BitStream {
 public:
  std::vector<uint8_t> bytes;
  void put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i, ++used_) {
      if (used_ % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(1u << (used_ % 8));
    }
  }

 private:
  size_t used_ = 0;
};

// A header of length bytes, zero but for the fields all subfile headers
// share (the signature of kind, the run's date); the writer fills the rest.
std::vector<uint8_t> subfileHeader(uint32_t length, const char* kind, const RunTime& date) {
  std::vector<uint8_t> header(length, 0);
  writeU16(&header[tre::headerLength], static_cast<uint16_t>(length));
  std::memcpy(&header[tre::signature], "GARMIN ", 7);
  std::memcpy(&header[tre::signature + 7], kind, 3);
  header[tre::signature + 10] = 1;
  writeU16(&header[tre::date], date.year);
  const uint8_t rest[] = {date.month, date.day, date.hour, date.minute, date.second};
  std::memcpy(&header[tre::date + 2], rest, sizeof rest);
  return header;
}

struct LevelPoint {
  int32_t lon = 0;
  int32_t lat = 0;
};

// One object at the resolution of the detailed level.
struct StoredObject {
  const PreviewObject* object = nullptr;
  std::vector<LevelPoint> points;
  uint32_t labelOffset = 0;
};

struct Subdivision {
  std::vector<const StoredObject*> objects;
  LevelPoint centre;
  int32_t halfWidth = 0;
  int32_t halfHeight = 0;
};

int32_t floorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The smallest base whose width holds needed bits.
// Bits of a delta whose base is base (without the sign bit).
unsigned widthOf(unsigned base) { return base < 10 ? 2 + base : 2 * base - 7; }

// The smallest base whose width holds needed bits.
unsigned baseFor(unsigned needed) {
  unsigned base = 0;
  while (base < 15 && widthOf(base) < needed) ++base;
  return base;
}

unsigned bitsOf(uint32_t v) {
  unsigned n = 0;
  while (v != 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

// The coordinates of a polygon after its first corner.
std::vector<uint8_t> polygonStream(const std::vector<LevelPoint>& points) {
  std::vector<int32_t> dx, dy;
  for (size_t i = 1; i < points.size(); ++i) {
    dx.push_back(points[i].lon - points[i - 1].lon);
    dy.push_back(points[i].lat - points[i - 1].lat);
  }
  struct Axis {
    bool sameSign = true;
    bool negative = false;
    unsigned base = 0;
  };
  auto axis = [](const std::vector<int32_t>& d) {
    Axis a;
    a.negative = !d.empty() && d.front() < 0;
    unsigned needed = 0;
    for (int32_t v : d) {
      if ((v < 0) != a.negative) a.sameSign = false;
      const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
      needed = std::max(needed, bitsOf(magnitude) + (v < 0 ? 1u : 0u));
    }
    a.base = baseFor(std::max(needed, 2u));
    return a;
  };
  Axis x = axis(dx);
  Axis y = axis(dy);
  // A pair of deltas takes at least 8 bits, so the padding of the last
  // byte never reads as one more corner.
  auto pairBits = [&] { return widthOf(x.base) + !x.sameSign + widthOf(y.base) + !y.sameSign; };
  while (pairBits() < 8) ++(x.base <= y.base ? x.base : y.base);

  BitStream bits;
  bits.put(x.base, 4);
  bits.put(y.base, 4);
  for (const Axis* a : {&x, &y}) {
    bits.put(a->sameSign, 1);
    if (a->sameSign) bits.put(a->negative, 1);
  }
  auto value = [&](int32_t v, const Axis& a) {
    const unsigned width = widthOf(a.base);
    if (a.sameSign) {
      bits.put(static_cast<uint32_t>(v < 0 ? -v : v), width);
    } else {
      bits.put(static_cast<uint32_t>(v), width);
      bits.put(v < 0, 1);
    }
  };
  for (size_t i = 0; i < dx.size(); ++i) {
    value(dx[i], x);
    value(dy[i], y);
  }
  return bits.bytes;
}

void appendObject(Bytes& out, const StoredObject& stored, const LevelPoint& centre) {
  const PreviewObject& object = *stored.object;
  const LevelPoint& first = stored.points.front();
  const auto dlon = static_cast<uint16_t>(first.lon - centre.lon);
  const auto dlat = static_cast<uint16_t>(first.lat - centre.lat);
  if (object.shape == PreviewShape::point) {
    const uint8_t subtype = static_cast<uint8_t>(object.type);
    out.u8(object.type >> 8);
    out.u24(stored.labelOffset | (subtype != 0 ? rgn::pointSubtypeFlag : 0));
    out.u16(dlon);
    out.u16(dlat);
    if (subtype != 0) out.u8(subtype);
    return;
  }
  const std::vector<uint8_t> stream = polygonStream(stored.points);
  const size_t length = stream.size() - 1;
  out.u8((object.type & 0x7f) | (length >= 0x100 ? rgn::longLengthFlag : 0));
  out.u24(stored.labelOffset);
  out.u16(dlon);
  out.u16(dlat);
  if (length >= 0x100)
    out.u16(static_cast<uint32_t>(length));
  else
    out.u8(static_cast<uint32_t>(length));
  out.bytes(stream.data(), stream.size());
}

// The subdivisions of the detailed level: objects whose first corners share
// a cell, in the order of the list, at most objectsPerSubdivision each.
std::vector<Subdivision> detailedSubdivisions(const std::vector<StoredObject>& objects) {
  std::map<std::pair<int32_t, int32_t>, std::vector<const StoredObject*>> cells;
  for (const StoredObject& o : objects)
    cells[{floorDiv(o.points.front().lat, cellUnits), floorDiv(o.points.front().lon, cellUnits)}].push_back(&o);
  std::vector<Subdivision> result;
  for (const auto& [cell, members] : cells) {
    for (size_t start = 0; start < members.size(); start += objectsPerSubdivision) {
      Subdivision s;
      s.objects.assign(members.begin() + start,
                       members.begin() + std::min(members.size(), start + objectsPerSubdivision));
      int32_t west = INT32_MAX, east = INT32_MIN, south = INT32_MAX, north = INT32_MIN;
      for (const StoredObject* o : s.objects) {
        west = std::min(west, o->points.front().lon);
        east = std::max(east, o->points.front().lon);
        south = std::min(south, o->points.front().lat);
        north = std::max(north, o->points.front().lat);
      }
      s.centre = {west + (east - west) / 2, south + (north - south) / 2};
      for (const StoredObject* o : s.objects) {
        for (const LevelPoint& p : o->points) {
          s.halfWidth = std::max(s.halfWidth, std::abs(p.lon - s.centre.lon));
          s.halfHeight = std::max(s.halfHeight, std::abs(p.lat - s.centre.lat));
        }
      }
      s.halfWidth = std::min(s.halfWidth, largestHalfSize);
      s.halfHeight = std::min(s.halfHeight, largestHalfSize);
      result.push_back(std::move(s));
    }
  }
  return result;
}

std::vector<uint8_t> lblSubfile(const std::vector<std::string>& labels, uint32_t codePage, const RunTime& date) {
  Bytes text;
  text.u8(0);  // offset 0: no label
  for (const std::string& label : labels) {
    text.bytes(label.data(), label.size());
    text.u8(0);
  }
  std::vector<uint8_t> out = subfileHeader(lblHeaderLength, "LBL", date);
  writeU32(&out[lbl::labelOffset], lblHeaderLength);
  writeU32(&out[lbl::labelSize], static_cast<uint32_t>(text.size()));
  out[lbl::labelShift] = 0;  // offsets in bytes
  out[lbl::labelFormat] = lbl::labelFormat8Bit;
  // No places, POIs or roads: every section empty, at the end of the labels.
  const uint32_t end = lblHeaderLength + static_cast<uint32_t>(text.size());
  for (const lbl::SectionField& section : lbl::placeSections) {
    writeU32(&out[section.offset], end);
    if (section.recordSize != 0)
      writeU16(&out[section.offset + lbl::sectionRecordSizeField], static_cast<uint16_t>(section.recordSize));
  }
  writeU16(&out[lbl::codePage], static_cast<uint16_t>(codePage));
  writeU32(&out[lbl::sortOffset], end);  // no sort description
  out.insert(out.end(), text.data.begin(), text.data.end());
  return out;
}

}  // namespace

int32_t degreesToLevelUnits(double degrees, unsigned bits) {
  return static_cast<int32_t>(std::lround(degrees * static_cast<double>(1u << bits) / 360.0));
}

std::vector<OverviewSubfile> buildOverviewSubfiles(const PreviewMap& map, const RunTime& date) {
  const unsigned bits = map.bits;
  const unsigned shift = 24 - bits;
  const unsigned topShift = shift + 2;
  const int32_t levelMax = (1 << (bits - 1)) - 1;
  const int32_t levelMin = -(1 << (bits - 1));

  // Objects at the detailed level, with their labels.
  std::vector<StoredObject> objects;
  std::vector<std::string> labels;
  uint32_t labelEnd = 1;
  std::map<std::string, uint32_t> labelOffsets;
  for (const PreviewObject& object : map.objects) {
    if (object.points.empty()) continue;
    StoredObject stored;
    stored.object = &object;
    for (const PreviewPoint& p : object.points)
      stored.points.push_back({std::clamp(degreesToLevelUnits(p.longitude, bits), levelMin, levelMax),
                               std::clamp(degreesToLevelUnits(p.latitude, bits), levelMin, levelMax)});
    if (!object.background && !object.label.empty()) {
      auto [found, added] = labelOffsets.emplace(object.label, labelEnd);
      if (added) {
        labels.push_back(object.label);
        labelEnd += static_cast<uint32_t>(object.label.size()) + 1;
      }
      stored.labelOffset = found->second;
    }
    objects.push_back(std::move(stored));
  }

  int32_t west = 0, east = 0, south = 0, north = 0;
  bool any = false;
  for (const StoredObject& o : objects) {
    for (const LevelPoint& p : o.points) {
      west = any ? std::min(west, p.lon) : p.lon;
      east = any ? std::max(east, p.lon) : p.lon;
      south = any ? std::min(south, p.lat) : p.lat;
      north = any ? std::max(north, p.lat) : p.lat;
      any = true;
    }
  }

  // RGN data, subdivision by subdivision.
  const std::vector<Subdivision> subdivisions = detailedSubdivisions(objects);
  Bytes rgnData;
  std::vector<uint32_t> rgnOffsets;
  std::vector<uint8_t> holds;
  for (const Subdivision& s : subdivisions) {
    rgnOffsets.push_back(static_cast<uint32_t>(rgnData.size()));
    Bytes points, polygons;
    for (const StoredObject* o : s.objects)
      appendObject(o->object->shape == PreviewShape::point ? points : polygons, *o, s.centre);
    uint8_t kinds = 0;
    if (points.size() != 0) kinds |= tre::holdsPoints;
    if (polygons.size() != 0) kinds |= tre::holdsPolygons;
    if (points.size() != 0 && polygons.size() != 0) rgnData.u16(static_cast<uint32_t>(2 + points.size()));
    rgnData.bytes(points.data.data(), points.size());
    rgnData.bytes(polygons.data.data(), polygons.size());
    holds.push_back(kinds);
  }

  std::vector<uint8_t> rgn = subfileHeader(rgnHeaderLength, "RGN", date);
  writeU32(&rgn[rgn::dataOffset], rgnHeaderLength);
  writeU32(&rgn[rgn::dataSize], static_cast<uint32_t>(rgnData.size()));
  rgn.insert(rgn.end(), rgnData.data.begin(), rgnData.data.end());

  // TRE sections behind the header: levels, subdivisions, the overviews.
  Bytes levels;
  levels.u8(tre::inheritedLevel | 1);
  levels.u8(bits - 2);
  levels.u16(1);
  levels.u8(0);
  levels.u8(bits);
  levels.u16(static_cast<uint32_t>(subdivisions.size()));

  Bytes subdivs;
  const int32_t topLon = (west + (east - west) / 2) >> 2;
  const int32_t topLat = (south + (north - south) / 2) >> 2;
  subdivs.u24(0);
  subdivs.u8(0);
  subdivs.u24(static_cast<uint32_t>(topLon) << topShift);
  subdivs.u24(static_cast<uint32_t>(topLat) << topShift);
  subdivs.u16(tre::lastSubdivisionFlag |
              std::min(largestHalfSize, std::max(std::abs(east / 4 - topLon), std::abs(west / 4 - topLon)) + 1));
  subdivs.u16(std::min(largestHalfSize, std::max(std::abs(north / 4 - topLat), std::abs(south / 4 - topLat)) + 1));
  subdivs.u16(2);
  for (size_t i = 0; i < subdivisions.size(); ++i) {
    const Subdivision& s = subdivisions[i];
    subdivs.u24(rgnOffsets[i]);
    subdivs.u8(holds[i]);
    subdivs.u24(static_cast<uint32_t>(s.centre.lon) << shift);
    subdivs.u24(static_cast<uint32_t>(s.centre.lat) << shift);
    subdivs.u16((i + 1 == subdivisions.size() ? tre::lastSubdivisionFlag : 0) | static_cast<uint32_t>(s.halfWidth));
    subdivs.u16(static_cast<uint32_t>(s.halfHeight));
  }
  subdivs.u32(static_cast<uint32_t>(rgnData.size()));

  // Types in order, each on the levels up to the upper one.
  Bytes polygonTypes, pointTypes;
  std::vector<uint16_t> seenPolygons, seenPoints;
  for (const StoredObject& o : objects) {
    const bool point = o.object->shape == PreviewShape::point;
    std::vector<uint16_t>& seen = point ? seenPoints : seenPolygons;
    if (std::find(seen.begin(), seen.end(), o.object->type) != seen.end()) continue;
    seen.push_back(o.object->type);
  }
  std::sort(seenPolygons.begin(), seenPolygons.end());
  std::sort(seenPoints.begin(), seenPoints.end());
  for (uint16_t type : seenPolygons) {
    polygonTypes.u8(type);
    polygonTypes.u8(1);
  }
  for (uint16_t type : seenPoints) {
    pointTypes.u8(type >> 8);
    pointTypes.u8(1);
    pointTypes.u8(type & 0xff);
  }

  const uint32_t levelsAt = treHeaderLength;
  const uint32_t subdivsAt = levelsAt + static_cast<uint32_t>(levels.size());
  const uint32_t copyrightAt = subdivsAt + static_cast<uint32_t>(subdivs.size());
  const uint32_t polygonsAt = copyrightAt;
  const uint32_t pointsAt = polygonsAt + static_cast<uint32_t>(polygonTypes.size());
  const uint32_t end = pointsAt + static_cast<uint32_t>(pointTypes.size());

  std::vector<uint8_t> tre = subfileHeader(treHeaderLength, "TRE", date);
  writeU24(&tre[tre::northBound], static_cast<uint32_t>(north) << shift);
  writeU24(&tre[tre::eastBound], static_cast<uint32_t>(east) << shift);
  writeU24(&tre[tre::southBound], static_cast<uint32_t>(south) << shift);
  writeU24(&tre[tre::westBound], static_cast<uint32_t>(west) << shift);
  writeU32(&tre[tre::levelTableOffset], levelsAt);
  writeU32(&tre[tre::levelTableSize], static_cast<uint32_t>(levels.size()));
  writeU32(&tre[tre::subdivisionOffset], subdivsAt);
  writeU32(&tre[tre::subdivisionSize], static_cast<uint32_t>(subdivs.size()));
  writeU32(&tre[tre::copyrightOffset], copyrightAt);
  writeU16(&tre[tre::copyrightRecordSize], 3);
  tre[tre::flags] = 0;  // the detailed-map flag clear: an overview map
  tre[tre::drawPriority] = overviewPriority;
  std::memcpy(&tre[tre::displayParameters], displayValues, sizeof displayValues);
  const struct {
    uint32_t field, offset, size, recordSize;
  } sections[] = {{tre::lineOverview, end, 0, tre::lineOverviewRecordSize},
                  {tre::polygonOverview, polygonsAt, static_cast<uint32_t>(polygonTypes.size()),
                   tre::polygonOverviewRecordSize},
                  {tre::pointOverview, pointsAt, static_cast<uint32_t>(pointTypes.size()), tre::pointOverviewRecordSize}};
  for (const auto& section : sections) {
    writeU32(&tre[section.field], section.offset);
    writeU32(&tre[section.field + tre::sectionSizeField], section.size);
    writeU16(&tre[section.field + tre::sectionRecordSizeField], static_cast<uint16_t>(section.recordSize));
  }
  writeU32(&tre[tre::mapId], map.number);
  rewriteTreMapIdWords(tre.data(), map.number);
  for (const Bytes* part : {&levels, &subdivs, &polygonTypes, &pointTypes})
    tre.insert(tre.end(), part->data.begin(), part->data.end());

  char name[16];
  std::snprintf(name, sizeof name, "%08u", map.number);
  std::vector<OverviewSubfile> result;
  result.push_back({name, "TRE", std::move(tre)});
  result.push_back({name, "RGN", std::move(rgn)});
  result.push_back({name, "LBL", lblSubfile(labels, map.codePage, date)});
  if (!map.dem.empty()) result.push_back({name, "DEM", map.dem});
  return result;
}

FileError writeOverviewImage(std::span<const OverviewSubfile> subfiles, const std::string& folder,
                             const std::string& name, const std::string& description, const RunContext& context) {
  std::vector<uint64_t> sizes;
  for (const OverviewSubfile& s : subfiles) sizes.push_back(s.bytes.size());
  const MapLayout plan = chooseMapLayout(sizes, chooseMapBlockSize(sizes, false), mapHeaderBase(false, 0));
  OutputFile output(context.outputs);
  if (FileError error = output.createIn(folder, name, true); error.failed()) return error;
  std::unique_ptr<ImageWriter> writer;
  if (FileError error = ImageWriter::begin(plan, HeaderSettings{}, output, context, writer); error.failed())
    return error;
  for (const OverviewSubfile& s : subfiles) {
    std::array<char, 8> stem{};
    std::array<char, 3> type{};
    std::memset(stem.data(), ' ', stem.size());
    std::memcpy(stem.data(), s.name.data(), std::min(s.name.size(), stem.size()));
    std::memcpy(type.data(), s.type.data(), std::min(s.type.size(), type.size()));
    if (FileError error = writer->append(s.bytes.data(), s.bytes.size()); error.failed()) return error;
    if (FileError error = writer->endSubfile(directoryName(stem, type)); error.failed()) return error;
  }
  writer->setDescription(description);
  if (FileError error = writer->finish(); error.failed()) return error;
  return output.commit();
}

}  // namespace vuk

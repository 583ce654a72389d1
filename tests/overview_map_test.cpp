// The overview map -S compiles: for a table of products, the objects of
// <name>.img, read back by the tests' own decoder and by libgarmin, are the
// objects of <name>.mp (types, labels, every corner within one unit of the
// detailed level); the image is marked and laid out as an overview map and
// is well formed; mkgmap compiles the same source into the same objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "mapsource_inputs.h"
#include "split_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::Image;
using vuktest::s16;
using vuktest::s24;
using vuktest::u16;
using vuktest::u24;
using vuktest::u32;

// One object, as a source text lists it or as a reader decodes it;
// coordinates (latitude, longitude) in map units.
struct MapObject {
  std::string kind;  // "polygon" or "point"
  unsigned type = 0;
  std::string label;  // 0x1d written as ~[0x1d]
  std::vector<std::pair<double, double>> points;
};

std::string describe(const MapObject& o) {
  std::ostringstream s;
  s << o.kind << " 0x" << std::hex << o.type << std::dec << " \"" << o.label << "\"";
  for (const auto& [lat, lon] : o.points) s << " " << lat << "," << lon;
  return s.str();
}

bool byKindTypeLabelPlace(const MapObject& a, const MapObject& b) {
  return std::tie(a.kind, a.type, a.label, a.points) < std::tie(b.kind, b.type, b.label, b.points);
}

double degreesToUnits(double degrees) { return degrees * 16777216.0 / 360.0; }

// The objects of a map source text, in map units.
std::vector<MapObject> sourceObjects(const std::string& text, unsigned& bits) {
  std::vector<MapObject> objects;
  std::istringstream in(text);
  std::string line;
  MapObject current;
  while (std::getline(in, line)) {
    if (line.rfind("Level0=", 0) == 0) bits = static_cast<unsigned>(std::stoul(line.substr(7)));
    if (line == "[POLYGON]" || line == "[POI]") {
      current = MapObject();
      current.kind = line == "[POI]" ? "point" : "polygon";
    }
    if (line.rfind("Type=", 0) == 0) current.type = static_cast<unsigned>(std::stoul(line.substr(5), nullptr, 16));
    if (line.rfind("Label=", 0) == 0) current.label = line.substr(6);
    if (line.rfind("Data0=", 0) == 0) {
      const char* p = line.c_str() + 6;
      double lat = 0, lon = 0;
      int used = 0;
      while (std::sscanf(p, "(%lf,%lf)%n", &lat, &lon, &used) == 2) {
        current.points.emplace_back(degreesToUnits(lat), degreesToUnits(lon));
        p += used;
        if (*p == ',') ++p;
      }
    }
    if (line == "[END]") objects.push_back(current);
  }
  return objects;
}

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t bytes) : data_(data), bits_(bytes * 8) {}
  size_t left() const { return bits_ - used_; }
  uint32_t get(unsigned count) {
    uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i, ++used_) v |= ((data_[used_ / 8] >> (used_ % 8)) & 1u) << i;
    return v;
  }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t used_ = 0;
};

unsigned widthOfBase(unsigned base) { return base < 10 ? 2 + base : 2 * base - 7; }

// The tests' own reading of the overview map: TRE levels and subdivisions,
// RGN points and polygons, LBL labels. The places of the polygons' type
// bytes in the RGN subfile go to typePlaces.
struct Overview {
  std::vector<MapObject> objects;
  Bytes tre, rgn, lbl;
  std::vector<size_t> typePlaces;
};

Overview decodeOverview(const Image& image) {
  Overview o;
  for (const auto& s : image.subfiles()) {
    const std::string type = s.nameType.substr(8);
    if (type == "TRE") o.tre = s.data;
    if (type == "RGN") o.rgn = s.data;
    if (type == "LBL") o.lbl = s.data;
  }
  const Bytes& tre = o.tre;
  const Bytes& rgn = o.rgn;
  const Bytes& lbl = o.lbl;
  auto label = [&](uint32_t offset) {
    std::string text;
    for (size_t i = u32(lbl, 0x15) + offset; lbl.at(i) != 0; ++i) {
      if (lbl[i] == 0x1d)
        text += "~[0x1d]";
      else
        text += static_cast<char>(lbl[i]);
    }
    return text;
  };
  struct Division {
    uint32_t offset;
    uint8_t kinds;
    int32_t lon, lat;
    unsigned shift;
    uint32_t halfWidth, halfHeight;
  };
  std::vector<Division> divisions;
  const uint32_t levels = u32(tre, 0x21);
  const uint32_t levelCount = u32(tre, 0x25) / 4;
  size_t at = u32(tre, 0x29);
  for (uint32_t l = 0; l < levelCount; ++l) {
    const unsigned shift = 24 - tre.at(levels + 4 * l + 1);
    for (uint32_t n = 0; n < u16(tre, levels + 4 * l + 2); ++n) {
      divisions.push_back({u24(tre, at), tre.at(at + 3), s24(tre, at + 4), s24(tre, at + 7), shift,
                           u16(tre, at + 10) & 0x7fffu, u16(tre, at + 12)});
      at += l + 1 == levelCount ? 14 : 16;
    }
  }
  const uint32_t end = u32(tre, at);
  const size_t data = u32(rgn, 0x15);
  for (size_t d = 0; d < divisions.size(); ++d) {
    const Division& div = divisions[d];
    const uint32_t next = d + 1 < divisions.size() ? divisions[d + 1].offset : end;
    std::vector<uint8_t> kinds;
    for (uint8_t k : {0x10, 0x20, 0x40, 0x80})
      if (div.kinds & k) kinds.push_back(k);
    std::vector<size_t> starts{div.offset + 2 * (kinds.size() - 1)};
    for (size_t k = 1; k < kinds.size(); ++k) starts.push_back(div.offset + u16(rgn, data + div.offset + 2 * (k - 1)));
    starts.push_back(next);
    for (size_t k = 0; k < kinds.size(); ++k) {
      size_t p = data + starts[k];
      while (p < data + starts[k + 1]) {
        MapObject object;
        const uint8_t type = rgn.at(p);
        const uint32_t labelField = u24(rgn, p + 1);
        const int32_t lon = div.lon + (s16(rgn, p + 4) << div.shift);
        const int32_t lat = div.lat + (s16(rgn, p + 6) << div.shift);
        if (kinds[k] == 0x10 || kinds[k] == 0x20) {  // points, indexed points
          object.kind = "point";
          object.type = type << 8;
          object.label = label(labelField & 0x3fffff);
          object.points.emplace_back(lat, lon);
          p += 8;
          if (labelField & 0x800000) object.type |= rgn.at(p++);
        } else {
          if (kinds[k] != 0x80) {
            ADD_FAILURE() << "lines in an overview map";
            return o;
          }
          o.typePlaces.push_back(p);
          object.kind = "polygon";
          object.type = type & 0x7f;
          object.label = label(labelField & 0x3fffff);
          const bool longLength = type & 0x80;
          const uint32_t length = (longLength ? u16(rgn, p + 8) : rgn.at(p + 8)) + 1;
          const size_t stream = p + 9 + longLength;
          BitReader bits(&rgn.at(stream), length);
          const unsigned xBase = bits.get(4), yBase = bits.get(4);
          bool xSame = bits.get(1), xNegative = xSame && bits.get(1);
          bool ySame = bits.get(1), yNegative = ySame && bits.get(1);
          const unsigned xWidth = widthOfBase(xBase) + !xSame, yWidth = widthOfBase(yBase) + !ySame;
          auto value = [&](unsigned width, bool same, bool negative) {
            const uint32_t raw = bits.get(width);
            if (same) return negative ? -static_cast<int32_t>(raw) : static_cast<int32_t>(raw);
            const uint32_t sign = 1u << (width - 1);
            return static_cast<int32_t>(raw & sign ? raw - 2 * sign : raw);
          };
          int32_t x = lon, y = lat;
          object.points.emplace_back(y, x);
          while (bits.left() >= xWidth + yWidth) {
            x += value(xWidth, xSame, xNegative) << div.shift;
            y += value(yWidth, ySame, yNegative) << div.shift;
            object.points.emplace_back(y, x);
          }
          p = stream + length;
        }
        // The subdivision's box holds its objects, as far as its largest
        // size reaches.
        for (const auto& [lat, lon] : object.points) {
          if (div.halfWidth < 0x7fff) {
            EXPECT_LE(std::fabs(lon - div.lon), static_cast<double>(div.halfWidth << div.shift)) << describe(object);
          }
          if (div.halfHeight < 0x7fff) {
            EXPECT_LE(std::fabs(lat - div.lat), static_cast<double>(div.halfHeight << div.shift)) << describe(object);
          }
        }
        o.objects.push_back(object);
      }
    }
  }
  return o;
}

#ifdef VUK_GARMIN_OBJECTS
bool haveMkgmap() { return std::system("command -v mkgmap >/dev/null 2>&1") == 0; }

// The objects libgarmin decodes. It keeps definition areas (0x4a) and
// backgrounds (0x4b) to itself, so it reads a copy whose polygons of these
// types are given the types two above; nothing else changes.
std::vector<MapObject> garminObjects(const Image& image, const Overview& decoded, const std::string& folder,
                                     unsigned bits) {
  Bytes copy = image.bytes;
  // The RGN subfile is contiguous: find where it starts in the file.
  const auto found = std::search(copy.begin(), copy.end(), decoded.rgn.begin(), decoded.rgn.end());
  EXPECT_NE(found, copy.end());
  for (size_t place : decoded.typePlaces) {
    uint8_t& type = *(found + static_cast<std::ptrdiff_t>(place));
    if ((type & 0x7f) == 0x4a || (type & 0x7f) == 0x4b) type = static_cast<uint8_t>(type + 2);
  }
  const std::string copyPath = folder + "/garmin-copy.img";
  vuktest::writeFile(copyPath, copy);
  std::vector<MapObject> objects;
  for (const std::string& line : vuktest::garminObjects({"corners", std::to_string(bits), copyPath})) {
    MapObject o;
    std::istringstream fields(line);
    std::string type;
    fields >> o.kind >> type;
    o.type = static_cast<unsigned>(std::stoul(type, nullptr, 16));
    if (o.type == 0x4c || o.type == 0x4d) o.type -= 2;
    const size_t open = line.find('"'), close = line.rfind('"');
    o.label = line.substr(open + 1, close - open - 1);
    // libgarmin shows the separator as '|'.
    for (size_t at; (at = o.label.find('|')) != std::string::npos;) o.label.replace(at, 1, "~[0x1d]");
    std::istringstream coordinates(line.substr(close + 1));
    std::string pair;
    double lat = 0, lon = 0;
    while (coordinates >> pair) {
      double a = 0, b = 0;
      std::sscanf(pair.c_str(), "%lf,%lf", &a, &b);
      if (o.points.empty()) {
        lat = a;
        lon = b;
      } else {
        lat += a;
        lon += b;
      }
      o.points.emplace_back(lat, lon);
    }
    objects.push_back(o);
  }
  return objects;
}

#endif

// The two lists hold the same objects, every corner within tolerance map
// units.
void expectSameObjects(std::vector<MapObject> expected, std::vector<MapObject> found, double tolerance,
                       const std::string& what) {
  // The background has no label in the source text.
  for (MapObject& o : expected)
    if (o.type == 0x4b) o.label.clear();
  std::sort(expected.begin(), expected.end(), byKindTypeLabelPlace);
  std::sort(found.begin(), found.end(), byKindTypeLabelPlace);
  ASSERT_EQ(found.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    const MapObject& e = expected[i];
    const MapObject& f = found[i];
    EXPECT_EQ(f.kind, e.kind) << what;
    EXPECT_EQ(f.type, e.type) << what << ": " << describe(f);
    EXPECT_EQ(f.label, e.label) << what;
    ASSERT_EQ(f.points.size(), e.points.size()) << what << ": " << describe(f) << " / " << describe(e);
    for (size_t p = 0; p < e.points.size(); ++p) {
      EXPECT_LE(std::fabs(f.points[p].first - e.points[p].first), tolerance) << what << ": " << describe(f) << " / " << describe(e);
      EXPECT_LE(std::fabs(f.points[p].second - e.points[p].second), tolerance) << what << ": " << describe(f) << " / " << describe(e);
    }
  }
}

// A container of TRE-only maps with these boxes (degrees: north, east,
// south, west), numbered from 1 in steps of step.
Bytes tiles(const std::vector<std::array<double, 4>>& boxes, uint32_t step = 1) {
  vuktest::ImageBuilder builder;
  uint32_t number = 1;
  for (const auto& b : boxes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", number);
    builder.add(name, "TRE",
                vuktest::craftedTre(number, vuktest::units(b[0]), vuktest::units(b[1]), vuktest::units(b[2]),
                                    vuktest::units(b[3])));
    number += step;
  }
  return builder.build().bytes;
}

Bytes worldOfTiles() {
  std::vector<std::array<double, 4>> boxes;
  for (int row = 0; row < 12; ++row)
    for (int column = 0; column < 20; ++column)
      boxes.push_back({-80.0 + 13 * (row + 1), -179.5 + 17.9 * (column + 1), -80.0 + 13 * row, -179.5 + 17.9 * column});
  return tiles(boxes);
}

struct Product {
  const char* what;
  std::string input;  // a file of the test data, or the name of crafted bytes
  Bytes crafted;
  std::vector<std::string> options;
  bool dem = false;
  // mkgmap compiles the source into the same objects (else the note says
  // how it reads it differently).
  bool mkgmapSame = true;
};


class OverviewMap : public vuktest::FixtureTest {};

TEST_F(OverviewMap, ReadersDecodeTheObjectsOfTheSource) {
  const Product products[] = {
      {"one tile", "map1252.img", {}, {}},
      {"several tiles", "gmapsupp2.img", {}, {}},
      {"code page 1250", "map1250.img", {}, {}},
      {"DEM product", "mapdem.img", {}, {}, true},
      // mkgmap cuts polygons wider than its own subdivisions into more
      // pieces, so it holds the same area in more objects.
      {"across 180 degrees", "across.img", tiles({{20, 179.99, 10, 170}, {20, -170, 10, -179.99}}), {}, false, false},
      {"-l", "wide.img", tiles({{10, 100, -10, -100}}), {"-l"}, false, false},
      {"-L", "world.img", tiles({{89.9, 179.9, -89.9, -179.9}}), {"-L"}, false, false},
      {"240 tiles", "tiles240.img", worldOfTiles(), {}, false, false},
      {"preview number 99999999", "apart.img", tiles({{1, 1, 0, 0}, {1, 2, 0, 1}}, 5000), {}},
  };
  fs::copy_file(vuktest::dataPath("map1250.img"), dir.file("map1250.img"));
  for (const Product& p : products) {
    SCOPED_TRACE(p.what);
    if (!p.crafted.empty()) vuktest::writeFile(dir.file(p.input), p.crafted);
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    std::vector<std::string> args{"-S", "-f", "4321", "-m", "Name", "-t", "-o", "out"};
    args.insert(args.end(), p.options.begin(), p.options.end());
    args.push_back(p.input);
    const vuktest::RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Write file mapset.mp\nWrite file mapset.img\n"), std::string::npos) << r.output;
    const Bytes list = vuktest::readFile(out("split.lst"));
    EXPECT_NE(std::string(list.begin(), list.end()).find("mapset.img\n"), std::string::npos);

    const Image image = outImage("mapset.img");
    vuktest::expectWellFormed(image, 4096);
    const Bytes sourceBytes = vuktest::readFile(out("mapset.mp"));
    unsigned bits = 0;
    const std::vector<MapObject> source = sourceObjects(std::string(sourceBytes.begin(), sourceBytes.end()), bits);
    const Overview decoded = decodeOverview(image);

    // Marked and laid out as an overview map: no detailed-map flag, the
    // preview number as map ID, an empty inherited level over the level of
    // every object.
    const Bytes& tre = decoded.tre;
    // Labels of 8 bits in the code page the source names.
    const uint32_t codePage = u16(decoded.lbl, 0xaa);
    EXPECT_EQ(decoded.lbl.at(0x1e), 9);
    const std::string sourceText(sourceBytes.begin(), sourceBytes.end());
    EXPECT_NE(sourceText.find(";CodePage=" + std::to_string(codePage) + "\n"), std::string::npos) << codePage;
    EXPECT_EQ(tre.at(0x3f) & 1, 0);
    const std::string names = image.subfiles().at(0).nameType.substr(0, 8);
    EXPECT_EQ(u32(tre, 0x74), std::stoul(names));
    if (p.input == "apart.img") {
      EXPECT_EQ(names, "99999999");
    }
    const uint32_t levels = u32(tre, 0x21);
    EXPECT_EQ(u32(tre, 0x25), 8u);
    EXPECT_EQ(tre.at(levels), 0x81);
    EXPECT_EQ(tre.at(levels + 1), bits - 2);
    EXPECT_EQ(tre.at(levels + 4), 0);
    EXPECT_EQ(tre.at(levels + 5), bits);
    std::vector<std::string> types;
    for (const auto& s : image.subfiles()) types.push_back(s.nameType.substr(8));
    EXPECT_EQ(types, (p.dem ? std::vector<std::string>{"TRE", "RGN", "LBL", "DEM"}
                            : std::vector<std::string>{"TRE", "RGN", "LBL"}));
    if (p.dem) {
      EXPECT_EQ(image.subfiles().at(3).data, vuktest::readFile(out(names + ".DEM")));
    }

    const double unit = std::ldexp(1.0, 24 - static_cast<int>(bits));
    expectSameObjects(source, decoded.objects, unit, "own reader");
#ifdef VUK_GARMIN_OBJECTS
    expectSameObjects(source, garminObjects(image, decoded, dir.path(), bits), unit, "libgarmin");
    if (haveMkgmap() && p.mkgmapSame) {
      // 8-bit labels in the source's code page and case, as vuk writes them.
      const std::string command = "cd '" + dir.file("out") + "' && mkgmap --output-dir=mk --lower-case --code-page=" +
                                  std::to_string(codePage) + " mapset.mp > mkgmap.log 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      std::string compiled;
      for (const auto& entry : fs::directory_iterator(out("mk")))
        if (entry.path().extension() == ".img" && entry.path().filename() != "osmmap.img") compiled = entry.path();
      const Image mkgmapImage = Image::read(compiled);
      expectSameObjects(source, garminObjects(mkgmapImage, decodeOverview(mkgmapImage), dir.path(), bits), unit,
                        "mkgmap by libgarmin");
    }
#endif
    const vuktest::RunResult info = run({"-i", "out/mapset.img"});
    EXPECT_EQ(info.exitCode, 0) << info.output;
  }
#ifndef VUK_GARMIN_OBJECTS
  GTEST_SKIP() << "libgarmin is not installed: only the tests' own reader judged the overview maps";
#endif
}

// An -n name that is a map's own number would put the overview over that
// map's image: the package stops before writing any of its files.
TEST_F(OverviewMap, NeverReplacesAMapImage) {
  const vuktest::RunResult r = run({"-S", "-f", "4321", "-m", "Name", "-n", "43210001", "-o", "out", "gmapsupp2.img"});
  EXPECT_EQ(r.exitCode, 4) << r.output;
  EXPECT_NE(r.output.find("Write map  43210002 ->     43210002.img\n"
                          "Write map  00004321 ->     4321_srt.img\n"
                          "Overview map 43210001.img would replace a map image, creating TDB aborted, try another -n "
                          "name.\n"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(out("43210001.mp")));
  // Still the map the split wrote, its subfiles under I%07X of its number.
  EXPECT_EQ(outImage("43210001.img").subfiles().front().nameType.substr(0, 8), "I2935511");
}

}  // namespace

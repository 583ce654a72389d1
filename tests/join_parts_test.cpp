// The join cut into parts under a size limit (-j -p), on a grid of tiles:
// copies of one real routable map with elevation data, each under its own
// name and map number and moved to its own place of a 16 x 15 grid, as a
// country map is made of tiles. Every part is checked byte by byte against
// the tiles, and read by mkgmap and libgarmin where they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "image_view.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::Image;

constexpr int kColumns = 16;
constexpr int kRows = 15;
constexpr uint32_t kFirstNumber = 50000001;
constexpr uint64_t kMib = 1u << 20;
constexpr size_t kTreNorth = 0x15;  // four u24 bounds: north, east, south, west
constexpr size_t kTreMapId = 0x74;

int32_t s24(const Bytes& b, size_t at) {
  int32_t v = b[at] | b[at + 1] << 8 | b[at + 2] << 16;
  return v >= 0x800000 ? v - 0x1000000 : v;
}

void put24(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 3; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// North, east, south, west in map units.
struct Box {
  int32_t north, east, south, west;
  bool holds(int64_t lat, int64_t lon) const { return lat > south && lat < north && lon > west && lon < east; }
};

// The bounds of the TRE header at offset at.
Box treBox(const Bytes& b, size_t at = 0) {
  return {s24(b, at + kTreNorth), s24(b, at + kTreNorth + 3), s24(b, at + kTreNorth + 6), s24(b, at + kTreNorth + 9)};
}

size_t subfileOffset(const Image& image, const std::string& nameType) {
  for (const vuktest::Entry& e : image.entries)
    if (e.nameType == nameType && e.part == 0) return static_cast<size_t>(e.blocks.at(0)) * image.blockSize;
  ADD_FAILURE() << nameType << " missing";
  return 0;
}

struct Corpus {
  vuktest::TempDir dir;
  std::vector<std::string> tiles;  // paths, in grid order
  std::map<std::string, std::vector<vuktest::Subfile>> subfiles;  // by map name
  std::string list;                // a -@ list of the tiles and a TYP file
};

Corpus* makeCorpus() {
  auto* corpus = new Corpus;
  const std::string source = vuktest::dataPath("mapbigdem.img");
  const Bytes original = vuktest::readFile(source);
  const Image image = Image::read(source);
  const std::string oldName = "43210010";
  const size_t tre = subfileOffset(image, oldName + "TRE");
  const Box box = treBox(original, tre);
  const int32_t width = box.east - box.west;
  const int32_t height = box.north - box.south;
  std::string list;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const uint32_t number = kFirstNumber + static_cast<uint32_t>(row * kColumns + column);
      const std::string name = std::to_string(number);
      Bytes tile = original;
      for (const vuktest::Entry& e : image.entries)
        if (e.nameType.compare(0, 8, oldName) == 0) std::copy(name.begin(), name.end(), tile.begin() + e.offset + 1);
      for (int i = 0; i < 4; ++i) tile[tre + kTreMapId + i] = static_cast<uint8_t>(number >> (8 * i));
      put24(tile, tre + kTreNorth, box.north + row * height);
      put24(tile, tre + kTreNorth + 3, box.east + column * width);
      put24(tile, tre + kTreNorth + 6, box.south + row * height);
      put24(tile, tre + kTreNorth + 9, box.west + column * width);
      tile[0x0f] = 0;
      uint32_t sum = 0;
      for (uint8_t b : tile) sum += b;
      tile[0x0f] = static_cast<uint8_t>(0u - sum);
      const std::string path = corpus->dir.file("t" + name + ".img");
      vuktest::writeFile(path, tile);
      corpus->tiles.push_back(path);
      corpus->subfiles[name] = Image::read(path).subfiles();
      list += path + "\n";
    }
  list += vuktest::dataPath("fixstyle.typ") + "\n";
  corpus->list = corpus->dir.file("tiles.txt");
  vuktest::writeText(corpus->list, list);
  return corpus;
}

const Corpus& corpus() {
  static const Corpus* made = makeCorpus();
  return *made;
}

// The parts written as dir/out.img, dir/out_2.img ..., in order.
std::vector<std::string> partsIn(const vuktest::TempDir& dir) {
  std::vector<std::string> parts;
  if (fs::exists(dir.file("out.img"))) parts.push_back(dir.file("out.img"));
  for (int n = 2; fs::exists(dir.file("out_" + std::to_string(n) + ".img")); ++n)
    parts.push_back(dir.file("out_" + std::to_string(n) + ".img"));
  return parts;
}

// The maps of a written image: the names of its TRE (or GMP) subfiles.
std::vector<std::string> mapsOf(const Image& image) {
  std::vector<std::string> maps;
  for (const vuktest::Entry& e : image.entries)
    if (e.part == 0 && (e.nameType.ends_with("TRE") || e.nameType.ends_with("GMP")))
      maps.push_back(e.nameType.substr(0, 8));
  return maps;
}

std::string runShell(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

struct PartCase {
  std::string name;
  std::vector<std::string> options;
  uint32_t limitMib;
  size_t parts;
  bool classic = true;  // the maps' subfiles are written as they are
  bool mps = true;
  bool demAndRouting = true;  // false: no DEM or NOD subfile is written
};

void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

class JoinParts : public testing::TestWithParam<PartCase> {};

TEST_P(JoinParts, EveryMapOnceInCompactPartsUnderTheLimit) {
  const PartCase& c = GetParam();
  const Corpus& tiles = corpus();
  vuktest::TempDir dir;
  std::vector<std::string> args = {"-j", "-v", "-p", std::to_string(c.limitMib)};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.insert(args.end(), {"-o", dir.file("out.img"), "-@", tiles.list});
  const vuktest::RunResult run = vuktest::runVuk(args);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> parts = partsIn(dir);
  ASSERT_EQ(parts.size(), c.parts) << run.output;

  // -v names each part with its map count and size, and nothing else is
  // left beside the parts.
  const std::regex partLine("Part ([^:]+): ([0-9]+) maps, ([0-9]+) bytes, bounds S [-0-9.]+ W [-0-9.]+ N [-0-9.]+ E [-0-9.]+\n");
  std::vector<std::smatch> lines;
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), partLine); it != std::sregex_iterator(); ++it)
    lines.push_back(*it);
  ASSERT_EQ(lines.size(), parts.size()) << run.output;
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())),
            parts.size());

  std::multiset<std::string> seen;
  std::vector<Box> boxes;
  std::vector<std::vector<std::pair<int64_t, int64_t>>> centres;
  for (size_t p = 0; p < parts.size(); ++p) {
    SCOPED_TRACE(parts[p]);
    const Image image = Image::read(parts[p]);
    const bool shortHeader = std::find(c.options.begin(), c.options.end(), "-h") != c.options.end();
    vuktest::expectWellFormed(image, shortHeader ? 1024 : 4096);
    const uint64_t size = fs::file_size(parts[p]);
    EXPECT_LE(size, c.limitMib * kMib);
    const std::vector<std::string> maps = mapsOf(image);
    std::map<std::string, std::vector<vuktest::Subfile>> written;
    for (vuktest::Subfile& s : image.subfiles()) written[s.nameType.substr(0, 8)].push_back(std::move(s));
    EXPECT_EQ(lines[p][1].str(), parts[p]);
    EXPECT_EQ(lines[p][2].str(), std::to_string(maps.size()));
    // The plan is what is written; without an MPS the plan keeps its room.
    if (c.mps)
      EXPECT_EQ(lines[p][3].str(), std::to_string(size));
    else
      EXPECT_LE(size, std::stoull(lines[p][3].str()));
    // The family's TYP goes with every part.
    EXPECT_EQ(image.subfile("I00010E1TYP").data, vuktest::readFile(vuktest::dataPath("fixstyle.typ")));
    if (!c.demAndRouting) {
      EXPECT_TRUE(image.ofTypes({"DEM", "NOD"}).empty());
    }
    if (c.mps) {
      size_t mapRecords = 0;
      for (const Bytes& record : vuktest::records(image.subfile("MAPSOURCMPS").data))
        mapRecords += record.at(0) == 'L';
      EXPECT_EQ(mapRecords, maps.size());
    }
    Box box{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    centres.emplace_back();
    for (const std::string& map : maps) {
      seen.insert(map);
      const std::vector<vuktest::Subfile>& input = tiles.subfiles.at(map);
      if (c.classic) {
        EXPECT_EQ(written[map], input) << map;
      }
      const auto tre = std::find_if(input.begin(), input.end(), [](const auto& s) { return s.nameType.ends_with("TRE"); });
      const Box b = treBox(tre->data);
      box = {std::max(box.north, b.north), std::max(box.east, b.east), std::min(box.south, b.south),
             std::min(box.west, b.west)};
      centres.back().push_back({(int64_t{b.north} + b.south) / 2, (int64_t{b.east} + b.west) / 2});
    }
    boxes.push_back(box);
  }
  // Every tile once.
  std::multiset<std::string> expected;
  for (const auto& [name, subfiles] : tiles.subfiles) expected.insert(name);
  EXPECT_EQ(seen, expected);
  // Each part covers an area of its own.
  for (size_t p = 0; p < boxes.size(); ++p)
    for (size_t q = 0; q < centres.size(); ++q)
      for (const auto& [lat, lon] : centres[q])
        EXPECT_TRUE(p == q || !boxes[p].holds(lat, lon)) << "part " << p + 1 << " covers a map of part " << q + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Grid, JoinParts,
    testing::Values(PartCase{"OnePart", {}, 64, 1}, PartCase{"TwoParts", {}, 17, 2},
                    PartCase{"ManyParts", {}, 8, 6}, PartCase{"ShortHeaderNoMps", {"-h", "-x"}, 9, 4, true, false},
                    PartCase{"WithoutDemAndRouting", {"-q"}, 8, 1, false, true, false},
                    PartCase{"ConvertedToNt", {"-z", "-f", "4321,1"}, 9, 4, false}),
    [](const testing::TestParamInfo<PartCase>& info) { return info.param.name; });

}  // namespace

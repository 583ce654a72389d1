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
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "image_view.h"
#include "join/parts.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::Image;
using vuktest::s24;

constexpr int kColumns = 16;
constexpr int kRows = 15;
constexpr uint32_t kFirstNumber = 50000001;
constexpr uint64_t kMib = 1u << 20;
constexpr size_t kTreNorth = 0x15;  // four u24 bounds: north, east, south, west
constexpr size_t kTreMapId = 0x74;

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
  std::vector<std::string> tiles;                                 // paths, in grid order
  std::map<std::string, std::vector<vuktest::Subfile>> subfiles;  // by map name
  std::string list;                                               // a -@ list of the tiles and a TYP file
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
      vuktest::putU32(tile, tre + kTreMapId, number);
      vuktest::putU24(tile, tre + kTreNorth, box.north + row * height);
      vuktest::putU24(tile, tre + kTreNorth + 3, box.east + column * width);
      vuktest::putU24(tile, tre + kTreNorth + 6, box.south + row * height);
      vuktest::putU24(tile, tre + kTreNorth + 9, box.west + column * width);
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
  static const std::unique_ptr<Corpus> made(makeCorpus());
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
  const std::regex partLine(
      "Part (.+?): ([0-9]+) maps, ([0-9]+) bytes, bounds S [-0-9.]+ W [-0-9.]+ N [-0-9.]+ E [-0-9.]+\n");
  std::vector<std::smatch> lines;
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), partLine); it != std::sregex_iterator();
       ++it)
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
    EXPECT_EQ(lines[p][3].str(), std::to_string(size));  // the plan is what is written
    // The family's TYP goes with every part.
    EXPECT_EQ(image.subfile("I00010E1TYP").data, vuktest::readFile(vuktest::dataPath("fixstyle.typ")));
    if (!c.demAndRouting) {
      EXPECT_TRUE(image.ofTypes({"DEM", "NOD"}).empty());
    }
    if (c.mps) {
      size_t mapRecords = 0;
      for (const Bytes& record : vuktest::records(image.subfile("MAPSOURCMPS").data)) mapRecords += record.at(0) == 'L';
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
      const auto tre =
          std::find_if(input.begin(), input.end(), [](const auto& s) { return s.nameType.ends_with("TRE"); });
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

INSTANTIATE_TEST_SUITE_P(Grid, JoinParts,
                         testing::Values(PartCase{"OnePart", {}, 64, 1}, PartCase{"TwoParts", {}, 17, 2},
                                         PartCase{"ManyParts", {}, 8, 6},
                                         PartCase{"ShortHeaderNoMps", {"-h", "-x"}, 9, 4, true, false},
                                         PartCase{"WithoutDemAndRouting", {"-q"}, 8, 1, false, true, false},
                                         PartCase{"ConvertedToNt", {"-z", "-f", "4321,1"}, 9, 4, false}),
                         [](const testing::TestParamInfo<PartCase>& info) { return info.param.name; });

// The lines libgarmin prints for the objects of these files, sorted.
std::vector<std::string> garminObjects(std::vector<std::string> files) {
  files.insert(files.begin(), "maps");
  std::vector<std::string> lines = vuktest::garminObjects(files);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(JoinPartsInterop, MkgmapAndLibgarminTakeEveryPart) {
  const Corpus& tiles = corpus();
  vuktest::TempDir dir;
  ASSERT_EQ(vuktest::runVuk({"-j", "-p", "17", "-o", dir.file("out.img"), "-@", tiles.list}).exitCode, 0);
  const std::vector<std::string> parts = partsIn(dir);
  ASSERT_EQ(parts.size(), 2u);
#ifdef VUK_GARMIN_OBJECTS
  const std::vector<std::string> objects = garminObjects(parts);
  EXPECT_GT(objects.size(), 240u * 40);
  EXPECT_EQ(objects, garminObjects(tiles.tiles));
#endif
  if (std::system("command -v mkgmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkgmap is not installed";
  // mkgmap takes both parts and carries every map over unchanged.
  ASSERT_EQ(vuktest::shellExitCode("cd '" + dir.path() + "' && mkgmap --no-tdbfile --output-dir=gm --gmapsupp '" +
                                   parts[0] + "' '" + parts[1] + "' > mkgmap.log 2>&1"),
            0)
      << runShell("cat '" + dir.file("mkgmap.log") + "'");
  std::vector<vuktest::Subfile> written;
  for (const std::string& part : parts) written = written + classic(Image::read(part));
  EXPECT_EQ(classic(Image::read(dir.file("gm/gmapsupp.img"))), written);
}

#ifndef VUK_GARMIN_OBJECTS
TEST(JoinPartsInterop, LibgarminJudge) { GTEST_SKIP() << "libgarmin is not installed (libgarmin-dev)"; }
#endif

// A piece larger than the limit fails the join before any part is written.
TEST(JoinParts, PieceLargerThanAPartFailsBeforeAnyPart) {
  vuktest::TempDir dir;
  const Corpus& tiles = corpus();
  Bytes blob(9 * kMib);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  vuktest::writeFile(dir.file("blob.dat"), blob);
  ASSERT_EQ(vuktest::runVuk({"-j", "-a", "-o", dir.file("big.img"), dir.file("blob.dat")}).exitCode, 0);
  struct Case {
    std::string input;
    std::string message;
  };
  // The sizes are those of an image of the piece alone.
  const Case cases[] = {
      {dir.file("blob.dat"), "File " + dir.file("blob.dat") + " takes 9453568 bytes, more than a part of 8 MiB.\n"},
      {dir.file("big.img"),
       "Map blob of file " + dir.file("big.img") + " takes 9453568 bytes, more than a part of 8 MiB.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const vuktest::RunResult run =
        vuktest::runVuk({"-j", "-a", "-p", "8", "-o", dir.file("out.img"), tiles.tiles[0], c.input, tiles.tiles[1]});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.output, vuktest::banner() + c.message);
    EXPECT_TRUE(partsIn(dir).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  }
}

// Parts fit where a file may not grow beyond the limit, as on a memory card
// formatted FAT32 (4 GiB): here a limit of the process, and a FAT32 file
// system made with mtools where it is installed.
TEST(JoinParts, PartsFitWhereOneFileWouldNot) {
  VUK_SKIP_ON_WINDOWS("no file size limit of a process");
  const Corpus& tiles = corpus();
  vuktest::TempDir dir;
  const uint64_t limit = 17 * kMib;
  EXPECT_EQ(
      vuktest::runVukWithFileLimit({"-j", "-o", dir.file("one.img"), "-@", tiles.list}, dir.path(), limit).exitCode, 4);
  EXPECT_FALSE(fs::exists(dir.file("one.img")));
  ASSERT_EQ(
      vuktest::runVukWithFileLimit({"-j", "-p", "17", "-o", dir.file("out.img"), "-@", tiles.list}, dir.path(), limit)
          .exitCode,
      0);
  const std::vector<std::string> parts = partsIn(dir);
  ASSERT_EQ(parts.size(), 2u);
  if (std::system("command -v mformat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mtools is not installed";
  const std::string fat = dir.file("card.fat");
  ASSERT_EQ(vuktest::shellExitCode("cd '" + dir.path() +
                                   "' && truncate -s 64M card.fat && mformat -F -i card.fat :: && "
                                   "mmd -i card.fat ::/Garmin && mcopy -i card.fat out.img out_2.img ::/Garmin/ && "
                                   "mcopy -i card.fat ::/Garmin/out_2.img back.img"),
            0);
  EXPECT_NE(runShell("minfo -i '" + fat + "' :: 2>/dev/null").find("FAT32"), std::string::npos);
  EXPECT_EQ(vuktest::readFile(dir.file("back.img")), vuktest::readFile(parts[1]));
}

// An index of all maps stays in a join that fits one part, and is left out
// of parts with one warning.
TEST(JoinParts, IndexOfAllMapsOnlyInOnePart) {
  const Corpus& tiles = corpus();
  const std::string index = vuktest::dataPath("index/fixidx_mdr.img");
  vuktest::TempDir dir;
  vuktest::RunResult run = vuktest::runVuk({"-j", "-p", "64", "-o", dir.file("out.img"), "-@", tiles.list, index});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find("Warning"), std::string::npos);
  ASSERT_EQ(partsIn(dir).size(), 1u);
  EXPECT_EQ(Image::read(dir.file("out.img")).ofTypes({"MDR"}).size(), 1u);

  fs::remove(dir.file("out.img"));
  run = vuktest::runVuk({"-j", "-p", "17", "-o", dir.file("out.img"), "-@", tiles.list, index});
  ASSERT_EQ(run.exitCode, 0);
  const std::string warning =
      "== Warning: the index of all maps cannot be cut into parts and is left out: address search will be missing.\n";
  EXPECT_NE(run.output.find(warning), std::string::npos);
  EXPECT_EQ(run.output.find(warning), run.output.rfind(warning));
  EXPECT_TRUE(run.output.ends_with("There were warnings, result can be faulty.\n")) << run.output;
  for (const std::string& part : partsIn(dir)) EXPECT_TRUE(Image::read(part).ofTypes({"MDR"}).empty());
}

// Maps that fit one part: the one image of the join, with the part's line.
TEST(JoinParts, EverythingInOnePartIsTheJoin) {
  vuktest::TempDir dir;
  const std::vector<std::string> inputs = {vuktest::dataPath("map1252.img"), vuktest::dataPath("map1252b.img")};
  const vuktest::RunResult parts =
      vuktest::runVuk({"-j", "-v", "-p", "8", "-o", dir.file("out.img"), inputs[0], inputs[1]});
  const vuktest::RunResult join = vuktest::runVuk({"-j", "-v", "-o", dir.file("one.img"), inputs[0], inputs[1]});
  ASSERT_EQ(parts.exitCode, 0);
  const std::string line =
      "Part " + dir.file("out.img") + ": 2 maps, 31744 bytes, bounds S 50.29899 W 19.39900 N 50.34500 E 19.49301\n";
  std::string expected = join.output;
  expected.insert(expected.find("Size:"), line);
  EXPECT_EQ(parts.output, expected);
  EXPECT_EQ(fs::file_size(dir.file("out.img")), 31744u);
  // The same bytes but for the date in the headers.
  EXPECT_EQ(classic(Image::read(dir.file("out.img"))), classic(Image::read(dir.file("one.img"))));
}

// The numbers of the maps are decided once over all inputs: a map given
// twice is in one part once, and a different map of a number taken goes
// under a new number, which no other part holds.
TEST(JoinParts, NumbersDecidedOnceOverAllParts) {
  const Corpus& tiles = corpus();
  vuktest::TempDir dir;
  Bytes other = vuktest::readFile(tiles.tiles[0]);
  const Image image = Image::read(tiles.tiles[0]);
  const size_t tre = subfileOffset(image, "50000001TRE");
  const Box box = treBox(other, tre);
  vuktest::putU24(other, tre + kTreNorth, box.north + 40 * (box.north - box.south));
  vuktest::putU24(other, tre + kTreNorth + 6, box.south + 40 * (box.north - box.south));
  vuktest::writeFile(dir.file("other.img"), other);
  const vuktest::RunResult run = vuktest::runVuk(
      {"-j", "-p", "17", "-o", dir.file("out.img"), "-@", tiles.list, tiles.tiles[5], dir.file("other.img")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::multiset<std::string> names;
  for (const std::string& part : partsIn(dir))
    for (const std::string& map : mapsOf(Image::read(part))) names.insert(map);
  EXPECT_EQ(names.size(), 241u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

// A part would replace an input: the join is refused before any part is
// written, and the input stays as it was.
TEST(JoinParts, PartNamedLikeAnInputIsRefusedFirst) {
  const Corpus& tiles = corpus();
  vuktest::TempDir dir;
  ASSERT_EQ(vuktest::runVuk({"-j", "-p", "17", "-o", dir.file("out.img"), "-@", tiles.list}).exitCode, 0);
  fs::remove(dir.file("out.img"));
  const Bytes second = vuktest::readFile(dir.file("out_2.img"));
  const vuktest::RunResult run =
      vuktest::runVuk({"-j", "-p", "17", "-o", dir.file("out.img"), "-@", tiles.list, dir.file("out_2.img")});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.output.find("Output file is one of the input files, file " + dir.file("out_2.img") + ".\n"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(dir.file("out.img")));
  EXPECT_EQ(vuktest::readFile(dir.file("out_2.img")), second);
}

TEST(JoinParts, PartNames) {
  EXPECT_EQ(vuk::partName("out.img", 1), "out.img");
  EXPECT_EQ(vuk::partName("out.img", 2), "out_2.img");
  EXPECT_EQ(vuk::partName("d.x/card", 12), "d.x/card_12");
  EXPECT_EQ(vuk::partName("d/.img", 3), "d/.img_3");
}

}  // namespace

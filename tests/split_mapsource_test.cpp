// The MapSource split -S end to end through the built tool: real fixtures
// become numbered one-map images whose subfiles carry the image's new name,
// and a package whose product file (read here from its bytes) names exactly
// the subfiles the images hold; the empty DEM of -q as planned; inputs used
// as they are; the mapset area; hostile names; failures and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "mapsource_inputs.h"
#include "split_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::filesIn;
using vuktest::Image;
using vuktest::textOf;

const std::string packageLines = "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n";
const std::vector<std::string> packageFiles = {"install.bat", "mapset.img", "mapset.mdx", "mapset.mp", "mapset.tdb",
                                               "uninstall.bat"};

// The CRC-32 of zlib, bit by bit.
uint32_t referenceCrc(const uint8_t* data, size_t length) {
  uint32_t crc = 0xffffffff;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320 : crc >> 1;
  }
  return ~crc;
}

std::string hexName(uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "I%07X", number);
  return text;
}

// One map record of a version 4 product file.
struct TdbMap {
  uint32_t number = 0;
  std::string description;
  std::vector<std::pair<std::string, uint32_t>> subfiles;  // "NAME.KND", size
};

struct Tdb {
  std::string letters;  // record letters in file order
  std::vector<TdbMap> maps;
};

// Reads a version 4 product file record by record; the records must fill
// the file exactly and the trailer must hold the CRC of what precedes it.
Tdb readTdb(const Bytes& b) {
  Tdb tdb;
  size_t at = 0;
  while (at + 3 <= b.size()) {
    const char letter = static_cast<char>(b[at]);
    const size_t length = vuktest::u16(b, at + 1);
    const size_t payload = at + 3;
    EXPECT_LE(payload + length, b.size());
    tdb.letters += letter;
    if (letter == 'L') {
      TdbMap map;
      map.number = vuktest::u32(b, payload);
      size_t p = payload + 24;
      while (b.at(p) != 0) map.description += static_cast<char>(b[p++]);
      ++p;
      const uint16_t countPlusOne = vuktest::u16(b, p);
      const uint16_t count = vuktest::u16(b, p + 2);
      EXPECT_EQ(countPlusOne, count + 1);
      p += 4;
      std::vector<uint32_t> sizes;
      for (uint16_t i = 0; i < count; ++i, p += 4) sizes.push_back(vuktest::u32(b, p));
      EXPECT_EQ(Bytes(b.begin() + p, b.begin() + p + 7), (Bytes{1, 1, 0, 0, 1, 0, 0}));
      p += 7;
      for (uint16_t i = 0; i < count; ++i, p += 13) {
        EXPECT_EQ(b.at(p + 12), 0);
        map.subfiles.emplace_back(std::string(b.begin() + p, b.begin() + p + 12), sizes[i]);
      }
      EXPECT_EQ(vuktest::u16(b, p), 0);
      EXPECT_EQ(p + 2, payload + length) << "map " << map.number;
      tdb.maps.push_back(map);
    }
    if (letter == 'T') {
      EXPECT_EQ(payload + length, b.size());
      const uint32_t crc = referenceCrc(b.data(), at);
      EXPECT_EQ(b[payload + 2], crc >> 24);
      EXPECT_EQ(b[payload + 9], (crc >> 16) & 0xff);
      EXPECT_EQ(b[payload + 12], (crc >> 8) & 0xff);
      EXPECT_EQ(b[payload + 17], crc & 0xff);
    }
    at = payload + length;
  }
  EXPECT_EQ(at, b.size());
  return tdb;
}

// The subfiles of an image a map record lists, as "NAME.KND" and size.
std::vector<std::pair<std::string, uint32_t>> listedSubfiles(const Image& image) {
  std::map<std::string, int> order = {{"GMP", 0}, {"LBL", 1}, {"RGN", 2}, {"TRE", 3},
                                      {"NET", 4}, {"NOD", 5}, {"SRT", 6}, {"DEM", 7}};
  std::vector<std::pair<std::string, uint32_t>> listed;
  for (const auto& s : image.subfiles()) {
    const std::string type = s.nameType.substr(8);
    if (order.count(type)) listed.emplace_back(s.nameType.substr(0, 8) + "." + type, s.data.size());
  }
  std::stable_sort(listed.begin(), listed.end(), [&](const auto& a, const auto& b) {
    return order[a.first.substr(9)] < order[b.first.substr(9)];
  });
  return listed;
}

class SplitMapSource : public vuktest::FixtureTest {
 protected:
  void SetUp() override {
    FixtureTest::SetUp();
    fs::copy_file(vuktest::dataPath("map1250.img"), dir.file("map1250.img"));
  }

  void clearOut() {
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
  }

  // Every numbered image is well formed and stores its subfiles under
  // "I%07X" of its number; every map record of the product file names an
  // image of the folder and exactly the subfiles it holds, with their sizes.
  Tdb expectPackageMatchesImages(const std::string& what) {
    for (const std::string& name : filesIn(dir.file("out"))) {
      if (name.size() < 8 || name.substr(name.size() - 4) != ".img" || name == "mapset.img") continue;
      const Image image = outImage(name);
      vuktest::expectWellFormed(image, 4096);
      const uint32_t number = static_cast<uint32_t>(std::stoul(name.substr(0, name.find_first_of("_."))));
      for (const auto& s : image.subfiles()) EXPECT_EQ(s.nameType.substr(0, 8), hexName(number)) << what << name;
    }
    const Tdb tdb = readTdb(vuktest::readFile(out("mapset.tdb")));
    EXPECT_EQ(tdb.letters, "PDRB" + std::string(tdb.maps.size(), 'L') + "T") << what;
    for (const TdbMap& map : tdb.maps) {
      char name[16];
      std::snprintf(name, sizeof name, "%08u.img", map.number);
      if (!fs::exists(out(name))) {
        ADD_FAILURE() << what << ": no image " << name;
        continue;
      }
      EXPECT_EQ(map.subfiles, listedSubfiles(outImage(name))) << what << ": " << name;
    }
    return tdb;
  }
};

TEST_F(SplitMapSource, RealFixturesGiveImagesAndAPackageThatNamesTheirSubfiles) {
  VUK_SKIP_ON_WINDOWS("names that differ only in case name one file on Windows");
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::vector<std::string> images;  // besides the package files
    size_t mapRecords;
  };
  const Case cases[] = {
      {{"gmapsupp2.img"},
       "Split map gmapsupp2.img.\nWrite map  43210001 ->     43210001.img\n"
       "Write map  43210002 ->     43210002.img\nWrite map  00004321 ->     4321_srt.img\n",
       {"43210001.img", "43210002.img", "4321_srt.img"},
       2},
      // The TYP map becomes a data file; the stand-alone TYP is copied.
      {{"gmapsupp-typ.img", "fixstyle.typ"},
       "Split map gmapsupp-typ.img.\nWrite map  43210001 ->     43210001.img\n"
       "Write data FIXSTYLE ->     FIXSTYLE.TYP\nWrite map  00004321 ->     4321_srt.img\n"
       "Split map, data file fixstyle.typ.\nWrite data fixstyle.typ\n",
       {"43210001.img", "4321_srt.img", "FIXSTYLE.TYP", "fixstyle.typ"},
       1},
      // Every map carries DEM data: the preview gets a DEM file.
      {{"-f", "4321,1", "-m", "Relief", "mapdem.img"},
       "Split map mapdem.img.\nWrite map  43210007 ->     43210007.img\n",
       {"43210007.img", "43210751.DEM"},
       1},
      // The index map has no number: it gets the one drawn from its header.
      {{"-f", "4321", "-m", "Index", "fixidx.img", "index/fixidx_mdr.img"},
       "Split map fixidx.img.\nWrite map  43210000 ->     43210000.img\n"
       "Split map index/fixidx_mdr.img.\nWrite map  00FIXIDX -> 16642342_mdr.img\n",
       {"16642342_mdr.img", "43210000.img"},
       1},
      {{"-f", "4321", "-m", "Pages", "map1252.img", "map1250.img"},
       "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\n"
       "Split map map1250.img.\nWrite map  43210050 ->     43210050.img\nMultiple Code Pages, using 1252.\n",
       {"43210001.img", "43210050.img"},
       2},
  };
  for (const Case& c : cases) {
    clearOut();
    std::vector<std::string> args = {"-S", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string what = c.args.back();
    auto r = run(args);
    EXPECT_EQ(r.output, vuktest::banner() + c.output + packageLines) << what;
    EXPECT_EQ(r.exitCode, 0) << what;
    std::vector<std::string> files = c.images;
    files.insert(files.end(), packageFiles.begin(), packageFiles.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(filesIn(dir.file("out")), files) << what;
    EXPECT_EQ(expectPackageMatchesImages(what).maps.size(), c.mapRecords) << what;
  }
  // The package of the last case: descriptions from the maps' headers.
  const Tdb tdb = readTdb(vuktest::readFile(out("mapset.tdb")));
  ASSERT_EQ(tdb.maps.size(), 2u);
  EXPECT_EQ(tdb.maps[0].description, "FIXTURE MAP ONE");
  EXPECT_EQ(tdb.maps[0].subfiles.front(), std::make_pair(std::string("I2935511.LBL"), 1110u));
}

TEST_F(SplitMapSource, MapsWithoutANumberAreNumberedFromTheHeader) {
  // The first 144 header bytes of the input decide the first number, with
  // bit 11 cleared and bit 23 set.
  const Bytes header = vuktest::readFile(dir.file("index/fixidx_mdr.img"));
  const uint32_t first = (referenceCrc(header.data(), 144) & 0x7ff7ff) | 0x800000;
  EXPECT_EQ(first, 16642342u);
  // A container of maps without numbers: each gets the next one. A map
  // without TRE is split as well but has no place in the product file.
  vuktest::writeFile(dir.file("plain.img"), vuktest::ImageBuilder(512)
                                                .add("ALPHA", "TRE", vuktest::craftedTre(0, 100, 100, 0, 0))
                                                .add("BETA", "TRE", vuktest::craftedTre(0, 200, 200, 100, 100))
                                                .add("GAMMA", "RGN", vuktest::signedBytes("RGN", 300))
                                                .build()
                                                .bytes);
  const Bytes plain = vuktest::readFile(dir.file("plain.img"));
  const uint32_t number = (referenceCrc(plain.data(), 144) & 0x7ff7ff) | 0x800000;
  auto r = run({"-S", "-f", "7", "-m", "Plain", "-o", "out", "plain.img"});
  char expected[300];
  std::snprintf(expected, sizeof expected,
                "Split map plain.img.\nWrite map  ALPHA    ->     %08u.img\nWrite map  BETA     ->     %08u.img\n"
                "Write map  GAMMA    ->     %08u.img\n",
                number, number + 1, number + 2);
  // No map carries a number in its TRE: no index.
  EXPECT_EQ(r.output, vuktest::banner() + expected + "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(fs::exists(out("mapset.mdx")));
  std::snprintf(expected, sizeof expected, "%08u.img", number + 2);
  EXPECT_EQ(outImage(expected).subfiles().at(0).nameType, hexName(number + 2) + "RGN");
  const Tdb tdb = expectPackageMatchesImages("plain");
  ASSERT_EQ(tdb.maps.size(), 2u);
  EXPECT_EQ(tdb.maps[0].number, number);
  EXPECT_EQ(tdb.maps[1].number, number + 1);
  // No header description: the new name, cut and followed by the new name.
  EXPECT_EQ(tdb.maps[1].description, hexName(number + 1) + " " + hexName(number + 1));
}

TEST_F(SplitMapSource, EmptyDemOfQAsPlannedAndListed) {
  auto r = run({"-S", "-q", "-v", "-f", "4321", "-m", "Relief", "-o", "out", "map1252.img", "mapdem.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Input file: map1252.img.\nInput file: mapdem.img.\nOutput path: out\n"
                          "Split map map1252.img.\n"
                          "Write map  43210001 ->     43210001.img, file     17920, header   1E00h, block 512\n"
                          "Split map mapdem.img.\n"
                          "Write map  43210007 ->     43210007.img, file     23552, header   1E00h, block 512\n" +
                          packageLines);
  EXPECT_EQ(r.exitCode, 0);
  // Now every map has DEM data, so the preview has its DEM too.
  EXPECT_TRUE(fs::exists(out("43210751.DEM")));
  EXPECT_EQ(fs::file_size(out("43210001.img")), 17920u);
  EXPECT_EQ(fs::file_size(out("43210007.img")), 23552u);

  // Five levels: the four of the map and the inherited one above them.
  const Image image = outImage("43210001.img");
  const Bytes dem = image.subfile("I2935511DEM").data;
  ASSERT_EQ(dem.size(), 64u * 5 + 37);
  EXPECT_EQ(std::string(dem.begin() + 2, dem.begin() + 12), "GARMIN DEM");
  EXPECT_EQ(vuktest::u16(dem, 25), 5u);
  const Bytes tre = image.subfile("I2935511TRE").data;
  EXPECT_EQ(Bytes(dem.begin() + 14, dem.begin() + 21), Bytes(tre.begin() + 14, tre.begin() + 21));
  // The map that has its own DEM keeps it and gains none.
  EXPECT_EQ(outImage("43210007.img").subfile("I2935517DEM").data,
            input("mapdem.img").subfile("43210007DEM").data);

  const Tdb tdb = expectPackageMatchesImages("-q");
  ASSERT_EQ(tdb.maps.size(), 2u);
  EXPECT_EQ(tdb.maps[0].subfiles.back(), std::make_pair(std::string("I2935511.DEM"), 357u));
}

TEST_F(SplitMapSource, InputsUsedAsTheyAre) {
  fs::copy_file(dir.file("map1252.img"), out("43210001.img"));
  fs::copy_file(dir.file("map1252.img"), out("map1252.img"));
  fs::copy_file(dir.file("fixstyle.typ"), out("fixstyle.typ"));
  const Bytes kept = vuktest::readFile(out("43210001.img"));
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::string firstTdbName;  // the subfile the map record lists first
    bool typRegistered;
  };
  const Case cases[] = {
      // A numbered one-map image in the output folder, and a stand-alone
      // file found there: neither is written again.
      {{"out/43210001.img", "fixstyle.typ"},
       "Using original file out/43210001.img for mapset.\nUsing original file fixstyle.typ for mapset.\n",
       "43210001.LBL", true},
      // -q would add a DEM, so the image is split anew: its file is there,
      // is passed over, and is listed with the names it holds, without DEM.
      {{"-q", "out/43210001.img"},
       "Split map out/43210001.img.\nWrite map  43210001 ->     43210001.img\n"
       "Output file already exist, file out/43210001.img.\n",
       "43210001.LBL", false},
      // Not named with eight digits: split, and the image found in its
      // place is listed as it is.
      {{"out/map1252.img"},
       "Split map out/map1252.img.\nWrite map  43210001 ->     43210001.img\n"
       "Output file already exist, file out/43210001.img.\n",
       "43210001.LBL", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-S", "-f", "4321", "-m", "Kept", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    EXPECT_EQ(r.output, vuktest::banner() + c.output + packageLines) << c.args.back();
    EXPECT_EQ(r.exitCode, 0) << c.args.back();
    const Tdb tdb = readTdb(vuktest::readFile(out("mapset.tdb")));
    ASSERT_EQ(tdb.maps.size(), 1u);
    EXPECT_EQ(tdb.maps[0].number, 43210001u);
    EXPECT_EQ(tdb.maps[0].description, "FIXTURE MAP ONE");
    EXPECT_EQ(tdb.maps[0].subfiles.front().first, c.firstTdbName) << c.args.back();
    // The record names what the image it points to holds.
    EXPECT_EQ(tdb.maps[0].subfiles, listedSubfiles(outImage("43210001.img"))) << c.args.back();
    EXPECT_EQ(vuktest::readFile(out("43210001.img")), kept);
    EXPECT_EQ(vuktest::readFile(out("map1252.img")), vuktest::readFile(dir.file("map1252.img")));
    // A stand-alone TYP found in the folder is registered by its name.
    EXPECT_EQ(textOf(out("install.bat")).find("/v TYP /t REG_SZ /d \"%~dp0fixstyle.typ\" /f\n") != std::string::npos,
              c.typRegistered);
  }
}

// A second run into the same folder passes every image over and lists each
// as the first run wrote it: renamed subfiles and the added DEM. Its
// product files are those of the first run.
TEST_F(SplitMapSource, RepeatedRunListsTheImagesItFinds) {
  const std::vector<std::string> args = {"-S", "-q", "-f", "4321", "-m", "Again", "-o", "out", "map1252.img",
                                         "mapdem.img"};
  auto r = run(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Tdb first = expectPackageMatchesImages("first run");
  ASSERT_EQ(first.maps.size(), 2u);
  EXPECT_EQ(first.maps[0].subfiles.back().first, "I2935511.DEM");
  const Bytes firstTdb = vuktest::readFile(out("mapset.tdb"));
  const Bytes firstImage = vuktest::readFile(out("43210001.img"));
  const Bytes firstPreview = vuktest::readFile(out("mapset.mp"));
  fs::remove(out("43210751.DEM"));

  r = run(args);
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\n"
                          "Output file already exist, file out/43210001.img.\n"
                          "Split map mapdem.img.\nWrite map  43210007 ->     43210007.img\n"
                          "Output file already exist, file out/43210007.img.\n" +
                          packageLines);
  EXPECT_EQ(r.exitCode, 0);
  expectPackageMatchesImages("second run");
  EXPECT_EQ(vuktest::readFile(out("mapset.tdb")), firstTdb);
  EXPECT_EQ(vuktest::readFile(out("43210001.img")), firstImage);
  EXPECT_EQ(vuktest::readFile(out("mapset.mp")), firstPreview);
  // Every image found holds a DEM, so the preview has its DEM again.
  EXPECT_TRUE(fs::exists(out("43210751.DEM")));
}

// A stand-alone TYP file is copied under its whole name, however long, and
// install.bat registers that very name.
TEST_F(SplitMapSource, LongTypNameIsRegisteredAsWritten) {
  const std::string longName = std::string(96, 'x') + "-style.typ";
  fs::copy_file(dir.file("fixstyle.typ"), dir.file(longName));
  const Bytes style = vuktest::readFile(dir.file(longName));
  auto r = run({"-S", "-f", "4321", "-m", "Styled", "-o", "out", "map1252.img", longName});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\n"
                          "Split map, data file " + longName + ".\nWrite data " + longName + "\n" + packageLines);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(vuktest::readFile(out(longName)), style);
  EXPECT_EQ(vuktest::readFile(dir.file(longName)), style);
  const std::string install = textOf(out("install.bat"));
  EXPECT_NE(install.find("/v TYP /t REG_SZ /d \"%~dp0" + longName + "\" /f\n"), std::string::npos) << install;

  // Found in the folder on a second run: registered by the same name.
  r = run({"-S", "-f", "4321", "-m", "Styled", "-o", "out", "map1252.img", longName});
  EXPECT_NE(r.output.find("Using original file " + longName + " for mapset.\n"), std::string::npos) << r.output;
  EXPECT_EQ(textOf(out("install.bat")), install);
  EXPECT_EQ(vuktest::readFile(out(longName)), style);
}

TEST_F(SplitMapSource, MapsetArea) {
  using vuktest::units;
  auto mapImage = [](std::vector<std::tuple<std::string, uint32_t, int32_t>> maps) {
    vuktest::ImageBuilder builder(512);
    for (const auto& [name, number, north] : maps)
      builder.add(name, "TRE", vuktest::craftedTre(number, north, units(20), north - units(1), units(19)))
          .add(name, "RGN", vuktest::signedBytes("RGN", 300));
    return builder.build().bytes;
  };
  // Near the pole (89.8 degrees), beyond the pole, and an ordinary map.
  vuktest::writeFile(dir.file("polar.img"), mapImage({{"00000101", 101, units(89.8)},
                                                      {"00000102", 102, 0x400001},
                                                      {"00000103", 103, units(50)}}));
  vuktest::writeFile(out("00000104.img"), mapImage({{"00000104", 104, units(89.8)}}));
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::vector<uint32_t> listed;  // map records of the product file
  };
  const Case cases[] = {
      {{"-v", "polar.img"},
       "Split map polar.img.\nWrite map  00000101 ->     00000101.img, file      6656, header   1600h, block 512\n"
       "Map 00000102 out of mapset area.\n"
       "Write map  00000103 ->     00000103.img, file      6656, header   1600h, block 512\n",
       {101, 103}},
      {{"-v", "-L", "polar.img"},
       "Split map polar.img.\nMap 00000101 out of mapset area.\nMap 00000102 out of mapset area.\n"
       "Write map  00000103 ->     00000103.img, file      6656, header   1600h, block 512\n",
       {103}},
      {{"polar.img", "out/00000104.img"},
       "Split map polar.img.\nWrite map  00000101 ->     00000101.img\nWrite map  00000103 ->     00000103.img\n"
       "Using original file out/00000104.img for mapset.\n",
       {101, 103, 104}},
      {{"-L", "polar.img", "out/00000104.img"},
       "Split map polar.img.\nWrite map  00000103 ->     00000103.img\nFile out/00000104.img out of mapset area.\n",
       {103}},
  };
  for (const Case& c : cases) {
    for (const char* name : {"00000101.img", "00000102.img", "00000103.img"}) fs::remove(out(name));
    std::vector<std::string> args = {"-S", "-f", "9", "-m", "Polar", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string what = c.args[0] + " " + c.args[1];
    const std::string verbose = c.args[0] == "-v" ? "Input file: polar.img.\nOutput path: out\n" : "";
    auto r = run(args);
    EXPECT_EQ(r.output, vuktest::banner() + verbose + c.output + packageLines) << what;
    EXPECT_EQ(r.exitCode, 0) << what;
    std::vector<uint32_t> listed;
    for (const TdbMap& map : readTdb(vuktest::readFile(out("mapset.tdb"))).maps) listed.push_back(map.number);
    EXPECT_EQ(listed, c.listed) << what;
    EXPECT_FALSE(fs::exists(out("00000102.img"))) << what;
    // Maps left out have no polygon in the preview either.
    const std::string mp = textOf(out("mapset.mp"));
    EXPECT_EQ(mp.find("~[0x1d]00000102"), std::string::npos) << what;
    EXPECT_EQ(mp.find("~[0x1d]00000101") != std::string::npos,
              std::find(c.listed.begin(), c.listed.end(), 101u) != c.listed.end())
        << what;
  }
}

TEST_F(SplitMapSource, HostileNamesReachNoCommandAndNoMapSourceLine) {
  // A header description with a line break and control bytes, and a
  // package name with every batch metacharacter.
  vuktest::BuiltImage built = vuktest::ImageBuilder(512)
                                  .add("00000201", "TRE", vuktest::craftedTre(201, 1000, 1000, 0, 0))
                                  .add("00000201", "RGN", vuktest::signedBytes("RGN", 300))
                                  .build();
  const std::string description = "Roads\r\n[END]\x01x";
  std::copy(description.begin(), description.end(), built.bytes.begin() + 0x49);
  vuktest::writeFile(dir.file("hostile.img"), built.bytes);
  const std::string name = "Evil\"&calc|x%PATH%^<>\nreg DELETE";
  auto r = run({"-S", "-f", "9", "-m", name, "-o", "out", "hostile.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Split map hostile.img.\nWrite map  00000201 ->     00000201.img\n" +
                          packageLines);
  EXPECT_EQ(r.exitCode, 0);
  const std::string install = textOf(out("install.bat"));
  EXPECT_NE(install.find("echo -  Map:  \"Evil__calc_x_PATH_____reg DELETE\"\n"), std::string::npos) << install;
  EXPECT_EQ(install.find("reg DELETE"), install.find("Evil__calc_x_PATH_____reg DELETE") + 22);
  EXPECT_EQ(textOf(out("uninstall.bat")).find("calc|"), std::string::npos);
  const std::string mp = textOf(out("mapset.mp"));
  EXPECT_NE(mp.find("Label=Roads  [END] x~[0x1d]00000201\n"), std::string::npos) << mp;
  EXPECT_EQ(std::count(mp.begin(), mp.end(), '\r'), 0);
  EXPECT_EQ(readTdb(vuktest::readFile(out("mapset.tdb"))).maps.at(0).description, description);
}

TEST_F(SplitMapSource, FailuresAndRepeatedRuns) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    int exitCode;
    std::vector<std::string> files;  // in out afterwards
  };
  const Case cases[] = {
      {"output path no folder", {"-o", "map1252.img", "map1252.img"}, "Output path error, path map1252.img.\n", 4,
       {}},
      {"no Family ID", {"-o", "out", "map1252.img"},
       "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\nFID missing, creating TDB aborted.\n", 4,
       {"43210001.img"}},
      {"no name", {"-f", "1", "-o", "out", "map1252.img"},
       "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\n"
       "Mapset name missing, creating TDB aborted.\n",
       4, {"43210001.img"}},
      {"two products", {"-o", "out", "gmapsupp2.img", "gmapsupp-typ.img"},
       "Split map gmapsupp2.img.\nWrite map  43210001 ->     43210001.img\n"
       "Write map  43210002 ->     43210002.img\nWrite map  00004321 ->     4321_srt.img\n"
       "Split map gmapsupp-typ.img.\nWrite map  43210001 ->     43210001.img\n"
       "Output file already exist, file out/43210001.img.\nWrite data FIXSTYLE ->     FIXSTYLE.TYP\n"
       "Write map  00004321 ->     4321_srt.img\nOutput file already exist, file out/4321_srt.img.\n"
       "Multiple products in img, creating TDB aborted, try opion -f.\n",
       4, {"43210001.img", "43210002.img", "4321_srt.img", "FIXSTYLE.TYP"}},
  };
  for (const Case& c : cases) {
    clearOut();
    std::vector<std::string> args = {"-S"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    EXPECT_EQ(r.output, vuktest::banner() + c.output) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    std::vector<std::string> files = c.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(filesIn(dir.file("out")), files) << c.what;
  }

  // Two products with -f: a warning, and the package is made. A second run
  // passes every image over and replaces the package files.
  const std::string twoProducts = "== Warning: Multiple products in img.\n";
  clearOut();
  auto r = run({"-S", "-f", "4321", "-o", "out", "gmapsupp2.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Bytes firstTdb = vuktest::readFile(out("mapset.tdb"));
  r = run({"-S", "-f", "4321", "-o", "out", "gmapsupp2.img", "gmapsupp-typ.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map gmapsupp2.img.\nWrite map  43210001 ->     43210001.img\n"
                          "Output file already exist, file out/43210001.img.\n"
                          "Write map  43210002 ->     43210002.img\n"
                          "Output file already exist, file out/43210002.img.\n"
                          "Write map  00004321 ->     4321_srt.img\nOutput file already exist, file out/4321_srt.img.\n"
                          "Split map gmapsupp-typ.img.\nWrite map  43210001 ->     43210001.img\n"
                          "Output file already exist, file out/43210001.img.\nWrite data FIXSTYLE ->     FIXSTYLE.TYP\n"
                          "Write map  00004321 ->     4321_srt.img\nOutput file already exist, file out/4321_srt.img.\n" +
                          twoProducts + packageLines +
                          "\n== Warning: repeated map ID number.\n"
                          "== Map ID 43210001 (2935511), file gmapsupp2.img, file gmapsupp-typ.img.\n\n"
                          "\nThere were warnings, result can be faulty.\n");
  EXPECT_EQ(r.exitCode, 0);
  // Both inputs list map 43210001 now.
  EXPECT_EQ(readTdb(vuktest::readFile(out("mapset.tdb"))).maps.size(), 3u);
  EXPECT_NE(vuktest::readFile(out("mapset.tdb")), firstTdb);

  // A product file cut short fails the run.
  fs::remove(out("mapset.tdb"));
  if (!vuktest::makeFullDevice(out("mapset.tdb"))) GTEST_SKIP() << "no device can be made here";
  r = run({"-S", "-f", "4321", "-m", "Cut", "-o", "out", "map1252b.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map map1252b.img.\nWrite map  43210002 ->     43210002.img\n"
                          "Output file already exist, file out/43210002.img.\n"
                          "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite error, file out/mapset.tdb.\n");
  EXPECT_EQ(r.exitCode, 4);
}

}  // namespace

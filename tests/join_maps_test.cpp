// The join keeps every map whole: a map given twice is written once, a map
// whose name or number an earlier, different map has is written under a new
// number. Each output is read back by the tests' byte reader and by the
// project's reader, and split again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "image_builder.h"
#include "image_view.h"
#include "img/load.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vuktest::Image;
using vuktest::u32;

// The TRE bytes a new map ID changes: the ID and the words keyed by it.
bool inMapIdFields(size_t at) { return (at >= 0x74 && at < 0x78) || (at >= 0x9a && at < 0xae); }

// The subfiles of one map (by its 8-character name) of an image, by type.
std::map<std::string, Bytes> mapSubfiles(const Image& image, const std::string& name) {
  std::map<std::string, Bytes> result;
  for (vuktest::Subfile& subfile : image.subfiles())
    if (subfile.nameType.substr(0, 8) == name) result[subfile.nameType.substr(8)] = std::move(subfile.data);
  return result;
}

std::string repeated(uint32_t number, const std::string& first, const std::string& second) {
  char text[160];
  std::snprintf(text, sizeof text, "\n== Warning: repeated map ID number.\n== Map ID %u (%X), file %s, file %s.\n\n",
                number, number, first.c_str(), second.c_str());
  return text;
}

const std::string writingAll =
    "Writing: indexes\nWriting: data MD2\nWriting: data TRF\nWriting: data TYP\nWriting: data MMR\n"
    "Writing: maps NT\nWriting: maps MPC\n";

class JoinMaps : public testing::Test {
 protected:
  // a.img: map 55000001 (five subfiles); b.img: another map, routable and
  // with elevation data, also 55000001; c.img: a third one of that number;
  // n.img: map 12345678 whose subfiles are named 55000001; g3.img below.
  void SetUp() override {
    for (auto [from, to] : {std::pair{"map1252.img", "a.img"}, {"mapdem.img", "b.img"}, {"mapid63240001.img", "c.img"}}) {
      fs::copy_file(vuktest::dataPath(from), dir.file(to));
      ASSERT_EQ(run({"-w", "-e", "55000001", to}).exitCode, 0);
    }
    // ant.img and bnt.img: a.img and b.img as NT maps.
    for (const char* name : {"a", "b"})
      ASSERT_EQ(run({"-j", "-z", "-x", "-o", std::string(name) + "nt.img", std::string(name) + ".img"}).exitCode, 0);
    // g3.img: the maps of gmapsupp2.img at another priority.
    fs::copy_file(vuktest::dataPath("gmapsupp2.img"), dir.file("gmapsupp2.img"));
    fs::copy_file(vuktest::dataPath("gmapsupp2.img"), dir.file("g3.img"));
    ASSERT_EQ(run({"-w", "-p", "30", "g3.img"}).exitCode, 0);
    Bytes n = vuktest::readFile(vuktest::dataPath("mapid12345678.img"));
    const Image view = Image::read(vuktest::dataPath("mapid12345678.img"));
    for (const vuktest::Entry& entry : view.entries)
      if (entry.nameType.substr(0, 8) == "12345678") std::memcpy(&n[entry.offset + 1], "55000001", 8);
    vuktest::writeFile(dir.file("n.img"), n);
  }
  vuktest::RunResult run(std::vector<std::string> args) { return vuktest::runVuk(args, dir.path()); }

  vuktest::TempDir dir;
};

struct WrittenMap {
  std::string name;    // in the joined file
  std::string input;   // the file it comes from
  std::string source;  // its name there
};

struct JoinCase {
  const char* title;
  std::vector<std::string> options;
  std::vector<std::string> inputs;
  std::vector<WrittenMap> maps;
};

const JoinCase joinCases[] = {
    {"same map twice", {}, {"a.img", "a.img"}, {{"55000001", "a.img", "55000001"}}},
    {"two maps of one number",
     {},
     {"a.img", "b.img"},
     {{"55000001", "a.img", "55000001"}, {"55000002", "b.img", "55000001"}}},
    {"two maps of one number, NT", {"-z"}, {"a.img", "b.img"},
     {{"55000001", "a.img", "55000001"}, {"55000002", "b.img", "55000001"}}},
    {"two NT maps of one number", {}, {"ant.img", "bnt.img"},
     {{"55000001", "ant.img", "55000001"}, {"55000002", "bnt.img", "55000001"}}},
    {"without MPS", {"-x"}, {"a.img", "b.img"},
     {{"55000001", "a.img", "55000001"}, {"55000002", "b.img", "55000001"}}},
    {"without DEM and NOD", {"-q"}, {"b.img", "a.img"},
     {{"55000001", "b.img", "55000001"}, {"55000002", "a.img", "55000001"}}},
    {"three inputs with one number",
     {},
     {"a.img", "b.img", "c.img"},
     {{"55000001", "a.img", "55000001"}, {"55000002", "b.img", "55000001"}, {"55000003", "c.img", "55000001"}}},
    {"a name of a map of another number", {}, {"a.img", "n.img"},
     {{"55000001", "a.img", "55000001"}, {"12345679", "n.img", "55000001"}}},
    {"the renumbered map twice", {}, {"a.img", "b.img", "b.img"},
     {{"55000001", "a.img", "55000001"}, {"55000002", "b.img", "55000001"}}},
    {"two gmapsupp files of one map numbers",
     {},
     {"gmapsupp2.img", "g3.img"},
     {{"43210001", "gmapsupp2.img", "43210001"},
      {"43210002", "gmapsupp2.img", "43210002"},
      {"43210003", "g3.img", "43210001"},
      {"43210004", "g3.img", "43210002"}}},
};

TEST_F(JoinMaps, EveryMapWrittenOnceAndWhole) {
  for (const JoinCase& c : joinCases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> args{"-j", "-v", "-o", "out.img"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const bool nt = c.options == std::vector<std::string>{"-z"} || c.inputs[0].ends_with("nt.img");
    const bool withoutMps = c.options == std::vector<std::string>{"-x"};
    const bool withoutDemNod = c.options == std::vector<std::string>{"-q"};

    // The plan names the size written.
    const uint64_t size = fs::file_size(dir.file("out.img"));
    EXPECT_NE(r.output.find("file " + std::to_string(size) + "\n"), std::string::npos) << r.output;

    // The tests' reader: the maps by name, each one's subfiles those of its
    // input but for the name and the map ID fields of the TRE.
    const Image out = Image::read(dir.file("out.img"));
    vuktest::expectWellFormed(out, 4096);
    std::set<std::string> names;
    for (const vuktest::Subfile& subfile : out.subfiles())
      if (subfile.nameType.substr(8) == "TRE" || subfile.nameType.substr(8) == "GMP")
        names.insert(subfile.nameType.substr(0, 8));
    EXPECT_EQ(names.size(), c.maps.size());
    for (const WrittenMap& map : c.maps) {
      SCOPED_TRACE(map.name);
      const auto written = mapSubfiles(out, map.name);
      auto own = mapSubfiles(Image::read(dir.file(map.input)), map.source);
      if (withoutDemNod) own.erase("DEM"), own.erase("NOD");
      const uint32_t number = static_cast<uint32_t>(std::stoul(map.name));
      if (nt) {
        ASSERT_EQ(written.size(), 1u);
        ASSERT_EQ(written.count("GMP"), 1u);
        if (own.count("GMP") != 0) {
          // An NT input: its GMP as it was but for the map ID fields of its TRE part.
          const Bytes& gmp = written.at("GMP");
          const Bytes& input = own.at("GMP");
          ASSERT_EQ(gmp.size(), input.size());
          size_t differing = 0;
          for (size_t at = 0; at < gmp.size(); ++at) differing += gmp[at] != input[at];
          EXPECT_EQ(differing == 0, map.name == map.source);
          EXPECT_LE(differing, 4u + 20u);
        }
        continue;  // the reader below checks the number inside
      }
      ASSERT_EQ(written.size(), own.size());
      for (const auto& [type, data] : own) {
        SCOPED_TRACE(type);
        const Bytes& copy = written.at(type);
        ASSERT_EQ(copy.size(), data.size());
        if (type != "TRE" || map.name == map.source) {
          EXPECT_EQ(copy, data);
          continue;
        }
        EXPECT_EQ(u32(copy, 0x74), number);
        for (size_t at = 0; at < data.size(); ++at)
          if (!inMapIdFields(at)) {
            ASSERT_EQ(copy[at], data[at]) << "TRE byte " << at;
          }
      }
    }

    // The project's reader: one map per name with that number, one map
    // record each.
    vuk::ImgFile loaded(dir.file("out.img"));
    ASSERT_TRUE(vuk::loadImgFile(loaded, vuk::LoadSettings{}, vuktest::stdoutSink()));
    size_t maps = 0;
    for (const vuk::ImgMap& map : loaded.maps) {
      if (!map.isClassicOrNt()) continue;
      ++maps;
      EXPECT_EQ(map.mapNumber, static_cast<uint32_t>(std::stoul(map.nameText()))) << map.nameText();
      ASSERT_NE(loaded.tre(map), nullptr);
      EXPECT_EQ(loaded.tre(map)->mapId, map.mapNumber);
      if (!withoutMps) {
        EXPECT_GE(map.mpsRecord, 0) << map.nameText();
      }
    }
    EXPECT_EQ(maps, c.maps.size());
    size_t mapRecords = 0;
    for (const vuk::MpsRecordRef& record : loaded.mpsRecords) mapRecords += record.letter == 'L';
    EXPECT_EQ(mapRecords, withoutMps ? 0 : c.maps.size());
    fs::remove(dir.file("out.img"));
  }
}

// Subfiles of one name are written once: the plan counts them once.
TEST_F(JoinMaps, PlanNamesTheSizeWrittenWhenNamesRepeat) {
  for (const char* name : {"fixstyle.typ", "fixstyle2.typ", "gmapsupp2-xor5a.img"})
    fs::copy_file(vuktest::dataPath(name), dir.file(name));
  const std::vector<std::string> cases[] = {
      {"fixstyle.typ", "fixstyle2.typ"},
      {"fixstyle.typ", "fixstyle.typ", "-z"},
      {"gmapsupp2.img", "gmapsupp2-xor5a.img", "a.img"},
      {"gmapsupp2.img", "c.img", "-x"},
  };
  for (const auto& inputs : cases) {
    SCOPED_TRACE(inputs[0] + " " + inputs[1]);
    std::vector<std::string> args{"-j", "-v", "-o", "out.img"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const uint64_t size = fs::file_size(dir.file("out.img"));
    EXPECT_NE(r.output.find("file " + std::to_string(size) + "\n"), std::string::npos) << r.output;
    vuktest::expectWellFormed(Image::read(dir.file("out.img")), 4096);
  }
}

TEST_F(JoinMaps, RenumberingIsWarnedAndTheSplitGivesBackBothMaps) {
  auto r = run({"-j", "-o", "ab.img", "a.img", "b.img"});
  EXPECT_EQ(r.output, vuktest::banner() + repeated(55000001, "a.img", "b.img") +
                          vuktest::renumberedWarning(55000001, 55000002, "b.img", "a.img") + writingAll +
                          "Writing: data MPS\nWriting: header\n\nThere were warnings, result can be faulty.\n");
  EXPECT_EQ(r.exitCode, 0);

  fs::create_directory(dir.file("split"));
  r = vuktest::runVuk({"-s", "../ab.img"}, dir.file("split"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image joined = Image::read(dir.file("ab.img"));
  for (const char* name : {"55000001", "55000002"}) {
    const auto back = mapSubfiles(Image::read(dir.file(std::string("split/") + name + ".img")), name);
    EXPECT_EQ(back, mapSubfiles(joined, name)) << name;
    EXPECT_EQ(back.size(), std::string(name) == "55000001" ? 5u : 6u);
  }

  // Maps of a family: the family file holds all four.
  ASSERT_EQ(run({"-j", "-o", "gg.img", "gmapsupp2.img", "g3.img"}).exitCode, 0);
  r = run({"-G", "-o", "families", "gg.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image family = Image::read(dir.file("families/FAM_4321.img"));
  for (const char* name : {"43210001", "43210002", "43210003", "43210004"})
    EXPECT_EQ(mapSubfiles(family, name).size(), 5u) << name;
}

// The list of map IDs in an index of an input with a renumbered map takes
// the new number; an index without a list it can read is left out.
TEST_F(JoinMaps, IndexOfARenumberedMapIsUpdatedOrLeftOut) {
  Bytes tre(100, 0), mdr(72, 0), broken(64, 0);
  std::memcpy(&tre[2], "GARMIN TRE", 10);
  std::memcpy(&mdr[2], "GARMIN MDR", 10);
  std::memcpy(&broken[2], "GARMIN MDR", 10);
  mdr[0x1d] = 64;  // the list: offset, size, record size
  mdr[0x21] = 8;
  mdr[0x25] = 4;
  vuktest::putU32(mdr, 64, 55000001);
  vuktest::putU32(mdr, 68, 55000009);
  vuktest::writeFile(dir.file("x.img"),
                     vuktest::ImageBuilder(512).add("55000001", "TRE", tre).add("00004321", "MDR", mdr).build().bytes);
  vuktest::writeFile(dir.file("y.img"),
                     vuktest::ImageBuilder(512).add("55000001", "TRE", tre).add("55009999", "MDR", broken).build().bytes);

  auto r = run({"-j", "-o", "out.img", "a.img", "x.img"});
  EXPECT_EQ(r.output, vuktest::banner() + repeated(55000001, "a.img", "x.img") +
                          vuktest::renumberedWarning(55000001, 55000002, "x.img", "a.img") + writingAll +
                          "Writing: data MPS\nWriting: header\n\nThere were warnings, result can be faulty.\n");
  EXPECT_EQ(r.exitCode, 0);
  Image out = Image::read(dir.file("out.img"));
  EXPECT_EQ(out.subfile("55000002TRE").data, tre);
  Bytes updated = mdr;
  vuktest::putU32(updated, 64, 55000002);
  EXPECT_EQ(out.subfile("00004321MDR").data, updated);

  r = run({"-j", "-o", "out.img", "a.img", "y.img"});
  EXPECT_EQ(r.output, vuktest::banner() + repeated(55000001, "a.img", "y.img") +
                          vuktest::renumberedWarning(55000001, 55000002, "y.img", "a.img") +
                          "\n== Warning: unknown structure of MDR subfile.\n== Subfile 55009999MDR.\n"
                          "\n== Warning: index 55009999 left out, it names maps that were given new map ID numbers, "
                          "file y.img.\n\n" +
                          writingAll + "Writing: data MPS\nWriting: header\n\nThere were warnings, result can be faulty.\n");
  EXPECT_EQ(r.exitCode, 0);
  out = Image::read(dir.file("out.img"));
  EXPECT_EQ(out.subfile("55000002TRE").data, tre);
  EXPECT_TRUE(mapSubfiles(out, "55009999").empty());
}

// A map whose number is taken and has no free number above it is left out
// whole, never written in part beside the other.
TEST_F(JoinMaps, MapWithoutAFreeNumberIsLeftOut) {
  Bytes first(100, 0), second(100, 0);
  std::memcpy(&first[2], "GARMIN TRE", 10);
  std::memcpy(&second[2], "GARMIN TRE", 10);
  second[99] = 1;
  vuktest::writeFile(dir.file("p.img"), vuktest::ImageBuilder(512).add("99999999", "TRE", first).build().bytes);
  vuktest::writeFile(dir.file("q.img"), vuktest::ImageBuilder(512)
                                            .add("99999999", "TRE", second)
                                            .add("99999999", "RGN", Bytes(50, 0))
                                            .build()
                                            .bytes);
  const auto r = run({"-j", "-o", "out.img", "p.img", "q.img"});
  EXPECT_EQ(r.output, vuktest::banner() + repeated(99999999, "p.img", "q.img") +
                          "\n== Warning: map ID number taken by another map and no higher one free, map left out.\n"
                          "== Map ID 99999999 (5F5E0FF), file q.img, first in file p.img.\n\n" +
                          writingAll + "Writing: data MPS\nWriting: header\n\nThere were warnings, result can be faulty.\n");
  EXPECT_EQ(r.exitCode, 0);
  const auto written = mapSubfiles(Image::read(dir.file("out.img")), "99999999");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written.at("TRE"), first);
}

// Clashes a device cannot show are warned while planning; the join goes on.
TEST_F(JoinMaps, DeviceClashesAreWarnedBeforeWriting) {
  const std::string warnings = "\nThere were warnings, result can be faulty.\n";
  for (const char* name : {"fixstyle.typ", "fixstyle2.typ"}) fs::copy_file(vuktest::dataPath(name), dir.file(name));

  // Two TYP files of Family ID 4321; the second, of the same name, is left
  // out by the copy.
  auto r = run({"-j", "-o", "out.img", "fixstyle.typ", "fixstyle2.typ"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "\n== Warning: different TYP files for one Family ID, a device uses only one of them.\n"
                          "== Family ID 4321, file fixstyle.typ, file fixstyle2.typ.\n\n" +
                          "Writing: indexes\nWriting: data MD2\nWriting: data TRF\nWriting: data TYP\n"
                          "== Warning: subfile I00010E1.TYP differs from the one of that name already written, left "
                          "out, file fixstyle2.typ.\nWriting: data MMR\nWriting: maps NT\nWriting: maps MPC\n"
                          "Writing: data MPS\nWriting: header\n" + warnings);
  EXPECT_EQ(r.exitCode, 0);

  // Other maps of product 1 of family 4321, from a file that names the
  // product differently.
  Bytes other = vuktest::readFile(dir.file("gmapsupp2.img"));
  const std::string from = "VUK FIXTURES A";
  const auto at = std::search(other.begin(), other.end(), from.begin(), from.end());
  ASSERT_NE(at, other.end());
  at[13] = 'B';
  vuktest::writeFile(dir.file("other.img"), other);
  ASSERT_EQ(run({"-w", "-e", "+100", "other.img"}).exitCode, 0);
  r = run({"-j", "-o", "out.img", "gmapsupp2.img", "other.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "\n== Warning: one product with different mapset names, a device shows them as one.\n"
                          "== Family ID 4321, Product ID 1, file gmapsupp2.img (VUK FIXTURES A), file other.img (VUK "
                          "FIXTURES B).\n\n" +
                          writingAll + "Writing: other\nWriting: data MPS\nWriting: header\n" + warnings);
  EXPECT_EQ(r.exitCode, 0);

  // More than 4 GiB of data: warned before the output is made (here it
  // cannot be, so nothing is written).
  for (const char* name : {"big1.rgn", "big2.rgn"}) {
    if (!vuktest::sparseFile(dir.file(name), 2200ull << 20)) GTEST_SKIP() << "no sparse files here";
    vuktest::writeAt(dir.file(name), 0, Bytes{0x15, 0, 'G', 'A', 'R', 'M', 'I', 'N', ' ', 'R', 'G', 'N'});
  }
  r = run({"-j", "-o", "missing/out.img", "big1.rgn", "big2.rgn"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "\n== Warning: output of 4613996544 bytes, a card formatted FAT32 holds files below 4 GiB "
                          "only, file missing/out.img.\n\nCreate output file error, file missing/out.img.\n");
  EXPECT_EQ(r.exitCode, 4);
}

}  // namespace

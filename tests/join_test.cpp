// The join end to end: real fixtures joined through the built tool, the
// result checked from its bytes (header, directory, block lists, checksum,
// subfile data, MPS records) and loaded again by the reader; the options,
// the warnings and the failures with their exact messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "image_builder.h"
#include "image_view.h"
#include "img/load.h"
#include "io/run_context.h"
#include "join/join.h"
#include "test_support.h"
#include "tre_builder.h"
#include "workspace.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using vuktest::classic;
using vuktest::concat;
using vuktest::Entry;
using vuktest::expectWellFormed;
using vuktest::Image;
using vuktest::mapRecord;
using vuktest::mapsetRecord;
using vuktest::pairRecord;
using vuktest::productRecord;
using vuktest::records;
using vuktest::Subfile;
using vuktest::u16;
using vuktest::u32;

// The joins run in a folder with copies of the fixtures, so paths in
// messages stay short.
class Join : public vuktest::FixtureTest {
 protected:
  Image output(const std::string& name = "out.img") const { return input(name); }
  Subfile standalone(const std::string& name, const std::string& nameType) const { return {nameType, read(name)}; }
};

const std::string writingAll =
    "Writing: indexes\nWriting: data MD2\nWriting: data TRF\nWriting: data TYP\nWriting: data MMR\n"
    "Writing: maps NT\nWriting: maps MPC\n";
const std::string warningsLine = "\nThere were warnings, result can be faulty.\n";

std::string repeated(uint32_t number, const std::string& first, const std::string& second = "") {
  char head[96];
  std::snprintf(head, sizeof head, "\n== Warning: repeated map ID number.\n== Map ID %u (%X)", number, number);
  return std::string(head) + ", file " + first + (second.empty() ? "" : ", file " + second) + ".\n\n";
}

TEST_F(Join, AllFixturesInCategoryOrderByteIdentical) {
  auto r = run({"-j", "-o", "out.img", "map1252.img", "map1252b.img", "gmapsupp2.img", "fixstyle.typ",
                 "index/fixidx_mdr.img", "gmapsupp2-xor5a.img"});
  EXPECT_EQ(r.output, vuktest::banner() + repeated(43210001, "map1252.img", "gmapsupp2.img") +
                          repeated(43210001, "gmapsupp2.img", "gmapsupp2-xor5a.img") +
                          repeated(43210002, "map1252b.img", "gmapsupp2.img") +
                          repeated(43210002, "gmapsupp2.img", "gmapsupp2-xor5a.img") + writingAll +
                          "Writing: other\nWriting: data MPS\nWriting: header\n" + warningsLine);
  EXPECT_EQ(r.exitCode, 0);

  const Image out = output();
  expectWellFormed(out, 4096);
  const Image a = input("map1252.img"), b = input("map1252b.img"), g = input("gmapsupp2.img"),
              x = input("gmapsupp2-xor5a.img"), index = input("index/fixidx_mdr.img");
  // The maps of the two gmapsupp files and their SRT equal those already
  // written byte for byte: each name is written once.
  EXPECT_EQ(classic(a) + classic(b), classic(g));
  EXPECT_EQ(g.ofTypes({"SRT"}), x.ofTypes({"SRT"}));
  const auto expected = index.subfiles() + std::vector<Subfile>{standalone("fixstyle.typ", "I00010E1TYP")} +
                        classic(a) + classic(b) + g.ofTypes({"SRT"});
  auto written = out.subfiles();
  ASSERT_EQ(written.size(), expected.size() + 1);
  EXPECT_EQ(written.back().nameType, "MAPSOURCMPS");
  written.pop_back();
  EXPECT_EQ(written, expected);
  // The scrambled copy is written plain, equal to the original.
  EXPECT_EQ(classic(x), classic(g));

  // Generated records for the two single maps, none for the same maps in
  // the gmapsupp files (each map is written once, with one record), 'V',
  // and one of the two equal 'F' records.
  const auto inputRecords = records(g.subfile("MAKEGMAPMPS").data);
  ASSERT_EQ(inputRecords.size(), 4u);
  const Bytes mps = concat({mapRecord(0, 0, 43210001, "VukForge All", "FIXTURE MAP ONE"),
                            mapRecord(0, 0, 43210002, "VukForge All", "FIXTURE MAP TWO"), mapsetRecord("VukForge All"),
                            inputRecords[2]});
  EXPECT_EQ(out.subfile("MAPSOURCMPS").data, mps);
  EXPECT_EQ(std::string(out.raw.begin() + 0x49, out.raw.begin() + 0x5d), "VukForge All        ");
  EXPECT_EQ(std::string(out.raw.begin() + 0x65, out.raw.begin() + 0x83), std::string(30, ' '));
}

TEST_F(Join, ReaderLoadsTheSameMaps) {
  auto r = run({"-j", "-o", "out.img", "map1252.img", "index/fixidx_mdr.img", "fixstyle.typ", "map1252b.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  vuk::ImgFile loaded(dir.file("out.img"));
  ASSERT_TRUE(vuk::loadImgFile(loaded, vuk::LoadSettings{}, vuktest::stdoutSink()));
  struct Expected {
    std::string name;
    uint32_t mapClass;
    uint32_t number;
    uint32_t subfiles;
  } expected[] = {
      {"00FIXIDX", vuk::classIndex, 0, 2},      {"I00010E1", vuk::classTyp, 0, 1},
      {"43210001", vuk::classMpc, 43210001, 5}, {"43210002", vuk::classMpc, 43210002, 5},
      {"MAPSOURC", vuk::classMps, 0, 1},
  };
  ASSERT_EQ(loaded.mapOrder.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const vuk::ImgMap& map = loaded.maps[loaded.mapOrder[i]];
    EXPECT_EQ(map.nameText(), expected[i].name);
    EXPECT_EQ(map.mapClass, expected[i].mapClass) << expected[i].name;
    EXPECT_EQ(map.mapNumber, expected[i].number) << expected[i].name;
    EXPECT_EQ(map.subfileCount, expected[i].subfiles) << expected[i].name;
  }
  // Both maps find their generated record in the new MPS.
  ASSERT_EQ(loaded.mpsRecords.size(), 3u);
  EXPECT_GE(loaded.maps[loaded.mapOrder[2]].mpsRecord, 0);
  EXPECT_GE(loaded.maps[loaded.mapOrder[3]].mpsRecord, 0);
  EXPECT_EQ(loaded.fileCodePage, 1252u);
}

TEST_F(Join, ExactPlanAndVerboseProgress) {
  auto r = run({"-j", "-v", "-o", "out.img", "map1252.img", "fixstyle.typ"});
  // 1024-byte blocks: 12 data blocks (the MPS included) and 7 directory
  // entries; (4096 + 1024 + 7 x 512 + 511) / 1024 = 8 header blocks, the TYP
  // at 0x2000, the map behind it.
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Input file: map1252.img.\nInput file: fixstyle.typ.\n"
                          "Size: block 1024, header 8192, file 20480\n"
                          "Writing: indexes\nfile map1252.img\n"
                          "Writing: data MD2\nfile map1252.img\n"
                          "Writing: data TRF\nfile map1252.img\n"
                          "Writing: data TYP\nfile map1252.img\n"
                          "data I00010E1TYP,  file      2000h,  fat  1200h\n"
                          "Writing: data MMR\nfile map1252.img\n"
                          "Writing: maps NT\nfile map1252.img\n"
                          "Writing: maps MPC\nfile map1252.img\n"
                          "map  43210001,  file      2400h,  fat  1400h,  sub-files  5\n"
                          "Writing: data MPS\nWriting: header\n");
  EXPECT_EQ(r.exitCode, 0);
  const Image out = output();
  expectWellFormed(out, 4096);
  EXPECT_EQ(out.blockSize, 1024u);
  EXPECT_EQ(out.headerLength, 8192u);
  EXPECT_EQ(out.raw.size(), 20480u);
  EXPECT_EQ(out.subfile("MAPSOURCMPS").data,
            concat({mapRecord(0, 0, 43210001, "VukForge All", "FIXTURE MAP ONE"), mapsetRecord("VukForge All")}));
}

TEST_F(Join, BlockSizeAndShortHeader) {
  struct Case {
    std::vector<std::string> options;
    uint32_t blockSize;
    uint32_t headerBase;
    uint32_t headerLength;
    uint64_t fileSize;
  } cases[] = {
      {{}, 1024, 4096, 11264, 33792},
      {{"-b", "1"}, 1024, 4096, 11264, 33792},
      {{"-b", "1024"}, 1048576, 4096, 1048576, 13ull * 1048576},
      {{"-h"}, 1024, 1024, 8192, 30720},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-j", "-o", "out.img"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"map1252.img", "map1252b.img", "fixstyle.typ"});
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Image out = output();
    SCOPED_TRACE(c.blockSize);
    expectWellFormed(out, c.headerBase);
    EXPECT_EQ(out.blockSize, c.blockSize);
    EXPECT_EQ(out.headerLength, c.headerLength);
    EXPECT_EQ(out.raw.size(), c.fileSize);
    EXPECT_EQ(out.subfiles().size(), 12u);
    EXPECT_EQ(out.subfile("43210002NOD"), input("map1252b.img").subfile("43210002NOD"));
  }
}

TEST_F(Join, ProductFamilyMpsNameAndVersion) {
  auto r = run({"-j", "-f", "4321,1", "-l", "-m", "My Maps", "-c", "2.5,1,ABCD", "-o", "out.img", "map1252.img",
                 "gmapsupp2.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image out = output();
  expectWellFormed(out, 4096);
  const auto inputRecords = records(input("gmapsupp2.img").subfile("MAKEGMAPMPS").data);
  // The 'F' record of gmapsupp2 has the same family and product as the one
  // of -f and is removed; the first one stays. Map 43210001 of gmapsupp2 is
  // the one of map1252.img, written once with one record.
  EXPECT_EQ(out.subfile("BLUCHARTMPS").data,
            concat({mapRecord(1, 4321, 43210001, "My Maps", "FIXTURE MAP ONE"), inputRecords[1],
                    mapsetRecord("My Maps"), pairRecord(1, 4321), productRecord(1, 4321, "My Maps")}));
  EXPECT_EQ(std::string(out.raw.begin() + 0x49, out.raw.begin() + 0x5d), "My Maps             ");
  EXPECT_EQ(out.raw[0x08], 2);
  EXPECT_EQ(out.raw[0x09], 5);
  EXPECT_EQ(out.raw[0x0e], 1);
  // "ABCD" and eight blanks: only the group of the first four characters.
  EXPECT_EQ(Bytes(out.raw.begin() + 0x30, out.raw.begin() + 0x39), (Bytes{0, 0, 0, 0, 0, 0, 0xe4, 0x28, 0x86}));
}

TEST_F(Join, MpsNamedAfterAnInputNamedBluchartUnlessN) {
  Bytes renamed = vuktest::readFile(dir.file("gmapsupp2.img"));
  ASSERT_EQ(std::string(renamed.begin() + 0x601, renamed.begin() + 0x60c), "MAKEGMAPMPS");
  std::memcpy(&renamed[0x601], "BLUCHART", 8);
  vuktest::writeFile(dir.file("blue.img"), renamed);
  struct Case {
    std::vector<std::string> options;
    const char* name;
  } cases[] = {{{}, "BLUCHARTMPS"}, {{"-n"}, "MAPSOURCMPS"}, {{"-l"}, "BLUCHARTMPS"}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-j", "-o", "out.img"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"map1252.img", "blue.img"});
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(output().subfiles().back().nameType, c.name);
  }
}

// A stand-alone TRE file with the given map number.
Bytes standaloneTre(uint32_t number) { return vuktest::TreBuilder(200).mapId(number).bytes(); }

TEST_F(Join, PlanCountsEveryMpsRecord) {
  // Seven stand-alone TRE files give generated records of 8 + 2 x 50 + 22 =
  // 130 bytes: 910 bytes. 'V' adds 55 bytes, 'P' and 'F' with -f add 13 and
  // 58 more, so the MPS then takes two blocks of 1024. The "Size:" of the
  // plan is the size of the file written, and the header describes it.
  const std::string name(50, 'M');
  vuktest::writeFile(dir.file("pad.dat"), vuktest::patternBytes(33 * 1024));
  std::vector<std::string> maps;
  for (uint32_t i = 0; i < 7; ++i) {
    maps.push_back("t000100" + std::to_string(i) + ".tre");
    vuktest::writeFile(dir.file(maps.back()), standaloneTre(1000 + i));
  }
  struct Case {
    std::vector<std::string> options;
    uint32_t mps;
    std::string sizeLine;
    uint16_t cylinders;
    uint32_t sectors;
  } cases[] = {
      {{"-f", "1,1"}, 910 + 126, "Size: block 1024, header 9216, file 52224\n", 1, 128},
      {{}, 910 + 55, "Size: block 1024, header 9216, file 51200\n", 1, 128},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-j", "-v", "-a", "-m", name, "-o", "out.img", "pad.dat"};
    args.insert(args.begin() + 1, c.options.begin(), c.options.end());
    args.insert(args.end(), maps.begin(), maps.end());
    fs::remove(dir.file("out.img"));
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(c.sizeLine), std::string::npos) << r.output;
    const Image out = output();
    EXPECT_EQ("Size: block 1024, header 9216, file " + std::to_string(out.raw.size()) + "\n", c.sizeLine);
    expectWellFormed(out, 4096);
    EXPECT_EQ(u16(out.raw, 0x1c), c.cylinders);
    EXPECT_EQ(u32(out.raw, 0x1ca), c.sectors);
    EXPECT_EQ(out.subfile("MAPSOURCMPS").data.size(), c.mps);
  }
}

TEST_F(Join, MpsGrowsWithEveryRecord) {
  // Stand-alone TRE files get generated records of 2 x 50 + 8 + 22 = 130
  // bytes each, more than the room a fixed MPS buffer would set aside for
  // them: all sixty records are written.
  const std::string name(50, 'N');
  std::vector<std::string> args = {"-j", "-m", name, "-o", "out.img"};
  Bytes expected;
  for (uint32_t i = 0; i < 60; ++i) {
    const uint32_t number = 1000 + i;
    const Bytes tre = standaloneTre(number);
    char file[32];
    std::snprintf(file, sizeof file, "t%07u.tre", number);
    vuktest::writeFile(dir.file(file), tre);
    args.push_back(file);
    const Bytes record = mapRecord(0, 0, number, name, std::string(file, 8));
    expected.insert(expected.end(), record.begin(), record.end());
  }
  const Bytes v = mapsetRecord(name);
  expected.insert(expected.end(), v.begin(), v.end());
  auto r = run(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image out = output();
  expectWellFormed(out, 4096);
  EXPECT_EQ(out.subfiles().size(), 61u);
  EXPECT_EQ(out.subfile("t0001000TRE").data.size(), 200u);
  EXPECT_TRUE(out.subfile("MAPSOURCMPS").data == expected);
}

TEST_F(Join, NoMpsSubfileWritesInRunOrder) {
  auto r = run({"-j", "-x", "-o", "out.img", "fixstyle.typ", "map1252.img", "index/fixidx_mdr.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Writing: other\nWriting: header\n");
  EXPECT_EQ(r.exitCode, 0);
  const Image out = output();
  expectWellFormed(out, 4096);
  EXPECT_EQ(out.subfiles(), std::vector<Subfile>{standalone("fixstyle.typ", "I00010E1TYP")} +
                                classic(input("map1252.img")) + input("index/fixidx_mdr.img").subfiles());
  // The header still carries the mapset name.
  EXPECT_EQ(std::string(out.raw.begin() + 0x49, out.raw.begin() + 0x5d), "VukForge All        ");
}

TEST_F(Join, QLeavesDemAndNodOutOfClassicMaps) {
  auto r = run({"-j", "-q", "-o", "out.img", "mapdem.img", "map1252.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image out = output();
  expectWellFormed(out, 4096);
  const auto kept = [](const Image& image) { return image.ofTypes({"RGN", "TRE", "LBL", "NET"}); };
  auto written = out.subfiles();
  written.pop_back();  // the MPS
  EXPECT_EQ(written, kept(input("mapdem.img")) + kept(input("map1252.img")));
  ASSERT_EQ(input("mapdem.img").ofTypes({"DEM"}).size(), 1u);
}

// A container with one NT map whose GMP says that routing and DEM data lie
// inside it, named I0012345 without a map number in its TRE part.
Bytes ntMapImage() {
  Bytes gmp(400, 0);
  gmp[0] = 53;
  std::memcpy(&gmp[2], "GARMIN GMP", 10);
  vuktest::putU32(gmp, 0x19, 63);   // TRE part
  vuktest::putU32(gmp, 0x29, 300);  // NOD part
  vuktest::putU32(gmp, 0x2d, 350);  // DEM part
  gmp[63] = 188;     // TRE header length
  std::memcpy(&gmp[65], "GARMIN TRE", 10);
  std::memcpy(&gmp[302], "GARMIN NOD", 10);
  std::memcpy(&gmp[352], "GARMIN DEM", 10);
  return vuktest::ImageBuilder(512).add("I0012345", "GMP", gmp).build().bytes;
}

TEST_F(Join, QWarnsForNtMapsAndKeepsThemWhole) {
  vuktest::writeFile(dir.file("nt.img"), ntMapImage());
  auto r = run({"-j", "-q", "-o", "out.img", "map1252.img", "nt.img"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll.substr(0, writingAll.find("Writing: maps NT")) +
                          "Writing: maps NT\n"
                          "==Warning: DEM data not removed from NT map I0012345.\n"
                          "==Warning: NOD data not removed from NT map I0012345.\n"
                          "Writing: maps MPC\nWriting: data MPS\nWriting: header\n" + warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  const Image out = output();
  expectWellFormed(out, 4096);
  const Image nt = Image::read(dir.file("nt.img"));
  auto written = out.subfiles();
  ASSERT_EQ(written.size(), 6u);
  EXPECT_EQ(written[0], nt.subfile("I0012345GMP"));  // NT maps come before classic maps
  // The NT map's number is read from its name: 0x12345.
  EXPECT_EQ(out.subfile("MAPSOURCMPS").data,
            concat({mapRecord(0, 0, 0x12345, "VukForge All", ""),
                    mapRecord(0, 0, 43210001, "VukForge All", "FIXTURE MAP ONE"), mapsetRecord("VukForge All")}));
}

TEST_F(Join, RepeatedMapNumberNamesOneOrTwoFiles) {
  // The same file twice: both names. Two maps of one number in one file:
  // the name once. I0012345 and 00074565 both stand for 74565.
  const Bytes tre = [] {
    Bytes t(100, 0);
    std::memcpy(&t[2], "GARMIN TRE", 10);
    return t;
  }();
  vuktest::writeFile(dir.file("two.img"),
                     vuktest::ImageBuilder(512).add("I0012345", "TRE", tre).add("00074565", "TRE", tre).build().bytes);
  auto r = run({"-j", "-o", "out.img", "map1252.img", "map1252.img", "two.img"});
  EXPECT_EQ(r.output, vuktest::banner() + repeated(74565, "two.img") + repeated(43210001, "map1252.img", "map1252.img") +
                          vuktest::renumberedWarning(74565, 74566, "two.img", "two.img") + writingAll +
                          "Writing: data MPS\nWriting: header\n" + warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  // Both maps of two.img are written, the second under a new number; the
  // second copy of map1252.img is the first and is not written again.
  const Image out = output();
  expectWellFormed(out, 4096);
  EXPECT_EQ(out.subfiles().size(), 5u + 2u + 1u);
  EXPECT_EQ(out.subfile("00074566TRE").data, tre);
}

TEST_F(Join, StandaloneNamesZeroLengthAndFilesNeverWritten) {
  // A TYP of family 0 keeps its base name; a file of an unknown kind takes
  // the name before its first dot and the type after its last; an empty
  // file takes no block and no entry; a JCV file is never written, and a
  // warning says so.
  Bytes typ = vuktest::readFile(dir.file("fixstyle.typ"));
  typ[0x2f] = typ[0x30] = 0;
  vuktest::writeFile(dir.file("style.v2.typ"), typ);
  vuktest::writeFile(dir.file("my.data.bin"), vuktest::patternBytes(100000));
  vuktest::writeFile(dir.file("empty.dat"), {});
  Bytes jcv(200, 0);
  std::memcpy(&jcv[2], "GARMIN JCV", 10);
  vuktest::writeFile(dir.file("view.jcv"), jcv);
  auto r = run({"-j", "-a", "-o", "out.img", "my.data.bin", "empty.dat", "view.jcv", "style.v2.typ"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll +
                          "Writing: other\n== Warning: stand-alone JCV file not written, file view.jcv.\n"
                          "Writing: data MPS\nWriting: header\n" + warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  const Image out = output();
  expectWellFormed(out, 4096);
  EXPECT_EQ(out.subfiles(), (std::vector<Subfile>{{"style   TYP", typ},
                                                   {"my      bin", vuktest::patternBytes(100000)},
                                                   {"MAPSOURCMPS", mapsetRecord("VukForge All")}}));
}

TEST_F(Join, SubfileOfMoreThan240Blocks) {
  // Long subfiles are copied file to file where they lie plain and in
  // consecutive blocks, and through memory where they are scrambled or
  // scattered: the bytes come out the same in every case.
  const uint32_t size = 241 * 1024 - 10;
  Bytes data(size);
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9) * 13);  // no two blocks alike
  vuktest::BuiltImage plain = vuktest::ImageBuilder(512).add("BIGDATA", "XYZ", data).build();
  vuktest::BuiltImage scrambled = plain;
  scrambled.scramble(0x5a);
  vuktest::BuiltImage scattered = plain;
  {
    // Blocks 10 and 300 of the subfile change places, in two entries.
    const uint32_t first = plain.subfileEntryOffsets[0];
    const uint32_t at10 = first + 0x20 + 2 * 10, at300 = first + 512 + 0x20 + 2 * 60;
    const uint16_t block10 = plain.u16(at10), block300 = plain.u16(at300);
    std::swap_ranges(scattered.bytes.begin() + block10 * 512, scattered.bytes.begin() + block10 * 512 + 512,
                     scattered.bytes.begin() + block300 * 512);
    scattered.setU16(at10, block300);
    scattered.setU16(at300, block10);
  }
  for (const auto* image : {&plain, &scrambled, &scattered}) {
    vuktest::writeFile(dir.file("big.img"), image->bytes);
    auto r = run({"-j", "-b", "1", "-o", "out.img", "big.img"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Image out = output();
    expectWellFormed(out, 4096);
    ASSERT_EQ(out.entries.size(), 1u + 2u + 1u);  // header, two entries, MPS
    EXPECT_EQ(out.entries[1].size, size);
    EXPECT_EQ(out.entries[1].blocks.size(), 240u);
    EXPECT_EQ(out.entries[2].nameType, "BIGDATA XYZ");
    EXPECT_EQ(out.entries[2].part, 1);
    EXPECT_EQ(out.entries[2].size, 0u);
    EXPECT_EQ(out.entries[2].blocks.size(), 1u);
    EXPECT_TRUE(out.subfile("BIGDATA XYZ").data == data);
  }
}

TEST_F(Join, SignatureCheckedForKnownKindsOnly) {
  Bytes unsigned100(100, 0x11);
  vuktest::writeFile(dir.file("md2.img"), vuktest::ImageBuilder(512).add("00004321", "MD2", unsigned100).build().bytes);
  auto r = run({"-j", "-o", "out.img", "md2.img"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(output().subfile("00004321MD2").data, unsigned100);

  vuktest::writeFile(dir.file("tre.img"), vuktest::ImageBuilder(512).add("00000007", "TRE", unsigned100).build().bytes);
  r = run({"-j", "-o", "out.img", "tre.img"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll + "Read, wrong data in file tre.img.\n");
  EXPECT_EQ(r.exitCode, 4);
}

// The loaded map of the given name.
const vuk::ImgMap& mapNamed(const vuk::ImgFile& file, const std::string& name) {
  for (const vuk::ImgMap& map : file.maps)
    if (map.nameText() == name) return map;
  ADD_FAILURE() << "no map " << name;
  return file.maps.front();
}

Bytes mpsRecordOf(const vuk::ImgFile& file, const vuk::ImgMap& map) {
  if (map.mpsRecord < 0) return {};
  const vuk::MpsRecordRef& record = file.mpsRecords[static_cast<size_t>(map.mpsRecord)];
  return Bytes(file.mpsData.begin() + record.offset, file.mpsData.begin() + record.offset + record.length);
}

TEST_F(Join, ConvertsClassicMapsToNt) {
  ASSERT_EQ(run({"-j", "-o", "classic.img", "gmapsupp2.img", "mapdem.img"}).exitCode, 0);
  auto r = run({"-j", "-z", "-v", "-o", "nt.img", "gmapsupp2.img", "mapdem.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image nt = output("nt.img");
  expectWellFormed(nt, 4096);
  // The plan foresaw the file as written.
  EXPECT_NE(r.output.find(", file " + std::to_string(nt.raw.size()) + "\n"), std::string::npos) << r.output;

  vuk::ImgFile classicFile(dir.file("classic.img")), ntFile(dir.file("nt.img"));
  ASSERT_TRUE(vuk::loadImgFile(classicFile, vuk::LoadSettings{}, vuktest::stdoutSink()));
  ASSERT_TRUE(vuk::loadImgFile(ntFile, vuk::LoadSettings{}, vuktest::stdoutSink()));
  const Image classic = output("classic.img");
  for (const std::string name : {"43210001", "43210002", "43210007"}) {
    const vuk::ImgMap& before = mapNamed(classicFile, name);
    const vuk::ImgMap& after = mapNamed(ntFile, name);
    EXPECT_EQ(before.mapClass, vuk::classMpc);
    EXPECT_EQ(after.mapClass, vuk::classNt) << name;
    EXPECT_EQ(after.subfileCount, 1u);
    EXPECT_EQ(after.mapNumber, before.mapNumber) << name;
    EXPECT_EQ(ntFile.codePage(after), classicFile.codePage(before)) << name;
    const vuk::TreInfo* treAfter = ntFile.tre(after);
    const vuk::TreInfo* treBefore = classicFile.tre(before);
    ASSERT_TRUE(treAfter && treBefore);
    // Bounds and the zoom level table.
    EXPECT_EQ(Bytes(treAfter->header.begin() + 0x15, treAfter->header.begin() + 0x21),
              Bytes(treBefore->header.begin() + 0x15, treBefore->header.begin() + 0x21));
    EXPECT_EQ(treAfter->levelTable, treBefore->levelTable) << name;
    EXPECT_EQ(mpsRecordOf(ntFile, after), mpsRecordOf(classicFile, before)) << name;
    EXPECT_FALSE(mpsRecordOf(ntFile, after).empty());
    // The GMP holds its 63-byte header and every part, nothing else.
    size_t parts = 0;
    for (const auto& s : classic.subfiles())
      if (s.nameType.substr(0, 8) == name) parts += s.data.size();
    EXPECT_EQ(nt.subfile(name + "GMP").data.size(), 63 + parts) << name;
  }
  // The SRT stays a map of its own; the classic subfiles are gone.
  EXPECT_TRUE(nt.ofTypes({"TRE", "RGN", "LBL", "NET", "NOD", "DEM"}).empty());
  EXPECT_EQ(nt.subfile("00004321SRT").data, classic.subfile("00004321SRT").data);
}

TEST_F(Join, NtConversionWithQKeepsNetOnly) {
  auto r = run({"-j", "-z", "-q", "-o", "out.img", "mapdem.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image out = output();
  expectWellFormed(out, 4096);
  const Bytes gmp = out.subfile("43210007GMP").data;
  size_t parts = 0;
  for (const auto& s : input("mapdem.img").ofTypes({"TRE", "RGN", "LBL", "NET"})) parts += s.data.size();
  EXPECT_EQ(gmp.size(), 63 + parts);
  EXPECT_NE(u32(gmp, 0x25), 0u) << "NET";
  EXPECT_EQ(u32(gmp, 0x29), 0u) << "NOD";
  EXPECT_EQ(u32(gmp, 0x2d), 0u) << "DEM";
}

TEST_F(Join, NtConversionRefusesHeadersItCannotRelocate) {
  // The TRE header length of map1252.img patched: one its kind does not
  // accept, and one larger than the subfile.
  const Image map = input("map1252.img");
  size_t treAt = 0;
  for (const Entry& e : map.entries)
    if (e.nameType == "43210001TRE") treAt = static_cast<size_t>(e.blocks.at(0)) * map.blockSize;
  ASSERT_NE(treAt, 0u);
  struct Case {
    uint16_t length;
    std::string message;
  } cases[] = {{212, "Unknown TRE header format.\n"}, {0xfff0, ""}};
  for (const Case& c : cases) {
    Bytes patched = map.raw;
    patched[treAt] = static_cast<uint8_t>(c.length);
    patched[treAt + 1] = static_cast<uint8_t>(c.length >> 8);
    vuktest::writeFile(dir.file("patched.img"), patched);
    auto r = run({"-j", "-z", "-o", "out.img", "patched.img", "map1252b.img"});
    EXPECT_EQ(r.output, vuktest::banner() + writingAll + c.message +
                            "Conversion to NT format wasn't done, map 43210001.\n\n")
        << c.length;
    EXPECT_EQ(r.exitCode, 4);
  }
}

TEST_F(Join, OutputNamingAnInputIsRefused) {
  const Bytes original = vuktest::readFile(dir.file("map1252.img"));
  // Windows makes symbolic links only with a privilege; hard links always.
  std::error_code noLink;
  fs::create_symlink("map1252.img", dir.file("link.img"), noLink);
  fs::create_hard_link(dir.file("map1252.img"), dir.file("hard.img"));
  for (const std::string output : {"map1252.img", "./map1252.img", "link.img", "hard.img", "index/../map1252.img"}) {
    if (output == "link.img" && noLink) continue;
    auto r = run({"-j", "-o", output, "fixstyle.typ", "map1252.img"});
    EXPECT_EQ(r.output, vuktest::banner() + "Output file is one of the input files, file " + output + ".\n");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(vuktest::readFile(dir.file("map1252.img")), original) << output;
  }
  // An existing output that is no input is overwritten without a message.
  vuktest::writeText(dir.file("out.img"), "old");
  auto r = run({"-j", "-o", "out.img", "map1252.img"});
  EXPECT_EQ(r.exitCode, 0);
  expectWellFormed(output(), 4096);
}

TEST_F(Join, SizeLimits) {
  struct Case {
    const char* name;
    uint64_t size;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      // 2^27 sectors of data.
      {"huge.dat", 64ull << 30, {}, "Total file length too big (sectors 8000000, 67108864k).\n"},
      // 134216000 sectors, just below 2^27: more than 2048 x 65535 sectors
      // ask for blocks of 2 MiB.
      {"large.dat", 134216000ull * 512, {}, "Total file length too big (blocks).\n"},
      // 70000000 bytes in blocks of 1 KiB: 68360 blocks.
      {"many.dat", 70000000, {"-b", "1"}, "Total file length too big.\n"},
      // 5 GiB fit the blocks, but no directory entry holds such a size.
      {"five.dat", 5ull << 30, {}, "Total file length too big.\n"},
  };
  for (const auto& c : cases) {
    if (!vuktest::sparseFile(dir.file(c.name), c.size)) GTEST_SKIP() << "no sparse files here";
    std::vector<std::string> args = {"-j", "-a", "-o", "out.img"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.name);
    auto r = run(args);
    EXPECT_EQ(r.output, vuktest::banner() + c.message) << c.name;
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_FALSE(fs::exists(dir.file("out.img"))) << c.name;
    fs::remove(dir.file(c.name));
  }
}

TEST_F(Join, PlanAtTheBlockLimitIsWrittenAndOneBlockMoreIsRefused) {
  // With blocks of 1 KiB: 65385 data blocks of two files in 136 + 137
  // entries (no subfile may take more than 256), the MPS block and its
  // entry, and (4096 + 1024 + 274 x 512 + 511) / 1024 = 142 header blocks
  // make 65528 blocks, the most a file may have. One byte more takes one
  // block more.
  const uint64_t first = 32640ull * 1024;
  const uint64_t second = 32745ull * 1024;
  if (!vuktest::sparseFile(dir.file("first.dat"), first) || !vuktest::sparseFile(dir.file("at.dat"), second) ||
      !vuktest::sparseFile(dir.file("over.dat"), second + 1))
    GTEST_SKIP() << "no sparse files here";
  auto r = run({"-j", "-a", "-b", "1", "-o", "out.img", "first.dat", "at.dat"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  {
    const Image out = output();
    expectWellFormed(out, 4096);
    EXPECT_EQ(out.raw.size(), 65528ull * 1024);
    EXPECT_EQ(out.headerLength, 142u * 1024);
  }
  fs::remove(dir.file("out.img"));

  r = run({"-j", "-a", "-b", "1", "-o", "out.img", "first.dat", "over.dat"});
  EXPECT_EQ(r.output, vuktest::banner() + "Total file length too big.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_FALSE(fs::exists(dir.file("out.img")));
  for (const char* name : {"first.dat", "at.dat", "over.dat"}) fs::remove(dir.file(name));
}

// Names in the folder of the test, sorted.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Join, FailedJoinKeepsAnExistingOutput) {
  // The classic map of the first input is written, then the TRE of the
  // second one has no signature: the join fails, and the output that was
  // there stays as it was, with nothing left beside it.
  vuktest::writeFile(dir.file("tre.img"),
                     vuktest::ImageBuilder(512).add("00000007", "TRE", Bytes(100, 0x11)).build().bytes);
  vuktest::writeText(dir.file("out.img"), "an older join");
  const auto before = folderEntries(dir.path());
  auto r = run({"-j", "-o", "out.img", "map1252.img", "tre.img"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll + "Read, wrong data in file tre.img.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(vuktest::readFile(dir.file("out.img")), Bytes({'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'j', 'o', 'i', 'n'}));
  EXPECT_EQ(folderEntries(dir.path()), before);
}

TEST_F(Join, OutputThroughALinkOrToADevice) {
  VUK_SKIP_ON_WINDOWS("symbolic links need a privilege and devices are POSIX only on Windows");
  // A link named as output stays a link; the file it points to gets the
  // join. A device is written directly.
  fs::create_directory(dir.file("maps"));
  vuktest::writeText(dir.file("maps/all.img"), "old");
  fs::create_symlink("maps/all.img", dir.file("link.img"));
  auto r = run({"-j", "-o", "link.img", "map1252.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.img")));
  expectWellFormed(output("maps/all.img"), 4096);
  EXPECT_EQ(folderEntries(dir.file("maps")), std::vector<std::string>{"all.img"});

  r = run({"-j", "-o", "/dev/null", "map1252.img"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll + "Writing: data MPS\nWriting: header\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Join, ContainerBeyondFourGigabytes) {
  // 1 MiB blocks; the subfiles of map1252 lie at blocks 4100 to 4104, past
  // the 4 GiB mark of a sparse file.
  const Image source = input("map1252.img");
  const auto parts = source.subfiles();
  ASSERT_EQ(parts.size(), 5u);
  const uint32_t blockSize = 1u << 20;
  Bytes header(4096, 0);
  std::memcpy(&header[0x10], "DSKIMG", 6);
  header[0x40] = 2;
  std::memcpy(&header[0x41], "GARMIN", 6);
  std::memset(&header[0x49], ' ', 20);
  std::memset(&header[0x65], ' ', 30);
  header[0x61] = 9;
  header[0x62] = 11;
  auto entry = [&](size_t at, const std::string& nameType, uint32_t size, uint16_t block) {
    header[at] = 1;
    std::memcpy(&header[at + 1], nameType.data(), 11);
    vuktest::putU32(header, at + 0x0c, size);
    std::memset(&header[at + 0x20], 0xff, 480);
    vuktest::putU16(header, at + 0x20, block);
  };
  entry(0x400, std::string(11, ' '), 4096, 0);
  for (size_t i = 0; i < parts.size(); ++i) entry(0x600 + 512 * i, parts[i].nameType, static_cast<uint32_t>(parts[i].data.size()), static_cast<uint16_t>(4100 + i));

  const std::string path = dir.file("beyond.img");
  const uint64_t size = 4105ull * blockSize;
  if (!vuktest::sparseFile(path, size)) GTEST_SKIP() << "no sparse files here";
  vuktest::writeAt(path, 0, header);
  for (size_t i = 0; i < parts.size(); ++i) vuktest::writeAt(path, (4100 + i) * blockSize, parts[i].data);

  auto r = run({"-j", "-o", "out.img", "beyond.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image out = output();
  expectWellFormed(out, 4096);
  auto written = out.subfiles();
  written.pop_back();
  EXPECT_EQ(written, parts);
  fs::remove(path);
}

// The join called in the process, with the settings and the run context a
// command gives it.
class JoinFiles : public Join {
 protected:
  void load(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      inputs.emplace_back(dir.file(name));
      vuk::Messages loading;
      ASSERT_TRUE(vuk::loadImgFile(inputs.back(), vuk::LoadSettings{}, loading)) << loading.text();
    }
  }
  bool run(const vuk::JoinSettings& settings) {
    bool ok = false;
    printed = vuktest::captureOutput([&] { ok = vuk::joinFiles(inputs, settings, context); });
    return ok;
  }
  vuk::Messages messages;
  vuk::RunContext context{messages, vuk::RunTime{2016, 2, 29, 23, 58, 7}};
  std::vector<vuk::ImgFile> inputs;
  std::string printed;  // what still goes to standard output
};

TEST_F(JoinFiles, HeaderTakesTheRunDateAndTheSettings) {
  inputs.reserve(2);
  load({"map1252.img", "fixstyle.typ"});
  vuk::JoinSettings settings;
  settings.outputName = dir.file("out.img");
  settings.mapsetName = "Dated";
  settings.header.versionMajor = 4;
  settings.header.mapSourceFlag = 1;
  settings.mpsName = vuk::MpsFileName::blueChart;
  ASSERT_TRUE(run(settings)) << messages.text();
  EXPECT_EQ(messages.text(), writingAll + "Writing: data MPS\nWriting: header\n");
  EXPECT_EQ(printed, "");
  const Image out = output();
  expectWellFormed(out, 4096);
  EXPECT_EQ(Bytes(out.raw.begin() + 0x39, out.raw.begin() + 0x40), (Bytes{0xe0, 0x07, 2, 29, 23, 58, 7}));
  EXPECT_EQ(out.raw[0x0a], 2);
  EXPECT_EQ(out.raw[0x0b], 116);
  EXPECT_EQ(out.raw[0x08], 4);
  EXPECT_EQ(out.raw[0x09], 0);
  EXPECT_EQ(out.raw[0x0e], 1);
  EXPECT_EQ(std::string(out.raw.begin() + 0x49, out.raw.begin() + 0x5d), "Dated               ");
  EXPECT_EQ(out.subfiles().back().nameType, "BLUCHARTMPS");
}

TEST_F(JoinFiles, InputTruncatedAfterLoadKeepsTheOutputAsItWas) {
  inputs.reserve(2);
  load({"map1252.img", "map1252b.img"});
  // The second input loses its subfile data once it has been loaded.
  fs::resize_file(dir.file("map1252b.img"), 6000);
  vuktest::writeText(dir.file("out.img"), "kept");
  const auto before = folderEntries(dir.path());
  vuk::JoinSettings settings;
  settings.outputName = dir.file("out.img");
  EXPECT_FALSE(run(settings));
  EXPECT_EQ(messages.text(), writingAll + "Read error, file " + dir.file("map1252b.img") + ".\n");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(vuktest::readFile(dir.file("out.img")), Bytes({'k', 'e', 'p', 't'}));
  EXPECT_EQ(folderEntries(dir.path()), before);
}

}  // namespace

namespace {

// A DEM whose first directory entry ends early, with its continuation entry
// behind it: the report shows, and the join copies, the part the block lists
// deliver without a gap.
TEST(JoinDamagedInput, DemWithShortFirstEntryIsCopiedUpToTheGap) {
  vuktest::TempDir dir;
  Image original = Image::read(vuktest::dataPath("mapbigdem.img"));
  const auto dem = std::find_if(original.entries.begin(), original.entries.end(),
                                [](const Entry& e) { return e.nameType.ends_with("DEM") && e.part == 0; });
  ASSERT_NE(dem, original.entries.end());
  ASSERT_GT(dem->size, 240u * 512);  // two entries
  Bytes cut = original.raw;
  for (size_t i = 100; i < 240; ++i) {
    cut[dem->offset + 0x20 + 2 * i] = 0xff;
    cut[dem->offset + 0x21 + 2 * i] = 0xff;
  }
  const std::string input = dir.file("cut.img");
  vuktest::writeFile(input, cut);

  vuktest::LoadedImage loaded(input);
  ASSERT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.warnings, 1u);
  const auto& subfiles = loaded.file.subfiles;
  const auto demSubfile = std::find_if(subfiles.begin(), subfiles.end(), [](const vuk::Subfile& s) { return s.kind == vuk::kindDem; });
  ASSERT_NE(demSubfile, subfiles.end());
  EXPECT_EQ(demSubfile->size, 100u * 512);

  const auto run = vuktest::runVuk({"-j", "-o", dir.file("out.img"), input});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Wrong FAT for subfile " + dem->nameType), std::string::npos) << run.output;
  const std::vector<Subfile> before = original.subfiles();
  const std::vector<Subfile> after = Image::read(dir.file("out.img")).subfiles();
  const auto demBefore = std::find_if(before.begin(), before.end(), [&](const Subfile& s) { return s.nameType == dem->nameType; });
  const auto demAfter = std::find_if(after.begin(), after.end(), [&](const Subfile& s) { return s.nameType == dem->nameType; });
  ASSERT_NE(demBefore, before.end());
  ASSERT_NE(demAfter, after.end());
  EXPECT_EQ(demAfter->data, Bytes(demBefore->data.begin(), demBefore->data.begin() + 100 * 512));
}

}  // namespace

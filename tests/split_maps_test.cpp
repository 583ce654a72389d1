// The split of -s end to end: real fixtures split through the built tool,
// each piece read back from its bytes and by our reader, the pieces joined
// again; names, descriptions, plans, options, repeated runs and the
// failures with their exact messages and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "image_builder.h"
#include "crafted_subfiles.h"
#include "img/load.h"
#include "split_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::expectWellFormed;
using vuktest::filesIn;
using vuktest::Image;
using vuktest::signedBytes;
using vuktest::Subfile;
using vuktest::textOf;

const std::string warningsLine = "\nThere were warnings, result can be faulty.\n";

class SplitMaps : public vuktest::FixtureTest {};

// The subfiles of the image, by name and type.
std::map<std::string, Bytes> byName(const Image& image) {
  std::map<std::string, Bytes> result;
  for (const Subfile& s : image.subfiles()) result[s.nameType] = s.data;
  return result;
}

// Loads a written file with our reader, which says nothing about it.
vuktest::LoadedImage reloaded(const std::string& path) {
  vuktest::LoadedImage loaded(path);
  EXPECT_EQ(loaded.output, "") << path;
  return loaded;
}

std::string description(const Image& image) {
  return std::string(image.raw.begin() + 0x49, image.raw.begin() + 0x5d) +
         std::string(image.raw.begin() + 0x65, image.raw.begin() + 0x83);
}

std::string padded(const std::string& text, size_t width = 50) { return text + std::string(width - text.size(), ' '); }

TEST_F(SplitMaps, GmapsuppIntoImagesAndADataFileWithList) {
  auto r = run({"-s", "-v", "-t", "-o", "out", "gmapsupp2.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Input file: gmapsupp2.img.\n"
                          "Output path: out\n"
                          "Creating file split.lst\n"
                          "Split map gmapsupp2.img.\n"
                          "Write data MAKEGMAP ->     MAKEGMAP.MPS, len.       170\n"
                          "Write map  43210001 ->     43210001.img, file     16896, header   1C00h, block 512\n"
                          "Write map  43210002 ->     43210002.img, file     16896, header   1C00h, block 512\n"
                          "Write map  00004321 ->     4321_srt.img, file      6144, header   1400h, block 1024\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::vector<std::string>{"43210001.img", "43210002.img", "4321_srt.img", "MAKEGMAP.MPS", "split.lst"}));
  EXPECT_EQ(textOf(out("split.lst")), "MAKEGMAP.MPS\n43210001.img\n43210002.img\n4321_srt.img\n");

  const Image original = input("gmapsupp2.img");
  EXPECT_EQ(vuktest::readFile(out("MAKEGMAP.MPS")), original.subfile("MAKEGMAPMPS").data);

  // Each image as planned, its subfiles in the order LBL, RGN, TRE, NET,
  // NOD, byte-identical; the description of the map's MPS record.
  for (const char* number : {"43210001", "43210002"}) {
    SCOPED_TRACE(number);
    const Image image = outImage(std::string(number) + ".img");
    expectWellFormed(image, 4096);
    EXPECT_EQ(image.blockSize, 512u);
    EXPECT_EQ(image.headerLength, 0x1c00u);
    EXPECT_EQ(image.raw.size(), 16896u);
    std::vector<Subfile> expected;
    for (const char* type : {"LBL", "RGN", "TRE", "NET", "NOD"})
      expected.push_back(original.subfile(std::string(number) + type));
    EXPECT_EQ(image.subfiles(), expected);
  }
  EXPECT_EQ(description(outImage("43210001.img")), padded("FIXTURE MAP ONE"));
  EXPECT_EQ(description(outImage("43210002.img")), padded("FIXTURE MAP TWO"));

  // The SRT map has no record: the header description of a file of
  // several maps, followed by a blank.
  const Image srt = outImage("4321_srt.img");
  expectWellFormed(srt, 4096);
  EXPECT_EQ(srt.blockSize, 1024u);
  EXPECT_EQ(srt.subfiles(), std::vector<Subfile>{original.subfile("00004321SRT")});
  EXPECT_EQ(description(srt), padded("FIXTURE GMAPSUPP A"));

  // Our reader finds one map in each.
  struct Expected {
    const char* file;
    uint32_t mapClass;
    uint32_t number;
  } expected[] = {{"43210001.img", vuk::classMpc, 43210001}, {"43210002.img", vuk::classMpc, 43210002},
                  {"4321_srt.img", vuk::classSrt, 0}};
  for (const auto& e : expected) {
    const vuktest::LoadedImage loaded = reloaded(out(e.file));
    ASSERT_TRUE(loaded.loaded) << e.file;
    ASSERT_EQ(loaded.file.maps.size(), 1u) << e.file;
    EXPECT_EQ(loaded.file.maps[0].mapClass, e.mapClass) << e.file;
    EXPECT_EQ(loaded.file.maps[0].mapNumber, e.number) << e.file;
    EXPECT_EQ(loaded.file.fatDefects, 0u) << e.file;
  }
}

// -s of a real file, then -j of the images: every subfile comes back
// byte-identical; data maps come back as data files of the same bytes.
TEST_F(SplitMaps, RoundTripThroughJoinKeepsEverySubfile) {
  struct Case {
    const char* input;
    std::vector<std::string> images;
    std::map<std::string, std::string> dataFiles;  // file -> subfile
  } cases[] = {
      {"gmapsupp2.img", {"43210001.img", "43210002.img", "4321_srt.img"}, {{"MAKEGMAP.MPS", "MAKEGMAPMPS"}}},
      {"gmapsupp2-xor5a.img", {"43210001.img", "43210002.img", "4321_srt.img"}, {{"MAKEGMAP.MPS", "MAKEGMAPMPS"}}},
      {"gmapsupp-typ.img",
       {"43210001.img", "4321_srt.img"},
       {{"MAKEGMAP.MPS", "MAKEGMAPMPS"}, {"FIXSTYLE.TYP", "FIXSTYLETYP"}}},
      {"index/fixidx_mdr.img", {"00FIXIDX_mdr.img"}, {}},
      {"fixidx.img", {"43210000.img"}, {}},
      {"mapdem.img", {"43210007.img"}, {}},
      {"mapbigdem.img", {"43210010.img"}, {}},
      {"map6bit.img", {"43210009.img"}, {}},
      {"mapblock2k.img", {"43210011.img"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    auto r = run({"-s", "-o", "out", c.input});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> written = c.images;
    for (const auto& [file, subfile] : c.dataFiles) written.push_back(file);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(filesIn(dir.file("out")), written);

    std::vector<std::string> joinArgs = {"-j", "-o", "joined.img"};
    for (const std::string& image : c.images) {
      // Each image alone: well formed, one map for our reader.
      expectWellFormed(outImage(image), 4096);
      const vuktest::LoadedImage loaded = reloaded(out(image));
      ASSERT_TRUE(loaded.loaded);
      EXPECT_EQ(loaded.file.maps.size(), 1u) << image;
      joinArgs.push_back("out/" + image);
    }
    ASSERT_EQ(run(joinArgs).exitCode, 0);

    const auto original = byName(input(c.input));
    const auto joined = byName(Image::read(dir.file("joined.img")));
    size_t found = 0;
    for (const auto& [nameType, data] : original) {
      if (nameType.substr(8) == "MPS" && c.dataFiles.count(nameType.substr(0, 8) + ".MPS") == 0) continue;
      auto dataFile = std::find_if(c.dataFiles.begin(), c.dataFiles.end(),
                                   [&](const auto& d) { return d.second == nameType; });
      if (dataFile != c.dataFiles.end()) {
        EXPECT_EQ(vuktest::readFile(out(dataFile->first)), data) << nameType;
      } else {
        ASSERT_TRUE(joined.count(nameType)) << nameType;
        EXPECT_EQ(joined.at(nameType), data) << nameType;
      }
      ++found;
    }
    EXPECT_EQ(found, original.size());
    // The joined file holds the same maps and its new MPS, nothing else.
    size_t expectedJoined = 1;
    for (const auto& [nameType, data] : original)
      if (nameType.substr(8) != "MPS" && nameType.substr(8) != "TYP") ++expectedJoined;
    EXPECT_EQ(joined.size(), expectedJoined);
  }
}

TEST_F(SplitMaps, SecondRunPassesEveryFileOverAndChangesNothing) {
  VUK_SKIP_ON_WINDOWS("names that differ only in case name one file on Windows");
  auto first = run({"-s", "-o", "out", "gmapsupp-typ.img", "fixstyle.typ"});
  EXPECT_EQ(first.output, vuktest::banner() +
                              "Split map gmapsupp-typ.img.\n"
                              "Write data MAKEGMAP ->     MAKEGMAP.MPS\n"
                              "Write map  43210001 ->     43210001.img\n"
                              "Write data FIXSTYLE ->     FIXSTYLE.TYP\n"
                              "Write map  00004321 ->     4321_srt.img\n"
                              "Split map, data file fixstyle.typ.\n"
                              "Write data fixstyle.typ\n");
  ASSERT_EQ(first.exitCode, 0);
  const std::vector<std::string> names = filesIn(dir.file("out"));
  EXPECT_EQ(names, (std::vector<std::string>{"43210001.img", "4321_srt.img", "FIXSTYLE.TYP", "MAKEGMAP.MPS",
                                             "fixstyle.typ"}));
  EXPECT_EQ(vuktest::readFile(out("fixstyle.typ")), vuktest::readFile(dir.file("fixstyle.typ")));
  std::map<std::string, std::pair<Bytes, std::filesystem::file_time_type>> before;
  for (const std::string& name : names)
    before[name] = {vuktest::readFile(out(name)), std::filesystem::last_write_time(out(name))};

  auto second = run({"-s", "-o", "out/", "gmapsupp-typ.img", "fixstyle.typ"});
  EXPECT_EQ(second.output, vuktest::banner() +
                               "Split map gmapsupp-typ.img.\n"
                               "Write data MAKEGMAP ->     MAKEGMAP.MPS\n"
                               "Output file already exist, file out/MAKEGMAP.MPS.\n"
                               "Write map  43210001 ->     43210001.img\n"
                               "Output file already exist, file out/43210001.img.\n"
                               "Write data FIXSTYLE ->     FIXSTYLE.TYP\n"
                               "Output file already exist, file out/FIXSTYLE.TYP.\n"
                               "Write map  00004321 ->     4321_srt.img\n"
                               "Output file already exist, file out/4321_srt.img.\n"
                               "Split map, data file fixstyle.typ.\n");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")), names);
  for (const std::string& name : names) {
    EXPECT_EQ(vuktest::readFile(out(name)), before[name].first) << name;
    EXPECT_TRUE(std::filesystem::last_write_time(out(name)) == before[name].second) << name;
  }
}

TEST_F(SplitMaps, WithoutOutputPathIntoTheCurrentFolder) {
  fs::create_directory(dir.file("here"));
  fs::copy_file(dir.file("map1252.img"), dir.file("here/in.img"));
  auto r = vuktest::runVuk({"-s", "-v", "in.img"}, dir.file("here"));
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Input file: in.img.\n"
                          "Split map in.img.\n"
                          "Write map  43210001 ->     43210001.img, file     16896, header   1C00h, block 512\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("here")), (std::vector<std::string>{"43210001.img", "in.img"}));
  // An empty -o is no output path either.
  fs::remove(dir.file("here/43210001.img"));
  r = vuktest::runVuk({"-s", "-o", "", "in.img"}, dir.file("here"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("here")), (std::vector<std::string>{"43210001.img", "in.img"}));
  // The input itself is never replaced: an image of the input's own name
  // is passed over.
  fs::copy_file(dir.file("map6bit.img"), dir.file("here/43210009.img"));
  r = vuktest::runVuk({"-s", "43210009.img"}, dir.file("here"));
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map 43210009.img.\n"
                          "Write map  43210009 ->     43210009.img\n"
                          "Output file already exist, file 43210009.img.\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(vuktest::readFile(dir.file("here/43210009.img")), vuktest::readFile(dir.file("map6bit.img")));
}

TEST_F(SplitMaps, ShortHeaderPlansEveryImageOfAnInput) {
  struct Case {
    std::vector<std::string> options;
    std::string line;
    uint32_t headerBase;
  } cases[] = {
      // a = 8160 bytes in 5 subfiles: 512-byte blocks cost 30 sectors,
      // 1024-byte blocks 34; the header base drops to 1024 with -h.
      {{}, "file     16896, header   1C00h, block 512", 4096},
      {{"-h"}, "file     13824, header   1000h, block 512", 1024},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    std::vector<std::string> args = {"-s", "-v"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", "out", "map1252.img"});
    auto r = run(args);
    EXPECT_EQ(r.output, vuktest::banner() + "Input file: map1252.img.\nOutput path: out\nSplit map map1252.img.\n" +
                            "Write map  43210001 ->     43210001.img, " + c.line + "\n");
    ASSERT_EQ(r.exitCode, 0);
    const Image image = outImage("43210001.img");
    expectWellFormed(image, c.headerBase);
    EXPECT_EQ(description(image), padded("FIXTURE MAP ONE"));
    EXPECT_EQ(byName(image), byName(input("map1252.img")));
  }
}

TEST_F(SplitMaps, TypOnlyWritesTypDataAndCopiesTypFiles) {
  VUK_SKIP_ON_WINDOWS("names that differ only in case name one file on Windows");
  vuktest::writeFile(dir.file("other.sid"), Bytes(40, 0));
  auto r = run({"-s", "-x", "-t", "-o", "out", "gmapsupp-typ.img", "map1252.img", "fixstyle.typ"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map gmapsupp-typ.img.\n"
                          "Write data FIXSTYLE ->     FIXSTYLE.TYP\n"
                          "Split map map1252.img.\n"
                          "Split map, data file fixstyle.typ.\n"
                          "Write data fixstyle.typ\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"FIXSTYLE.TYP", "fixstyle.typ", "split.lst"}));
  // A copied stand-alone input is not listed.
  EXPECT_EQ(textOf(out("split.lst")), "FIXSTYLE.TYP\n");
  EXPECT_EQ(vuktest::readFile(out("FIXSTYLE.TYP")), input("gmapsupp-typ.img").subfile("FIXSTYLETYP").data);
}

// A container of every kind of map: file names from TRE numbers, from
// names that spell a number (decimal, or hexadecimal behind "I"), from the
// map name; "_srt" and "_mdr" marks; data files by class; "-1" for a
// repeated name.
TEST_F(SplitMaps, NamesByClassNumberAndName) {
  Bytes sid(60, 5);
  std::copy_n("GARMIN SID", 10, sid.begin());
  vuktest::ImageBuilder builder(512);
  builder.add("ABC", "TRE", vuktest::treBytes(0))
      .add("ABC", "RGN", signedBytes("RGN", 300))
      .add("I0000ABC", "TRE", vuktest::treBytes(0))
      .add("00000042", "GMP", vuktest::gmpBytes(0, false, false))
      .add("NUMBERED", "TRE", vuktest::treBytes(77))
      .add("00004321", "SRT", signedBytes("SRT", 100))
      .add("00001234", "MDR", signedBytes("MDR", 100))
      .add("IDXNAME", "MDR", signedBytes("MDR", 100))
      .add("IDXNAME", "SRT", signedBytes("SRT", 100))
      .add("JCVMAP", "JCV", signedBytes("JCV", 50))
      .add("TYPMAP", "TYP", vuktest::typBytes(1252))
      .add("SIDMAP", "SID", sid)
      .add("NAME", "ABC", Bytes(30, 1))
      .add("NAME", "XYZ", Bytes(31, 2))
      .add("NAME", "   ", Bytes(32, 3));
  vuktest::writeFile(dir.file("kinds.img"), builder.build().bytes);
  // Windows would drop the dot and blank at the end: there they become '_'.
  const std::string blankType = vuktest::onWindows ? "NAME-2__" : "NAME-2. ";
  auto r = run({"-s", "-t", "-o", "out", "kinds.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map kinds.img.\n"
                          "Write map  ABC      ->          ABC.img\n"
                          "Write map  I0000ABC ->     00002748.img\n"
                          "Write map  00000042 ->     00000042.img\n"
                          "Write map  NUMBERED ->     00000077.img\n"
                          "Write map  00004321 ->     4321_srt.img\n"
                          "Write map  00001234 ->     1234_mdr.img\n"
                          "Write map  IDXNAME  ->  IDXNAME_mdr.img\n"
                          "Write map  JCVMAP   ->       JCVMAP.img\n"
                          "Write data TYPMAP   ->       TYPMAP.TYP\n"
                          "Write data SIDMAP   ->       SIDMAP.dat\n"
                          "Write data NAME     ->         NAME.ABC\n"
                          "Write data NAME     ->       NAME-1.XYZ\n"
                          "Write data NAME     ->         " + blankType + "\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::string list = textOf(out("split.lst"));
  EXPECT_EQ(list,
            "ABC.img\n00002748.img\n00000042.img\n00000077.img\n4321_srt.img\n1234_mdr.img\nIDXNAME_mdr.img\n"
            "JCVMAP.img\nTYPMAP.TYP\nSIDMAP.dat\nNAME.ABC\nNAME-1.XYZ\n" + blankType + "\n");
  const Image original = input("kinds.img");
  EXPECT_EQ(outImage("ABC.img").subfiles(),
            (std::vector<Subfile>{original.subfile("ABC     RGN"), original.subfile("ABC     TRE")}));
  EXPECT_EQ(outImage("IDXNAME_mdr.img").subfiles(),
            (std::vector<Subfile>{original.subfile("IDXNAME MDR"), original.subfile("IDXNAME SRT")}));
  EXPECT_EQ(vuktest::readFile(out("NAME-1.XYZ")), Bytes(31, 2));
  EXPECT_EQ(vuktest::readFile(out("SIDMAP.dat")), sid);
  // Without a description in the header, a file of several maps gives its
  // images a single blank.
  EXPECT_EQ(description(outImage("ABC.img")), std::string(50, ' '));
}

// A map's description: the text behind the first text of its MPS record,
// or the header description; for a file of several maps that one is cut to
// 40 characters and followed by a blank.
TEST_F(SplitMaps, DescriptionsFromRecordOrHeader) {
  const std::string longText = "A DESCRIPTION OF FORTY-FIVE CHARACTERS, ABOUT";
  struct Case {
    const char* what;
    std::string texts;  // of the 'L' record; empty for none
    bool secondMap;
    std::string expected;
  } cases[] = {
      {"record", std::string("SERIES\0MAP TEXT\0AREA", 20), false, "MAP TEXT"},
      {"record of a file of two maps, not cut", std::string("S\0", 2) + longText + std::string("\0A", 2), true,
       longText},
      // The MPS is a map of the file too: the header description is cut.
      {"first text without its end: header", "SERIESLONGX", false, longText.substr(0, 40) + " "},
      {"no record, one map", "", false, longText},
      {"no record, two maps", "", true, longText.substr(0, 40) + " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vuktest::ImageBuilder builder(512);
    builder.add("00000011", "TRE", vuktest::treBytes(11));
    if (c.secondMap) builder.add("00000012", "TRE", vuktest::treBytes(12));
    if (!c.texts.empty()) {
      Bytes mps;
      if (c.texts.find('\0') != std::string::npos) {
        vuktest::appendMapRecord(mps, 1, 7, 11, c.texts);
      } else {
        // A record of 19 payload bytes whose first text has no end before
        // the last five.
        Bytes payload = {1, 0, 7, 0, 11, 0, 0, 0};
        payload.insert(payload.end(), c.texts.begin(), c.texts.end());
        vuktest::appendRecord(mps, 'L', payload);
      }
      builder.add("MAKEGMAP", "MPS", mps);
    }
    vuktest::BuiltImage built = builder.build();
    std::copy(longText.begin(), longText.begin() + 20, built.bytes.begin() + 0x49);
    std::copy(longText.begin() + 20, longText.end(), built.bytes.begin() + 0x65);
    vuktest::writeFile(dir.file("described.img"), built.bytes);
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    auto r = run({"-s", "-o", "out", "described.img"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string expected = c.expected.substr(0, 50);
    EXPECT_EQ(description(outImage("00000011.img")), padded(expected));
  }
}

// A name from the file's contents never leaves the output folder and never
// carries control bytes into a file name; ordinary names stay as they are.
TEST_F(SplitMaps, HostileNamesStayInsideTheOutputFolder) {
  // Windows would drop the dots at the end of a name: there they become '_'.
  const std::string abc = vuktest::onWindows ? "a_b_c.___" : "a_b_c._..";
  fs::create_directory(dir.file("out/deep"));
  vuktest::ImageBuilder builder(512);
  builder.add("../evil", "TYP", vuktest::typBytes(1252))
      .add("..", "TRE", vuktest::treBytes(0))
      .add("a\\b:c", "/..", Bytes(20, 1))
      .add("\x1b[2J", "TRE", vuktest::treBytes(0))
      .add("/", "SID", Bytes(20, 2))
      .add(std::string("x\0y", 3), "\x7f\x01Z", Bytes(20, 3));
  vuktest::writeFile(dir.file("hostile.img"), builder.build().bytes);
  auto r = run({"-s", "-t", "-o", "out/deep", "hostile.img"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map hostile.img.\n"
                          "Write data ../evil  ->      .._evil.TYP\n"
                          "Write map  ..       ->           ...img\n"
                          "Write data a\\b:c    ->        " + abc + "\n"
                          "Write map  .[2J     ->         _[2J.img\n"
                          "Write data /        ->            _.dat\n"
                          "Write data x.y      ->          x_y.__Z\n");
  EXPECT_EQ(filesIn(dir.file("out/deep")), (std::vector<std::string>{"...img", ".._evil.TYP", "_.dat", "_[2J.img",
                                                                     abc, "split.lst", "x_y.__Z"}));
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"deep"});
  EXPECT_EQ(textOf(out("deep/split.lst")), ".._evil.TYP\n...img\n" + abc + "\n_[2J.img\n_.dat\nx_y.__Z\n");
}

// A missing output folder is made with the folders above it.
TEST_F(SplitMaps, MissingOutputFolderIsCreated) {
  auto r = run({"-s", "-o", "new/deeper", "map1252.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Output path created, path new/deeper.\n"
                          "Split map map1252.img.\n"
                          "Write map  43210001 ->     43210001.img\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("new/deeper")), std::vector<std::string>{"43210001.img"});
  // A path that is there but no folder is still refused.
  r = run({"-s", "-o", "map1252.img", "map1252.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Output path error, path map1252.img.\n");
  EXPECT_EQ(r.exitCode, 4);
}

// A folder that takes no new file: every map is passed over with its
// message, and the run fails.
TEST_F(SplitMaps, ReadOnlyOutputFolderPassesEveryMapOver) {
  auto r = [&] {
    vuktest::LockedFolder locked(dir.file("out"));
    if (!locked.binds()) return vuktest::RunResult{};
    return run({"-s", "-o", "out", "map1252.img", "fixstyle.typ"});
  }();
  if (r.exitCode == -1) GTEST_SKIP() << "no way to lock a folder here";
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map map1252.img.\n"
                          "Write map  43210001 ->     43210001.img\n"
                          "Create output file error, file out/43210001.img.\n"
                          "Split map, data file fixstyle.typ.\n"
                          "Create output file error, file out/fixstyle.typ.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

// A read that fails inside a map ends the split: the map's file is not
// left behind, the files before it stay.
TEST_F(SplitMaps, TruncatedContainerFailsAtTheMapItCannotRead) {
  Bytes bytes = vuktest::readFile(dir.file("gmapsupp2.img"));
  bytes.resize(28200);
  vuktest::writeFile(dir.file("cut.img"), bytes);
  auto r = run({"-s", "-t", "-o", "out", "cut.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map cut.img.\n"
                          "Write data MAKEGMAP ->     MAKEGMAP.MPS\n"
                          "Write map  43210001 ->     43210001.img\n"
                          "Write map  43210002 ->     43210002.img\n"
                          "Write map  00004321 ->     4321_srt.img\n"
                          "Read error, file cut.img.\n"
                          "Write error, file 00004321.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::vector<std::string>{"43210001.img", "43210002.img", "MAKEGMAP.MPS", "split.lst"}));
  EXPECT_EQ(textOf(out("split.lst")), "MAKEGMAP.MPS\n43210001.img\n43210002.img\n");
  // The input is left as it was.
  EXPECT_EQ(vuktest::readFile(dir.file("cut.img")), bytes);
}

// A block list that points past the end of the file: the reader keeps the
// part before it and warns; the split writes what is there.
TEST_F(SplitMaps, BlockListPastTheEndGivesTheListedPart) {
  vuktest::BuiltImage built = vuktest::ImageBuilder(512)
                                  .add("00000011", "TRE", vuktest::treBytes(11))
                                  .add("00000011", "RGN", signedBytes("RGN", 1500))
                                  .build();
  built.setU16(built.subfileEntryOffsets[1] + 0x20 + 2, 0xfff0);
  vuktest::writeFile(dir.file("past.img"), built.bytes);
  auto r = run({"-s", "-o", "out", "past.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Wrong FAT for subfile 00000011RGN, file past.img.\n"
                          "Split map past.img.\n"
                          "Write map  00000011 ->     00000011.img\n" +
                          warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  const Bytes rgn = outImage("00000011.img").subfile("00000011RGN").data;
  // Blocks 0 to 4 hold the header area, 5 the TRE, 6 the first of the RGN.
  EXPECT_EQ(rgn, Bytes(built.bytes.begin() + built.blockSize * 6, built.bytes.begin() + built.blockSize * 7));
}

TEST_F(SplitMaps, MapsWithoutTreAndBadSignatures) {
  vuktest::ImageBuilder builder(512);
  builder.add("NOTRE", "RGN", signedBytes("RGN", 100)).add("NOTRE", "LBL", vuktest::lblBytes(1252));
  vuktest::writeFile(dir.file("notre.img"), builder.build().bytes);
  auto r = run({"-s", "-o", "out", "notre.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Split map notre.img.\nWrite map  NOTRE    ->        NOTRE.img\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(outImage("NOTRE.img").subfiles().size(), 2u);

  vuktest::writeFile(dir.file("bad.img"),
                     vuktest::ImageBuilder(512).add("00000007", "RGN", Bytes(100, 0x11)).build().bytes);
  r = run({"-s", "-o", "out", "bad.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map bad.img.\n"
                          "Write map  00000007 ->     00000007.img\n"
                          "Read, wrong data in file bad.img.\n"
                          "Write error, file 00000007.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_FALSE(fs::exists(out("00000007.img")));
}

// The maps after one that fails never count as begun, though the split may
// have written them already on its second thread: no file of theirs is
// left and none of their lines is printed.
TEST_F(SplitMaps, AFailedMapDropsTheMapsBegunAfterIt) {
  vuktest::ImageBuilder builder(512);
  builder.add("00000007", "TRE", vuktest::treBytes(7)).add("00000007", "RGN", Bytes(100, 0x11));
  for (uint32_t number = 8; number < 14; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", number);
    builder.add(name, "TRE", vuktest::treBytes(number)).add(name, "RGN", signedBytes("RGN", 300000));
  }
  vuktest::writeFile(dir.file("first.img"), builder.build().bytes);
  auto r = run({"-s", "-t", "-o", "out", "first.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map first.img.\n"
                          "Write map  00000007 ->     00000007.img\n"
                          "Read, wrong data in file first.img.\n"
                          "Write error, file 00000007.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"split.lst"});
  EXPECT_EQ(textOf(out("split.lst")), "");
}

// Writes that fail (a full disk): the file is dropped, the step fails with
// exit 4, nothing is reported done.
TEST_F(SplitMaps, WriteFailuresEndTheSplit) {
  VUK_SKIP_ON_WINDOWS("no file-size limit for a process on Windows");
  vuktest::writeFile(dir.file("bigtyp.img"),
                     vuktest::ImageBuilder(512).add("BIGTYP", "TYP", signedBytes("TYP", 20000)).build().bytes);
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    uint64_t limit;
    std::string output;
    std::vector<std::string> kept = {};
  } cases[] = {
      {"image", {"map1252.img"}, 10000,
       "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\n"
       "Write error, file out/43210001.img.\nWrite error, file 43210001.\n"},
      // The next map is begun while the image before is still on its way
      // out; its lines never show when that image fails.
      {"image before another map", {"gmapsupp2.img"}, 10000,
       "Split map gmapsupp2.img.\nWrite data MAKEGMAP ->     MAKEGMAP.MPS\nWrite map  43210001 ->     43210001.img\n"
       "Write error, file out/43210001.img.\nWrite error, file 43210001.\n",
       {"MAKEGMAP.MPS"}},
      {"data file", {"bigtyp.img"}, 10000,
       "Split map bigtyp.img.\nWrite data BIGTYP   ->       BIGTYP.TYP\n"
       "Write error, file out/BIGTYP.TYP.\nWrite error, file BIGTYP  .\n"},
      {"stand-alone input", {"fixstyle.typ", "map1252.img"}, 300,
       "Split map, data file fixstyle.typ.\nWrite data fixstyle.typ\nWrite error, file out/fixstyle.typ.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-s", "-o", "out"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    auto r = vuktest::runVukWithFileLimit(args, dir.path(), c.limit);
    EXPECT_EQ(r.output, vuktest::banner() + c.output);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(filesIn(dir.file("out")), c.kept);
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
  }

  // A stand-alone input whose copy cannot be made: its name is as long as
  // a file name may be, so no temporary name beside it fits.
  const std::string longName = std::string(245, 't') + ".typ";
  fs::copy_file(dir.file("fixstyle.typ"), dir.file(longName));
  auto r = run({"-s", "-o", "out", longName, "map1252.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Split map, data file " + longName + ".\n" +
                          "Create output file error, file out/" + longName + ".\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

// A split list that cannot be written fails the split once everything
// else is done; one that cannot be made costs a warning.
TEST_F(SplitMaps, SplitListFailures) {
  if (!vuktest::makeFullDevice(out("split.lst"))) GTEST_SKIP() << "no device can be made here";
  auto r = run({"-s", "-t", "-o", "out", "map1252.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\n"
                          "Write error, file out/split.lst.\n");
  EXPECT_EQ(r.exitCode, 4);
  fs::remove(out("split.lst"));
  fs::remove(out("43210001.img"));

  // A list that cannot be made costs the list; the maps are still written,
  // and the run fails.
  fs::create_directory(out("split.lst"));
  r = run({"-s", "-t", "-o", "out", "map1252.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Create output file error, file out/split.lst.\n"
                          "Split map map1252.img.\nWrite map  43210001 ->     43210001.img\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(fs::exists(out("43210001.img")));
}

}  // namespace

// An input cut short: a map that has no subfile bytes left is passed over
// with a warning, never written as an image that does not load; the maps
// that still have bytes are written and load.
TEST_F(SplitMaps, CutInputPassesOverMapsWithNothingLeft) {
  struct Case {
    const char* fixture;
    size_t kept;  // bytes of it
    std::string printed;
    std::vector<std::string> files;  // in out, split.lst aside
    std::string list;
  };
  const std::string fat = "Wrong FAT for subfile ";
  const Case cases[] = {
      {"map1252.img", 4096,
       fat + "43210001RGN, file cut.img.\n" + fat + "43210001TRE, file cut.img.\n" + fat +
           "43210001LBL, file cut.img.\n" + fat + "43210001NET, file cut.img.\n" + fat +
           "43210001NOD, file cut.img.\n"
           "Split map cut.img.\n"
           "== Warning: map 43210001 has no data left to write, no image written, file cut.img.\n",
       {}, ""},
      {"gmapsupp-typ.img", 8192,
       fat + "00004321SRT, file cut.img.\n" + fat + "43210001TRE, file cut.img.\n" + fat +
           "43210001LBL, file cut.img.\n" + fat + "43210001NET, file cut.img.\n" + fat +
           "43210001NOD, file cut.img.\n" + fat + "FIXSTYLETYP, file cut.img.\n"
           "Split map cut.img.\n"
           "Write data MAKEGMAP ->     MAKEGMAP.MPS\n"
           "Write map  43210001 ->     43210001.img\n"
           "Write data FIXSTYLE ->     FIXSTYLE.TYP\n"
           "== Warning: map 00004321 has no data left to write, no image written, file cut.img.\n",
       {"43210001.img", "FIXSTYLE.TYP", "MAKEGMAP.MPS"}, "MAKEGMAP.MPS\n43210001.img\nFIXSTYLE.TYP\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    const Bytes whole = vuktest::readFile(dir.file(c.fixture));
    vuktest::writeFile(dir.file("cut.img"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.kept)));
    auto r = run({"-s", "-t", "-o", "out", "cut.img"});
    EXPECT_EQ(r.output, vuktest::banner() + c.printed + warningsLine);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> files = c.files;
    files.push_back("split.lst");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(filesIn(dir.file("out")), files);
    EXPECT_EQ(textOf(out("split.lst")), c.list);
    for (const std::string& name : c.files) {
      if (name.ends_with(".img")) {
        EXPECT_TRUE(reloaded(out(name)).loaded) << name;
      }
    }
  }
}

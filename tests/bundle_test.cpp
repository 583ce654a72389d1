// -B: map bundles for BaseCamp, checked file by file against the input
// container and against the bundle mkgmap writes for the same maps.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "modify_support.h"
#include "split_support.h"

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::filesIn;
using vuktest::readFile;
using vuktest::textOf;

namespace {

// Every path under folder, relative to it, sorted.
std::vector<std::string> treeOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).generic_string());
  // Directory iteration has no fixed order, so the names are sorted before a test compares them
  // with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// The texts of the elements named in an Info.xml, in order, one per line.
std::string elementsOf(const std::string& xml, const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    // The search includes both angle brackets, so "ID" does not match <IDX>. The outer loop goes
    // by name: for {"ID", "Directory"} all IDs come first, then all directories, wherever they
    // stand in the XML.
    for (size_t at = xml.find("<" + name + ">"); at != std::string::npos; at = xml.find("<" + name + ">", at + 1)) {
      // The 2 counts the angle brackets around the name. The text runs to the next '<', so an
      // element with children would give only what stands before its first child.
      const size_t begin = at + name.size() + 2;
      out += name + "=" + xml.substr(begin, xml.find('<', begin) - begin) + "\n";
    }
  }
  return out;
}

// Searches the raw bytes, so a test can look for a name in a binary product file without parsing
// its records.
bool holds(const Bytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class Bundle : public vuktest::FixtureTest {
 protected:
  void SetUp() override {
    FixtureTest::SetUp();
    // The container with two product IDs is added to the test folder after the base class has set
    // it up.
    fs::copy_file(vuktest::dataPath("gmapsupp-2pid.img"), dir.file("gmapsupp-2pid.img"));
  }
  std::string gmap(const std::string& name) const { return out(name + ".gmap"); }
  // The subfile files of a map folder equal the container's subfiles.
  void expectMapBytes(const std::string& folder, const vuktest::Image& image, const std::string& map) {
    // Expects all five types for the map, so it suits the fixture maps that have NET and NOD but
    // not the overview map, which is written without them.
    for (const char* type : {"TRE", "RGN", "LBL", "NET", "NOD"})
      EXPECT_EQ(readFile(folder + "/" + map + "." + type), image.subfile(map + type).data) << map << type;
  }
};

TEST_F(Bundle, WritesTheWholeLayout) {
  const auto r = run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img", "fixstyle.typ",
                      "index/fixidx_mdr.img"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The whole output is compared. The overview map 43210751 gets no "Write map" line, although its
  // folder is in the tree below.
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Write bundle out/Name.gmap\n"
                          "Write map  43210001 -> Product1/43210001\n"
                          "Write map  43210002 -> Product1/43210002\n");
  // The list is in byte order, as treeOf sorts it: '.' comes before '_', so Name.mdx precedes
  // Name_mdr, and the lower-case fixstyle.typ comes last.
  const std::vector<std::string> tree = {
      "Info.xml", "Name.mdx", "Name_mdr", "Name_mdr/00FIXIDX.MDR", "Name_mdr/00FIXIDX.SRT", "Product1",
      "Product1/43210001", "Product1/43210001/43210001.LBL", "Product1/43210001/43210001.NET",
      "Product1/43210001/43210001.NOD", "Product1/43210001/43210001.RGN", "Product1/43210001/43210001.TRE",
      "Product1/43210002", "Product1/43210002/43210002.LBL", "Product1/43210002/43210002.NET",
      "Product1/43210002/43210002.NOD", "Product1/43210002/43210002.RGN", "Product1/43210002/43210002.TRE",
      "Product1/43210751", "Product1/43210751/43210751.LBL", "Product1/43210751/43210751.RGN",
      "Product1/43210751/43210751.TRE", "Product1/Name.tdb", "fixstyle.typ"};
  EXPECT_EQ(treeOf(gmap("Name")), tree);
  // TYP is the name of the style file given as input, and BaseMap is the overview map's folder
  // under Product1. The first ID is the family's, the one inside SubProduct the product's.
  EXPECT_EQ(textOf(gmap("Name") + "/Info.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n"
            " <Name>Name</Name>\n <DataVersion>100</DataVersion>\n <DataFormat>Original</DataFormat>\n"
            " <ID>4321</ID>\n <IDX>Name.mdx</IDX>\n <MDR>Name_mdr</MDR>\n <TYP>fixstyle.typ</TYP>\n"
            " <SubProduct>\n  <Name>Name</Name>\n  <ID>1</ID>\n  <BaseMap>43210751</BaseMap>\n"
            "  <TDB>Name.tdb</TDB>\n  <Directory>Product1</Directory>\n </SubProduct>\n</MapProduct>\n");
  const vuktest::Image image = input("gmapsupp2.img");
  expectMapBytes(gmap("Name") + "/Product1/43210001", image, "43210001");
  expectMapBytes(gmap("Name") + "/Product1/43210002", image, "43210002");
  EXPECT_EQ(readFile(gmap("Name") + "/fixstyle.typ"), readFile(dir.file("fixstyle.typ")));
  const vuktest::Image index = input("index/fixidx_mdr.img");
  EXPECT_EQ(readFile(gmap("Name") + "/Name_mdr/00FIXIDX.MDR"), index.subfile("00FIXIDXMDR").data);
  // The product file is the one -S writes for the same maps.
  ASSERT_EQ(run({"-S", "-f", "4321", "-m", "Name", "-n", "Name", "-o", "mapsource", "gmapsupp2.img"}).exitCode, 0);
  const Bytes tdb = readFile(gmap("Name") + "/Product1/Name.tdb");
  // Only the sizes of the two product files are compared; that both maps are listed is checked in
  // the bundle's own file.
  EXPECT_EQ(tdb.size(), readFile(dir.file("mapsource/Name.tdb")).size());
  EXPECT_TRUE(holds(tdb, "43210001.TRE") && holds(tdb, "43210002.TRE"));
}

TEST_F(Bundle, ScrambledInputGivesPlainSubfiles) {
  ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2-xor5a.img"}).exitCode, 0);
  // The expected bytes come from the plain container, so this fails if the key is left on the
  // subfiles when they are written out as files.
  expectMapBytes(gmap("Name") + "/Product1/43210001", input("gmapsupp2.img"), "43210001");
}

TEST_F(Bundle, EachProductListsOnlyItsMaps) {
  // Without -f and -m the family ID and the name must come from the container itself: 4321 and
  // "OSM map" in the checks below.
  const auto r = run({"-B", "-o", "out", "gmapsupp-2pid.img"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string bundle = gmap("OSM map");
  EXPECT_EQ(filesIn(bundle), (std::vector<std::string>{"Info.xml", "OSM map.mdx", "Product1", "Product2"}));
  // filesIn lists one level, folders included. The overview map 43210751 appears under both
  // products, while each of the detailed maps is under its own product only.
  EXPECT_EQ(filesIn(bundle + "/Product1"), (std::vector<std::string>{"43210001", "43210751", "OSM map.tdb"}));
  EXPECT_EQ(filesIn(bundle + "/Product2"), (std::vector<std::string>{"43210002", "43210751", "OSM map.tdb"}));
  const Bytes first = readFile(bundle + "/Product1/OSM map.tdb");
  const Bytes second = readFile(bundle + "/Product2/OSM map.tdb");
  // The map that belongs is looked for with its subfile name, the other one by its bare number, so
  // that no mention of it in any form gets through.
  EXPECT_TRUE(holds(first, "43210001.TRE") && !holds(first, "43210002"));
  EXPECT_TRUE(holds(second, "43210002.TRE") && !holds(second, "43210001"));
  // The first ID is the family's; 1 and 2 are the product IDs, which also number the folders.
  EXPECT_EQ(elementsOf(textOf(bundle + "/Info.xml"), {"ID", "Directory"}),
            "ID=4321\nID=1\nID=2\nDirectory=Product1\nDirectory=Product2\n");
}

TEST_F(Bundle, MatchesMkgmapsBundleOfTheSameMaps) {
  if (!vuktest::haveMkgmap()) GTEST_SKIP() << "mkgmap is not installed";
  ASSERT_EQ(vuktest::shellExitCode("cd '" + dir.path() +
                                   "' && mkgmap --gmapi --family-id=4321 --product-id=1 --family-name=Name --series-name=Name"
                                   " --output-dir=mk map1252.img map1252b.img fixstyle.typ >/dev/null 2>&1"),
            0);
  ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img", "fixstyle.typ"}).exitCode, 0);
  // IDX, MDR, BaseMap and TDB are left out of the comparison; the elements listed here must have
  // the same texts in the same order in both bundles.
  const std::vector<std::string> elements = {"Name", "DataVersion", "DataFormat", "ID", "TYP", "Directory"};
  EXPECT_EQ(elementsOf(textOf(gmap("Name") + "/Info.xml"), elements),
            elementsOf(textOf(dir.file("mk/Name.gmap/Info.xml")), elements));
  // mkgmap names a map's folder after its input file; the files in it
  // are the same.
  const std::string mine = gmap("Name") + "/Product1/";
  const std::string theirs = dir.file("mk/Name.gmap/Product1/");
  for (const auto& [map, folder] : {std::pair{"43210001", "map1252"}, std::pair{"43210002", "map1252b"}}) {
    // The file names are compared first, since the loop after it goes through mkgmap's files only
    // and would not notice an extra file on this side.
    EXPECT_EQ(filesIn(mine + map), filesIn(theirs + folder));
    for (const std::string& name : filesIn(theirs + folder))
      EXPECT_EQ(readFile(mine + map + "/" + name), readFile(theirs + folder + "/" + name)) << name;
  }
  EXPECT_EQ(readFile(gmap("Name") + "/fixstyle.typ"), readFile(dir.file("mk/Name.gmap/fixstyle.typ")));
}

TEST_F(Bundle, FailuresLeaveNothingBehind) {
  // A regular file named "file" makes "file/out" impossible to create as a folder, which the last
  // case relies on.
  vuktest::writeText(dir.file("file"), "x");
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int exitCode;
  };
  const Case cases[] = {
      {{"-B", "-o", "out", "map1252.img"}, "FID missing, creating TDB aborted.\n", 4},
      {{"-B", "-f", "4321", "-o", "out", "map1252.img"}, "Mapset name missing, creating TDB aborted.\n", 4},
      {{"-B", "-f", "4321", "-m", "N", "-o", "file/out", "map1252.img"}, "Output path error, path file/out.\n", 4},
  };
  for (const Case& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
    // The output is the banner and one error, with no "Write bundle" line: each of these runs
    // stops before it announces any writing.
    EXPECT_EQ(r.output, vuktest::banner() + c.output) << c.args[1];
    EXPECT_TRUE(filesIn(dir.file("out")).empty());
  }
}

TEST_F(Bundle, FullDiskKeepsTheOldBundleWhole) {
  VUK_SKIP_ON_WINDOWS("file-size limits are POSIX only");
  // The old bundle is made from one map and the later ones from two, so the tree tells which of
  // them is in place.
  ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "map1252.img"}).exitCode, 0);
  const std::vector<std::string> before = treeOf(gmap("Name"));
  // A TRE file of the second map is larger than the limit.
  const auto r = vuktest::runVukWithFileLimit({"-B", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img"},
                                              dir.path(), 1000);
  EXPECT_EQ(r.exitCode, 4) << r.output;
  EXPECT_NE(r.output.find("Write error, file "), std::string::npos) << r.output;
  EXPECT_EQ(treeOf(gmap("Name")), before);
  // Name.gmap must be the only entry: an unfinished bundle left beside it by the failed run would
  // show up here.
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"Name.gmap"});
  // Once it can be written, the new bundle replaces the old one.
  ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(gmap("Name") + "/Product1/43210002/43210002.TRE"));
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"Name.gmap"});
}

// A file that fails is named where it would have been, not where the
// unfinished bundle is written.
TEST_F(Bundle, FailedFileIsNamedAsInTheBundle) {
  VUK_SKIP_ON_WINDOWS("file-size limits are POSIX only");
  // This limit lets the first map's folder be started but stops at its RGN file, so the second
  // map's line is missing from the expected output.
  const auto r = vuktest::runVukWithFileLimit({"-B", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img"},
                                              dir.path(), 1024);
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Write bundle out/Name.gmap\n"
                          "Write map  43210001 -> Product1/43210001\n"
                          "Write error, file out/Name.gmap/Product1/43210001/43210001.RGN.\n");
  // The system's own reason goes to the error stream, and it too must give the final path, not
  // that of the unfinished bundle.
  EXPECT_EQ(r.errors, "vuk: out/Name.gmap/Product1/43210001/43210001.RGN: File too large\n");
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

TEST_F(Bundle, BundleHoldingAnInputIsNotReplaced) {
  ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "map1252.img"}).exitCode, 0);
  // The input is placed inside the bundle that the next run would replace. Replacing the folder
  // would delete the file being read, so the run has to refuse even though the input's path
  // differs from the output's.
  fs::copy_file(dir.file("map1252b.img"), gmap("Name") + "/kept.img");
  const auto r = run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "out/Name.gmap/kept.img"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.output.find("Output file is one of the input files, file out/Name.gmap.\n"), std::string::npos)
      << r.output;
  EXPECT_TRUE(fs::exists(gmap("Name") + "/kept.img"));
}

TEST_F(Bundle, SignalRemovesTheUnfinishedBundle) {
  VUK_SKIP_ON_WINDOWS("signals are POSIX only");
  // Enough different maps that their lines fill the pipe twice over: the
  // read that finds "Write bundle" may have taken a pipe's worth of lines
  // after it already.
  std::vector<std::string> args = {"-B", "-v", "-f", "4321", "-m", "Name", "-o", "out"};
  for (int i = 1; i <= 100; ++i) {
    const std::string name = "g" + std::to_string(i) + ".img";
    fs::copy_file(dir.file("gmapsupp2.img"), dir.file(name));
    // Each copy is edited with an offset of its own, from +100 to +10000. The steps are wider than
    // the distance between the two maps in a copy, so no two copies end up with the same maps.
    ASSERT_EQ(run({"-w", "-e", "+" + std::to_string(100 * i), name}).exitCode, 0);
    args.push_back(name);
  }
  vuktest::StalledRun running(args, dir.path());
  // Once this text has been found the test stops reading, so the program blocks on the full pipe.
  // That holds it in the middle of writing for the signal to arrive.
  ASSERT_TRUE(running.readUntil("Write bundle")) << running.log();
  ASSERT_TRUE(running.stalled());
  // The unfinished bundle must be there before the signal; otherwise the empty folder checked at
  // the end would prove nothing.
  EXPECT_FALSE(filesIn(dir.file("out")).empty());
  // The result is compared with the signal, so the program has to end by SIGTERM itself after
  // cleaning up, not with an ordinary exit code.
  EXPECT_EQ(running.endWith(SIGTERM), SIGTERM);
  EXPECT_TRUE(filesIn(dir.file("out")).empty()) << running.log();
}

// The subfiles of every map of an image, by name.
std::vector<vuktest::Subfile> mapSubfiles(const vuktest::Image& image) {
  std::vector<vuktest::Subfile> subfiles = image.ofTypes({"TRE", "RGN", "LBL", "NET", "NOD", "DEM", "GMP"});
  // Containers may store the same subfiles in a different order. Sorting by name and type makes
  // two lists comparable with ==.
  std::sort(subfiles.begin(), subfiles.end(),
            [](const vuktest::Subfile& a, const vuktest::Subfile& b) { return a.nameType < b.nameType; });
  return subfiles;
}

TEST_F(Bundle, RejoinsToTheSameSubfiles) {
  for (const char* container : {"gmapsupp2.img", "gmapsupp-2pid.img"}) {
    // Both containers are written to out/Name.gmap, so the first one's bundle is removed before
    // the second is made.
    fs::remove_all(dir.file("out"));
    ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "out", container}).exitCode, 0) << container;
    const auto r = run({"-j", "-o", "back.img", "out/Name.gmap"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(mapSubfiles(input(container)), mapSubfiles(input("back.img"))) << container;
  }
  // Products and IDs come back from the bundle: its -B is the same bundle.
  fs::remove_all(dir.file("out"));
  ASSERT_EQ(run({"-B", "-o", "out", "gmapsupp-2pid.img"}).exitCode, 0);
  // No -f or -m is given, so the family ID, the name and the split into two products can only come
  // from the bundle being read. Writing to another folder keeps both results for the comparison.
  ASSERT_EQ(run({"-B", "-o", "again", "out/OSM map.gmap"}).exitCode, 0);
  for (const char* name : {"Info.xml", "OSM map.mdx", "Product1/OSM map.tdb", "Product2/OSM map.tdb",
                           "Product2/43210002/43210002.TRE"})
    EXPECT_EQ(readFile(dir.file(std::string("again/OSM map.gmap/") + name)),
              readFile(dir.file(std::string("out/OSM map.gmap/") + name)))
        << name;
}

TEST_F(Bundle, ReportsABundleAsAContainer) {
  ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img", "fixstyle.typ"}).exitCode, 0);
  const auto r = run({"-i", "out/Name.gmap"});
  EXPECT_EQ(r.exitCode, 0);
  // Each line is searched for separately, so the rest of the report may change. The style file is
  // listed under its name in capitals, and the last line shows that product, family and name were
  // read back from the bundle.
  for (const char* line : {" 43210001 MPC      8160  5  1252   25      1  4321  FIXTURE MAP ONE\n",
                           " 43210002 MPC      8154  5  1252   25      1  4321  FIXTURE MAP TWO\n",
                           " FIXSTYLE TYP       595  1  1252           1  4321\n", " F: PID 1, FID 4321, Name\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
}

TEST_F(Bundle, ReadsMkgmapsBundle) {
  if (!vuktest::haveMkgmap()) GTEST_SKIP() << "mkgmap is not installed";
  ASSERT_EQ(vuktest::shellExitCode("cd '" + dir.path() +
                                   "' && mkgmap --gmapi --family-id=4321 --product-id=1 --family-name=Name"
                                   " --output-dir=mk map1252.img map1252b.img >/dev/null 2>&1"),
            0);
  // mkgmap calls the map folders map1252 and map1252b, so the map numbers compared below cannot be
  // taken from the folder names; they are in the names of the files inside.
  const auto r = run({"-j", "-o", "back.img", "mk/Name.gmap"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(mapSubfiles(input("back.img")), mapSubfiles(input("gmapsupp2.img")));
}

TEST_F(Bundle, BadBundlesFailToLoad) {
  // One good bundle is made once. Every case then damages a fresh copy of it, so its message comes
  // from that one fault alone.
  ASSERT_EQ(run({"-B", "-f", "4321", "-m", "Name", "-o", "good", "gmapsupp2.img"}).exitCode, 0);
  const std::string good = dir.file("good/Name.gmap");
  struct Case {
    const char* what;
    // Gets the path of the copy and damages it in place.
    std::function<void(const std::string&)> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"no Info.xml", [](const std::string& b) { fs::remove(b + "/Info.xml"); }, "Open error, file bad.gmap/Info.xml.\n"},
      {"missing subfile", [](const std::string& b) { fs::remove(b + "/Product1/43210002/43210002.NET"); },
       "Open error, file bad.gmap/Product1/43210002/43210002.NET.\n"},
      {"truncated subfile", [](const std::string& b) { fs::resize_file(b + "/Product1/43210002/43210002.NET", 10); },
       "Read error, file bad.gmap/Product1/43210002/43210002.NET.\n"},
      {"name out of the bundle",
       [](const std::string& b) {
         std::string xml = textOf(b + "/Info.xml");
         // Inserts "../" right after the opening tag, which is 11 characters long, giving
         // <Directory>../Product1. The loader must reject the name itself and report Info.xml, not
         // go on to open something outside the bundle.
         xml.replace(xml.find("<Directory>") + 11, 0, "../");
         vuktest::writeText(b + "/Info.xml", xml);
       },
       "Read, wrong data in file bad.gmap/Info.xml.\n"},
      {"no product file", [](const std::string& b) { fs::remove(b + "/Product1/Name.tdb"); },
       "Open error, file bad.gmap/Product1/Name.tdb.\n"},
  };
  for (const Case& c : cases) {
    // The copy from the previous case has to go first: fs::copy reports an error for files that
    // already exist, and leftovers would mix two faults. In the first round there is nothing to
    // remove, which is not an error.
    fs::remove_all(dir.file("bad.gmap"));
    fs::copy(good, dir.file("bad.gmap"), fs::copy_options::recursive);
    c.spoil(dir.file("bad.gmap"));
    const auto r = run({"-i", "bad.gmap"});
    // Loading failures give exit code 2, unlike the 4 that the failed bundle writes above return.
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_EQ(r.output, vuktest::banner() + c.message) << c.what;
  }
}

}  // namespace

// The whole MapSource package made from real and crafted inputs: which files
// it writes, their messages, the MDX index byte by byte, and what happens
// when a file cannot be created or written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "io/crc32.h"
#include "mapsource/package.h"
#include "mapsource_inputs.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::craftedTre;
using vuktest::ImageBuilder;
using vuktest::PackageInputs;
using vuktest::units;

// Directory iteration has no defined order, so the names are sorted to let the tests compare them
// with literal lists. The order is by character code: digits and capitals come before lower case,
// which puts "43210751.DEM" ahead of "install.bat". Subfolders are listed too, and a folder that
// does not exist makes the iterator throw.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps zero bytes, since the string is built from the whole range and not from a C string.
std::string textOf(const std::string& path) {
  const Bytes b = vuktest::readFile(path);
  return std::string(b.begin(), b.end());
}

// What one run leaves for the checks: the returned success, the full message text in order, and
// the count of warnings. A run can succeed and still carry warnings, as the repeated map numbers
// show.
struct Packaged {
  bool ok = false;
  std::string output;
  uint32_t warnings = 0;
};

// Runs the packager with a fixed run time, so that nothing written depends on the clock. The
// messages are collected in a local sink, which starts empty on each call; the list that the
// packager fills in is not passed on.
Packaged package(PackageInputs& inputs, const vuk::MapSourceSettings& settings) {
  vuk::Messages sink;
  vuk::RunContext context{sink, vuk::RunTime{2025, 1, 2, 3, 4, 5}, {}};
  Packaged result;
  std::vector<std::string> listed;
  result.ok = vuk::packageForMapSource(inputs.inputs(), settings, context, listed);
  result.output = sink.text();
  result.warnings = sink.warningCount();
  return result;
}

// Leaves the family, product and names at their defaults. A test that relies on the product stored
// in its input uses these settings as they are; the others set familyId and mapsetName themselves.
vuk::MapSourceSettings settingsFor(const std::string& folder) {
  vuk::MapSourceSettings settings;
  settings.outputPath = folder;
  settings.versionText = "0.8";
  return settings;
}

// An index written out from its layout: header, then map number, PID, FID
// and output number per record.
Bytes expectedMdx(uint16_t pid, uint16_t fid, const std::vector<std::pair<uint32_t, uint32_t>>& records) {
  // The 12 at offset 6 equals the size of the records appended below. Ten bytes are given here and
  // the resize adds four zero bytes, which the record count then fills at offset 10.
  Bytes b{'M', 'i', 'd', 'x', 100, 0, 12, 0, 0, 0};
  b.resize(14);
  vuktest::putU32(b, 10, static_cast<uint32_t>(records.size()));
  for (const auto& [number, output] : records) {
    // The offset must be taken before the resize, and the resize must come before the writes,
    // because the put helpers use at() and would throw beyond the end. Three records give 14 + 3 *
    // 12 = 50 bytes.
    const size_t at = b.size();
    b.resize(at + 12);
    vuktest::putU32(b, at, number);
    vuktest::putU16(b, at + 4, pid);
    vuktest::putU16(b, at + 6, fid);
    vuktest::putU32(b, at + 8, output);
  }
  return b;
}

// Listed in the sorted order that filesIn returns, so the two can be compared directly.
const std::vector<std::string> packageFiles = {"install.bat", "mapset.img", "mapset.mdx", "mapset.mp", "mapset.tdb",
                                               "uninstall.bat"};

// No family, product or name is set here, so those values have to come from the input itself.
TEST(MapSourcePackage, RealGmapsuppWithItsOwnProduct) {
  vuktest::TempDir out;
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("gmapsupp2.img"));
  // Read after loading but before packaging, so the comparison at the end shows that packaging
  // leaves its input file unchanged.
  const Bytes before = vuktest::readFile(vuktest::dataPath("gmapsupp2.img"));
  const Packaged r = package(inputs, settingsFor(out.path()));
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(r.output, "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n");
  EXPECT_EQ(filesIn(out.path()), packageFiles);

  // FID, PID and the name from the 'F' record; the preview's number fills
  // the block of 2048 of the largest map number.
  EXPECT_EQ(vuktest::readFile(out.file("mapset.mdx")),
            expectedMdx(1, 4321, {{43210001, 43210001}, {43210002, 43210002}, {43210751, 0}}));
  const Bytes tdb = vuktest::readFile(out.file("mapset.tdb"));
  // Has to stop the test on failure: the name check reads up to offset 24, and the subtractions of
  // 23 and 20 would wrap around on a shorter file.
  ASSERT_GT(tdb.size(), 23u);
  EXPECT_EQ(tdb[0], 'P');
  // The explicit length of 15 takes in the zero that ends the 14-character name; without it the
  // string would stop before that zero and the comparison would fail.
  EXPECT_EQ(std::string(tdb.begin() + 9, tdb.begin() + 24), std::string("VUK FIXTURES A\0", 15));
  // The checksum covers everything before the closing 'T' block. That block takes 23 bytes, a
  // 3-byte head and 20 bytes of content, so t points at the content and t - 3 at the letter.
  const uint32_t crc = vuk::crc32(tdb.data(), tdb.size() - 23);
  const size_t t = tdb.size() - 20;
  EXPECT_EQ(tdb[t - 3], 'T');
  // The four checksum bytes lie scattered through the content, highest byte first, at offsets 2,
  // 9, 12 and 17. The mask turns the signed result of the shifts into an unsigned value that can
  // be compared with crc.
  EXPECT_EQ((tdb[t + 2] << 24 | tdb[t + 9] << 16 | tdb[t + 12] << 8 | tdb[t + 17]) & 0xffffffffu, crc);
  const std::string mp = textOf(out.file("mapset.mp"));
  // The [0x1d] is expected as six plain characters, not as one control byte. The text before it is
  // the description that PackageInputs gave the map.
  EXPECT_NE(mp.find("Label=MAP 43210001~[0x1d]43210001\n"), std::string::npos) << mp;
  // The preview's number worked out: 43210002 / 2048 is 21098 and a remainder, so the block starts
  // at 21098 * 2048 = 43208704 and its last number is 43208704 + 2047 = 43210751.
  EXPECT_NE(mp.find("ID=43210751\n"), std::string::npos) << mp;
  const std::string install = textOf(out.file("install.bat"));
  EXPECT_NE(install.find("echo -  Map:  \"VUK FIXTURES A\"\necho -  FID:  4321\necho -  PID:  1\n"), std::string::npos);
  EXPECT_EQ(vuktest::readFile(vuktest::dataPath("gmapsupp2.img")), before);
}

TEST(MapSourcePackage, RealInputsOfEachKind) {
  struct Case {
    const char* what;
    std::vector<std::string> fixtures;
    std::vector<std::string> files;
    std::string output;
    std::string installLine;  // a line install.bat must hold
  };
  // The packager writes no TYP itself, so none is in the file lists; install.bat just refers to
  // it. Its name keeps the case of its source: capitals from the subfile in the container, lower
  // case from the stand-alone file. Without a TYP among the inputs, the batch looks for mapset.typ
  // when it is run.
  const Case cases[] = {
      {"a TYP inside the container",
       {"gmapsupp-typ.img"},
       packageFiles,
       "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n",
       "reg ADD %KEY%\\Families\\FAMILY_4321 /v TYP /t REG_SZ /d \"%~dp0FIXSTYLE.TYP\" /f\n"},
      {"a map with DEM: the preview gets a DEM too",
       {"mapdem.img"},
       {"43210751.DEM", "install.bat", "mapset.img", "mapset.mdx", "mapset.mp", "mapset.tdb", "uninstall.bat"},
       "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n",
       "if exist mapset.typ reg ADD %KEY%\\Families\\FAMILY_4321 /v TYP /t REG_SZ /d \"%~dp0mapset.typ\" /f\n"},
      {"the index set and its maps, a stand-alone TYP",
       {"index/fixidx_mdr.img", "map1252.img", "map1252b.img", "fixstyle.typ"},
       packageFiles,
       "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n",
       "reg ADD %KEY%\\Families\\FAMILY_4321 /v TYP /t REG_SZ /d \"%~dp0fixstyle.typ\" /f\n"},
  };
  for (const Case& c : cases) {
    // A new folder and new inputs for each case, or files of an earlier case would show up in the
    // listing.
    vuktest::TempDir out;
    PackageInputs inputs;
    for (const std::string& name : c.fixtures) inputs.add(vuktest::dataPath(name));
    vuk::MapSourceSettings settings = settingsFor(out.path());
    settings.familyId = 4321;
    settings.productId = 1;
    settings.mapsetName = "Fixtures";
    const Packaged r = package(inputs, settings);
    // A failed ASSERT leaves the whole test, so later cases are not run; the EXPECT checks below
    // let the loop go on.
    ASSERT_TRUE(r.ok) << c.what << "\n" << r.output;
    EXPECT_EQ(r.output, c.output) << c.what;
    EXPECT_EQ(filesIn(out.path()), c.files) << c.what;
    EXPECT_NE(textOf(out.file("install.bat")).find(c.installLine), std::string::npos) << c.what;
  }
}

TEST(MapSourcePackage, TwoCodePages) {
  vuktest::TempDir out;
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("map1252.img"));
  // Added second, yet expected first in the index, whose records are in order of map number. Its
  // label subfile has code page 1250, against the 1252 of the first input.
  inputs.add(ImageBuilder()
                 .add("00000077", "TRE", craftedTre(77, units(50), units(19), units(49), units(18)))
                 .add("00000077", "LBL", vuktest::lblBytes(1250))
                 .build()
                 .bytes);
  vuk::MapSourceSettings settings = settingsFor(out.path());
  settings.familyId = 4321;
  settings.productId = 1;
  settings.mapsetName = "Two";
  const Packaged r = package(inputs, settings);
  ASSERT_TRUE(r.ok) << r.output;
  // The code page notice comes before the first file is written, and the run still succeeds.
  EXPECT_EQ(r.output,
            "Multiple Code Pages, using 1252.\nWrite file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n");
  EXPECT_NE(textOf(out.file("mapset.mp")).find(";CodePage=1252\n"), std::string::npos);
  // Map numbers 77 and 43210001 lie too far apart for a shared block.
  EXPECT_EQ(vuktest::readFile(out.file("mapset.mdx")),
            expectedMdx(1, 4321, {{77, 77}, {43210001, 43210001}, {99999999, 0}}));
}

TEST(MapSourcePackage, NoNumberedMapNoIndex) {
  vuktest::TempDir out;
  PackageInputs inputs;
  // With map number 0, PackageInputs gives the record no output name or number, so there is
  // nothing to index. The preview, the overview map and the TDB are still written.
  inputs.add(ImageBuilder().add("NONUMBER", "TRE", craftedTre(0, units(1), units(1), 0, 0)).build().bytes);
  vuk::MapSourceSettings settings = settingsFor(out.path());
  settings.familyId = 7;
  settings.mapsetName = "None";
  // Replaces "mapset" in the names of the package files; the two batch files keep their fixed
  // names.
  settings.filesName = "plain";
  const Packaged r = package(inputs, settings);
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(r.output, "Write file plain.mp\nWrite file plain.img\nWrite file plain.tdb\n");
  EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"install.bat", "plain.img", "plain.mp", "plain.tdb", "uninstall.bat"}));
  EXPECT_NE(textOf(out.file("install.bat")).find("if exist plain_mdr.img (\n"), std::string::npos);
}

TEST(MapSourcePackage, RepeatedMapNumbers) {
  // The subfile names differ while the number inside both headers is 5, so the repeat can be found
  // only by the number.
  const Bytes twoOfOneNumber = ImageBuilder()
                                   .add("AAAAAAAA", "TRE", craftedTre(5, units(1), units(1), 0, 0))
                                   .add("BBBBBBBB", "TRE", craftedTre(5, units(1), units(1), 0, 0))
                                   .build()
                                   .bytes;
  // Map numbers 1 and 99999999 share no block of 2048, so the preview falls back to 99999999, the
  // number that the second map already has.
  const Bytes highest = ImageBuilder()
                            .add("00000001", "TRE", craftedTre(1, units(1), units(1), 0, 0))
                            .add("99999999", "TRE", craftedTre(99999999, units(1), units(1), 0, 0))
                            .build()
                            .bytes;
  struct Case {
    const char* what;
    std::vector<Bytes> inputs;
    std::string warning;  // %1 and %2 stand for the paths of the inputs
    uint32_t warnings;
  };
  // Four maps numbered 5, two from each file, give three warnings: one for each neighbouring pair
  // in file order (1-1, 1-2, 2-2), not one for each of the six possible pairs. A pair within one
  // file names that file once.
  const Case cases[] = {
      {"two maps of one file", {twoOfOneNumber},
       "\n== Warning: repeated map ID number.\n== Map ID 5 (5), file %1.\n\n", 1},
      {"the same map in two files", {twoOfOneNumber, twoOfOneNumber},
       "\n== Warning: repeated map ID number.\n== Map ID 5 (5), file %1.\n\n"
       "\n== Warning: repeated map ID number.\n== Map ID 5 (5), file %1, file %2.\n\n"
       "\n== Warning: repeated map ID number.\n== Map ID 5 (5), file %2.\n\n",
       3},
      {"a map numbered like the preview", {highest},
       "\n== Warning: repeated map ID number.\n== Map ID 99999999 (5F5E0FF), file %1, file preview.\n\n", 1},
  };
  for (const Case& c : cases) {
    vuktest::TempDir out;
    PackageInputs inputs;
    for (const Bytes& input : c.inputs) inputs.add(input);
    vuk::MapSourceSettings settings = settingsFor(out.path());
    settings.familyId = 7;
    settings.mapsetName = "Repeated";
    const Packaged r = package(inputs, settings);
    ASSERT_TRUE(r.ok) << r.output;
    std::string warning = c.warning;
    // The paths are known only once the inputs are loaded, so the marks are replaced here. Each
    // search starts again from the front, so a path must not contain the mark itself, or the loop
    // would not end. The length 2 fits marks up to %9.
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      const std::string mark = "%" + std::to_string(i + 1);
      for (size_t at; (at = warning.find(mark)) != std::string::npos;) warning.replace(at, 2, inputs.file(i).path);
    }
    // The warnings follow the lines of all four files, and they do not make the run fail.
    EXPECT_EQ(r.output, "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n" + warning) << c.what;
    EXPECT_EQ(r.warnings, c.warnings) << c.what;
  }
}

TEST(MapSourcePackage, RejectedPackageWritesNothing) {
  vuktest::TempDir out;
  PackageInputs inputs;
  // Both inputs carry a product record with the same numbers and name. They still count as several
  // products, and since the settings give no family, the run is refused.
  for (int i = 0; i < 2; ++i) {
    Bytes mps;
    vuktest::appendProductRecord(mps, 1, 4321, "SAME");
    inputs.add(ImageBuilder()
                   .add("00000001", "TRE", craftedTre(1, units(1), units(1), 0, 0))
                   .add("MAKEGMAP", "MPS", mps)
                   .build()
                   .bytes);
  }
  const Packaged r = package(inputs, settingsFor(out.path()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.output, "Multiple products in img, creating TDB aborted, try opion -f.\n");
  // The refusal has to come before the first file is created, so not even an empty file may
  // remain.
  EXPECT_TRUE(filesIn(out.path()).empty());
}

TEST(MapSourcePackage, ExistingFilesAreReplaced) {
  vuktest::TempDir out;
  for (const std::string& name : packageFiles) vuktest::writeText(out.file(name), "old");
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("gmapsupp2.img"));
  const Packaged r = package(inputs, settingsFor(out.path()));
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(filesIn(out.path()), packageFiles);
  // Checks just that the old content is gone; the listing above shows that no extra file, such as
  // a backup, is left beside the six.
  for (const std::string& name : packageFiles) EXPECT_NE(textOf(out.file(name)), "old") << name;
}

// A package whose one file goes to a device that takes no byte, or cannot be
// made at all. The device is made in the folder itself, since a link there
// would be replaced rather than followed.
TEST(MapSourcePackage, FilesThatCannotBeWritten) {
  {
    // Making a device can need rights that the user lacks, so it is tried once up front. The inner
    // scope removes the trial folder before the cases start.
    vuktest::TempDir probe;
    if (!vuktest::makeFullDevice(probe.file("full"))) GTEST_SKIP() << "no device can be made here";
  }
  // With full, the file opens but writing to it fails; with directory, a folder already has the
  // file's name, so the file cannot be created. The two lead to different messages.
  enum Block { full, directory };
  struct Case {
    const char* what;
    const char* fixture;
    std::string blocked;
    Block how;
    bool ok;
    std::string output;  // %s stands for the output folder
    std::vector<std::string> written;
  };
  const std::string writeAll = "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite file mapset.mdx\n";
  // The cases follow the order of writing: preview source, overview map, preview DEM, TDB, index,
  // install.bat, uninstall.bat. A failure stops what comes after and leaves the earlier files in
  // place. Two failures to create are tolerated: without the index the batches are still made, and
  // without install.bat there is no uninstall.bat either. For the TDB and the index the "Write
  // file" line comes before the attempt to create, for the first two files after it.
  const Case cases[] = {
      {"preview source", "gmapsupp2.img", "mapset.mp", full, false,
       "Write file mapset.mp\nWrite error, file %s/mapset.mp.\n", {}},
      {"overview map", "gmapsupp2.img", "mapset.img", full, false,
       "Write file mapset.mp\nWrite error, file %s/mapset.img.\n", {"mapset.mp"}},
      {"preview DEM", "mapdem.img", "43210751.DEM", full, false,
       "Write file mapset.mp\nWrite file mapset.img\nWrite error, file %s/43210751.DEM.\n", {"mapset.img", "mapset.mp"}},
      {"TDB", "gmapsupp2.img", "mapset.tdb", full, false,
       "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nWrite error, file %s/mapset.tdb.\n",
       {"mapset.img", "mapset.mp"}},
      {"index", "gmapsupp2.img", "mapset.mdx", full, false, writeAll + "Write error, file %s/mapset.mdx.\n",
       {"mapset.img", "mapset.mp", "mapset.tdb"}},
      {"install.bat", "gmapsupp2.img", "install.bat", full, false, writeAll + "Write error, file %s/install.bat.\n",
       {"mapset.img", "mapset.mdx", "mapset.mp", "mapset.tdb"}},
      {"uninstall.bat", "gmapsupp2.img", "uninstall.bat", full, false,
       writeAll + "Write error, file %s/uninstall.bat.\n", {"install.bat", "mapset.img", "mapset.mdx", "mapset.mp", "mapset.tdb"}},
      {"preview source not created", "gmapsupp2.img", "mapset.mp", directory, false,
       "Create output file error, file %s/mapset.mp.\n", {}},
      {"overview map not created", "gmapsupp2.img", "mapset.img", directory, false,
       "Write file mapset.mp\nCreate output file error, file %s/mapset.img.\n", {"mapset.mp"}},
      {"TDB not created", "gmapsupp2.img", "mapset.tdb", directory, false,
       "Write file mapset.mp\nWrite file mapset.img\nWrite file mapset.tdb\nCreate output file error, file %s/mapset.tdb.\n",
       {"mapset.img", "mapset.mp"}},
      {"index not created: left out", "gmapsupp2.img", "mapset.mdx", directory, true,
       writeAll + "Create output file error, file %s/mapset.mdx.\n",
       {"install.bat", "mapset.img", "mapset.mp", "mapset.tdb", "uninstall.bat"}},
      {"install.bat not created: no batches", "gmapsupp2.img", "install.bat", directory, true,
       writeAll + "Create output file error, file %s/install.bat.\n", {"mapset.img", "mapset.mdx", "mapset.mp", "mapset.tdb"}},
  };
  for (const Case& c : cases) {
    vuktest::TempDir out;
    // The obstacle must be in place before the packager runs.
    if (c.how == full)
      ASSERT_TRUE(vuktest::makeFullDevice(out.file(c.blocked)));
    else
      fs::create_directory(out.file(c.blocked));
    PackageInputs inputs;
    inputs.add(vuktest::dataPath(c.fixture));
    vuk::MapSourceSettings settings = settingsFor(out.path());
    settings.familyId = 4321;
    settings.mapsetName = "Blocked";
    const Packaged r = package(inputs, settings);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    std::string expected = c.output;
    // Each expected text holds exactly one %s; without one, find would give npos and replace would
    // throw.
    expected.replace(expected.find("%s"), 2, out.path());
    EXPECT_EQ(r.output, expected) << c.what;
    // The obstacle's own name is dropped from the listing, so what remains is what the packager
    // managed to write.
    std::vector<std::string> written;
    for (const std::string& name : filesIn(out.path()))
      if (name != c.blocked) written.push_back(name);
    EXPECT_EQ(written, c.written) << c.what;
  }
}

TEST(MapSourcePackage, OutputFolderMissing) {
  vuktest::TempDir out;
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("gmapsupp2.img"));
  const Packaged missing = package(inputs, settingsFor(out.file("missing")));
  EXPECT_FALSE(missing.ok);
  // The packager does not create the output folder; the first file it tries, mapset.mp, fails and
  // ends the run.
  EXPECT_EQ(missing.output, "Create output file error, file " + out.file("missing") + "/mapset.mp.\n");
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{});
}

TEST(MapSourcePackage, OutputFolderReadOnly) {
  vuktest::TempDir out;
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("gmapsupp2.img"));
  const std::string folder = out.file("readonly");
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0555);
  // A user such as root can write despite the mode 0555, and then the failure under test cannot be
  // brought about.
  if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "the folder stays writable for this user";
  const Packaged readOnly = package(inputs, settingsFor(folder));
  EXPECT_FALSE(readOnly.ok);
  // The same message as for a missing folder: in both cases the first file cannot be created.
  EXPECT_EQ(readOnly.output, "Create output file error, file " + folder + "/mapset.mp.\n");
  EXPECT_TRUE(filesIn(folder).empty());
  ::chmod(folder.c_str(), 0755);
}

TEST(MapSourcePackage, HostileFilesNameStaysInTheOutputFolder) {
  vuktest::TempDir out;
  // The output folder lies one level down, so a name that climbed out through "../" would land in
  // out.path(), where the test can see it.
  fs::create_directory(out.file("inner"));
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("gmapsupp2.img"));
  vuk::MapSourceSettings settings = settingsFor(out.file("inner"));
  // The slash, the ampersand and the space each become an underscore while the dots stay, which
  // turns "../a&b c" into ".._a_b_c", a plain file name with no folder part.
  settings.filesName = "../a&b c";
  const Packaged r = package(inputs, settings);
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(r.output, "Write file .._a_b_c.mp\nWrite file .._a_b_c.img\nWrite file .._a_b_c.tdb\nWrite file .._a_b_c.mdx\n");
  // The parent still holds nothing but the output folder, so no file went up a level.
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"inner"});
  EXPECT_EQ(filesIn(out.file("inner")), (std::vector<std::string>{".._a_b_c.img", ".._a_b_c.mdx", ".._a_b_c.mp", ".._a_b_c.tdb",
                                                                   "install.bat", "uninstall.bat"}));
}

}  // namespace

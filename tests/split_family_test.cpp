// The split by Family ID (-G) end to end: one family file per Family ID of
// an input's MPS, written by the join's planner, passes and MPS writer over
// the maps of that family; every subfile lands in exactly one family file;
// the family MPS; the unused-map warning; repeated runs and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "img/load.h"
#include "split_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Bytes;
using vuktest::concat;
using vuktest::expectWellFormed;
using vuktest::filesIn;
using vuktest::Image;
using vuktest::signedBytes;
using vuktest::Subfile;

// Progress lines that each written family file prints before its MPS and header. "Writing: other"
// is left out because it appears only for a family with a subfile for that pass, here an SRT, so
// the tests add it themselves.
const std::string passes =
    "Writing: indexes\nWriting: data MD2\nWriting: data TRF\nWriting: data TYP\nWriting: data MMR\n"
    "Writing: maps NT\nWriting: maps MPC\n";
// Closing lines of one family. In the failed read below they are absent, since the read stops the
// family before the MPS is built.
const std::string mpsAndHeader = "Writing: data MPS\nWriting: header\n";
// Printed once after the last family, when maps are left over. The exit code stays 0, so the tests
// have to check the text as well as the code.
const std::string warningsLine = "\nThere were warnings, result can be faulty.\n";

class SplitFamilies : public vuktest::FixtureTest {};

// Joins the two separate header fields that hold the description, 20 bytes from 0x49 and 30 bytes
// from 0x65, and skips the bytes between them. The image must hold at least 0x83 bytes.
std::string description(const Image& image) {
  return std::string(image.raw.begin() + 0x49, image.raw.begin() + 0x5d) +
         std::string(image.raw.begin() + 0x65, image.raw.begin() + 0x83);
}

// Fills the text with blanks to the 50 characters that description() returns, so "TEN" gets 47 of
// them. The text must not exceed 50 characters, because the unsigned subtraction would wrap.
std::string padded(const std::string& text) { return text + std::string(50 - text.size(), ' '); }

TEST_F(SplitFamilies, RealGmapsuppsGiveOneFamilyFileEach) {
  auto r = run({"-G", "-o", "out", "gmapsupp2.img", "map1252.img", "fixstyle.typ"});
  // A map without a product record belongs to no family, and says so.
  EXPECT_EQ(r.output, vuktest::banner() + "Split file gmapsupp2.img into mapsets.\n" + passes + "Writing: other\n" +
                          mpsAndHeader + "== Warning: no Family ID to split by in file map1252.img, nothing written.\n" +
                          warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"FAM_4321.img"});

  const Image family = outImage("FAM_4321.img");
  expectWellFormed(family, 4096);
  const Image original = input("gmapsupp2.img");
  std::vector<Subfile> expected = vuktest::classic(original);
  expected.push_back(original.subfile("00004321SRT"));
  std::vector<Subfile> written = family.subfiles();
  ASSERT_EQ(written.size(), expected.size() + 1);
  const Subfile mps = written.back();
  written.pop_back();
  EXPECT_EQ(written, expected);
  // The maps' own records, then 'V', 'P' and 'F' of the family.
  EXPECT_EQ(mps.nameType, "MAPSOURCMPS");
  const auto inputRecords = vuktest::records(original.subfile("MAKEGMAPMPS").data);
  EXPECT_EQ(mps.data, concat({inputRecords[0], inputRecords[1], vuktest::mapsetRecord("VUK FIXTURES A"),
                              vuktest::pairRecord(1, 4321), vuktest::productRecord(1, 4321, "VUK FIXTURES A")}));
  EXPECT_EQ(description(family), padded("VUK FIXTURES A"));

  vuk::ImgFile loaded(out("FAM_4321.img"));
  vuk::Messages sink;
  ASSERT_TRUE(vuk::loadImgFile(loaded, vuk::LoadSettings{}, sink)) << sink.text();
  EXPECT_EQ(loaded.maps.size(), 4u);
  EXPECT_EQ(loaded.mpsRecords.size(), 5u);
}

TEST_F(SplitFamilies, TypDataJoinsItsFamily) {
  // The verbose offsets can be checked by hand: the first map lies at 2400h, which is 9216, the
  // header size. The fat value grows by 200h per subfile, so the five subfiles of 43210001 move it
  // from 1400h to 1e00h.
  auto r = run({"-G", "-v", "-o", "out", "gmapsupp-typ.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Input file: gmapsupp-typ.img.\n"
                          "Output path: out\n"
                          "Split file gmapsupp-typ.img into mapsets.\n"
                          "Size: block 1024, header 9216, file 22528\n"
                          "Writing: indexes\nfile gmapsupp-typ.img\n"
                          "Writing: data MD2\nfile gmapsupp-typ.img\n"
                          "Writing: data TRF\nfile gmapsupp-typ.img\n"
                          "Writing: data TYP\nfile gmapsupp-typ.img\n"
                          "map  FIXSTYLE,  file      2400h,  fat  1200h,  sub-files  1\n"
                          "Writing: data MMR\nfile gmapsupp-typ.img\n"
                          "Writing: maps NT\nfile gmapsupp-typ.img\n"
                          "Writing: maps MPC\nfile gmapsupp-typ.img\n"
                          "map  43210001,  file      2800h,  fat  1400h,  sub-files  5\n"
                          "Writing: other\nfile gmapsupp-typ.img\n"
                          "map  00004321,  file      5000h,  fat  1e00h,  sub-files  1\n" +
                          mpsAndHeader);
  EXPECT_EQ(r.exitCode, 0);
  const Image family = outImage("FAM_4321.img");
  expectWellFormed(family, 4096);
  EXPECT_EQ(family.raw.size(), 22528u);
  const Image original = input("gmapsupp-typ.img");
  // Every subfile must arrive unchanged except the MPS, which is generated anew for the family.
  // The type is what follows the eight characters of the name.
  for (const Subfile& s : original.subfiles())
    if (s.nameType.substr(8) != "MPS") {
      EXPECT_EQ(family.subfile(s.nameType), s) << s.nameType;
    }
}

// An input of several families: each Family ID once, from its entry of
// the smallest Product ID; maps chosen by class (name, TYP header, MPS
// record before TRE); a family without maps writes nothing; maps no
// family takes are reported.
Bytes severalFamilies() {
  Bytes mps;
  // Record positions matter, as the test picks records 4 and 5 by index. This entry comes first
  // for family 20 but loses to "TWENTY", whose Product ID is 1 rather than 2.
  vuktest::appendProductRecord(mps, 2, 20, "SECOND");
  vuktest::appendProductRecord(mps, 5, 10, "TEN");
  vuktest::appendProductRecord(mps, 1, 20, "TWENTY");
  vuktest::appendProductRecord(mps, 1, 30, "NO MAPS");
  vuktest::appendMapRecord(mps, 3, 20, 2);  // map 2 belongs to family 20
  // Belongs to no family and is expected unchanged at the end of both family MPS files.
  vuktest::appendRecord(mps, 'M', {1, 2, 3, 4});
  Bytes typ = vuktest::typBytes(1252);
  // Puts the TYP into family 20 through its header, since the name TYPMAP holds no number to
  // choose by.
  typ[0x2f] = 20;
  // The TRF and SRT are matched by their names read as decimal numbers, 10 and 20. 0000000A would
  // be 10 in hexadecimal, yet it is expected among the unused maps.
  return vuktest::ImageBuilder(512)
      .add("MAKEGMAP", "MPS", mps)
      .add("00000001", "TRE", vuktest::treBytes(1, 10))
      .add("00000002", "TRE", vuktest::treBytes(2, 10))
      .add("00000020", "SRT", signedBytes("SRT", 100))
      .add("0000000A", "MD2", Bytes(80, 4))
      .add("TYPMAP", "TYP", typ)
      .add("JCVMAP", "JCV", signedBytes("JCV", 50))
      .add("00000010", "TRF", signedBytes("TRF", 60))
      .build()
      .bytes;
}

TEST_F(SplitFamilies, SeveralFamiliesChosenByClass) {
  vuktest::writeFile(dir.file("families.img"), severalFamilies());
  auto r = run({"-G", "-o", "out", "families.img"});
  // Families are written in ascending order, 10 before 20, although the MPS lists 20 first. Only
  // family 20 has an "other" pass, for its SRT, and the leftovers are reported once after both.
  EXPECT_EQ(r.output, vuktest::banner() + "Split file families.img into mapsets.\n" + passes + mpsAndHeader + passes +
                          "Writing: other\n" + mpsAndHeader +
                          "== Warning: not all maps were used.\n"
                          "== Unused map 0000000A MD2.\n"
                          "== Unused map JCVMAP   JCV.\n" +
                          warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  // Family 30 has an entry in the MPS but no maps, so there is no FAM_0030.img.
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"FAM_0010.img", "FAM_0020.img"}));
  const Image original = input("families.img");
  const Image ten = outImage("FAM_0010.img");
  const Image twenty = outImage("FAM_0020.img");
  expectWellFormed(ten, 4096);
  expectWellFormed(twenty, 4096);

  // Family 10: map 1 by its TRE (map 2 has a record of family 20), and the
  // TRF named 00000010.
  std::vector<Subfile> tenSubfiles = ten.subfiles();
  ASSERT_EQ(tenSubfiles.size(), 3u);
  EXPECT_EQ(tenSubfiles[0], original.subfile("00000010TRF"));
  EXPECT_EQ(tenSubfiles[1], original.subfile("00000001TRE"));
  const auto other = vuktest::records(original.subfile("MAKEGMAPMPS").data);
  // Map 1 has no record in the input, so one is generated with the family's name. Its first number
  // is 1, not the 5 of the family's entry, while the pair and product records do use 5.
  EXPECT_EQ(tenSubfiles[2].data, concat({vuktest::mapRecord(1, 10, 1, "TEN", ""), vuktest::mapsetRecord("TEN"),
                                         vuktest::pairRecord(5, 10), vuktest::productRecord(5, 10, "TEN"),
                                         other[5]}));
  EXPECT_EQ(description(ten), padded("TEN"));

  // Family 20 from its entry of product 1: the TYP, map 2 by its record,
  // the SRT named 00000020.
  std::vector<Subfile> twentySubfiles = twenty.subfiles();
  ASSERT_EQ(twentySubfiles.size(), 4u);
  EXPECT_EQ(twentySubfiles[0], original.subfile("TYPMAP  TYP"));
  EXPECT_EQ(twentySubfiles[1], original.subfile("00000002TRE"));
  EXPECT_EQ(twentySubfiles[2], original.subfile("00000020SRT"));
  // The record of map 2 is copied as it stands and keeps its product 3, although the family is
  // described by its entry of product 1.
  EXPECT_EQ(twentySubfiles[3].data, concat({other[4], vuktest::mapsetRecord("TWENTY"), vuktest::pairRecord(1, 20),
                                            vuktest::productRecord(1, 20, "TWENTY"), other[5]}));
  EXPECT_EQ(description(twenty), padded("TWENTY"));
}

TEST_F(SplitFamilies, MpsNameFollowsOptionsAndInput) {
  // Renames the MPS directly in its directory entry, which starts at 0x600 with the name from its
  // second byte on. Exactly eight characters are replaced, so no terminator gets in.
  Bytes blueChart = vuktest::readFile(dir.file("gmapsupp2.img"));
  // The MPS entry of gmapsupp2 is the first after the header's own.
  std::copy_n("BLUCHART", 8, blueChart.begin() + 0x601);
  vuktest::writeFile(dir.file("blue.img"), blueChart);
  // Without an option the name follows the input. Each option is tried on the input with the
  // opposite name, so a run that ignored the option would fail.
  struct Case {
    const char* option;
    const char* input;
    const char* mps;
  } cases[] = {
      {nullptr, "gmapsupp2.img", "MAPSOURCMPS"}, {"-l", "gmapsupp2.img", "BLUCHARTMPS"},
      {nullptr, "blue.img", "BLUCHARTMPS"},      {"-n", "blue.img", "MAPSOURCMPS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.option ? c.option : ""));
    // An existing family file is not overwritten and the run still returns 0, so without this the
    // later cases would inspect the file of the first.
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    std::vector<std::string> args = {"-G", "-o", "out", c.input};
    // Inserted behind -G, ahead of the output option and the input name.
    if (c.option) args.insert(args.begin() + 1, c.option);
    ASSERT_EQ(run(args).exitCode, 0);
    EXPECT_EQ(outImage("FAM_4321.img").subfiles().back().nameType, c.mps);
  }
}

TEST_F(SplitFamilies, SecondRunWritesNothing) {
  vuktest::writeFile(dir.file("families.img"), severalFamilies());
  ASSERT_EQ(run({"-G", "-o", "out", "families.img"}).exitCode, 0);
  // Contents are kept from the first run, since the list of file names alone would not show a
  // rewrite.
  const Bytes ten = vuktest::readFile(out("FAM_0010.img"));
  const Bytes twenty = vuktest::readFile(out("FAM_0020.img"));
  auto r = run({"-G", "-o", "out", "families.img"});
  // The passes are missing because each family stops at its existing file. Its maps still count as
  // used, so the warning lists the same two maps as in a first run.
  EXPECT_EQ(r.output, vuktest::banner() +
                          "Split file families.img into mapsets.\n"
                          "Output file already exist, file out/FAM_0010.img.\n"
                          "Output file already exist, file out/FAM_0020.img.\n"
                          "== Warning: not all maps were used.\n"
                          "== Unused map 0000000A MD2.\n"
                          "== Unused map JCVMAP   JCV.\n" +
                          warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"FAM_0010.img", "FAM_0020.img"}));
  EXPECT_EQ(vuktest::readFile(out("FAM_0010.img")), ten);
  EXPECT_EQ(vuktest::readFile(out("FAM_0020.img")), twenty);
}

// An input without a family to split by is passed over with a warning that
// names it; a stand-alone file has no maps to split.
TEST_F(SplitFamilies, InputsWithoutFamiliesArePassedOverWithAWarning) {
  Bytes mps;
  vuktest::appendMapRecord(mps, 1, 7, 1);
  vuktest::appendRecord(mps, 'F', {1, 0, 7});  // too short to name a family
  vuktest::writeFile(dir.file("nofamily.img"), vuktest::ImageBuilder(512)
                                                   .add("MAKEGMAP", "MPS", mps)
                                                   .add("00000001", "TRE", vuktest::treBytes(1))
                                                   .build()
                                                   .bytes);
  auto r = run({"-G", "-o", "out", "map1252.img", "fixstyle.typ", "nofamily.img"});
  EXPECT_EQ(r.output, vuktest::banner() +
                          "== Warning: no Family ID to split by in file map1252.img, nothing written.\n"
                          "Split file nofamily.img into mapsets.\n"
                          "== Warning: no Family ID to split by in file nofamily.img, nothing written.\n" +
                          warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

// Generated records carry the family name, which the plan did not count:
// the MPS takes more blocks than planned and the header describes the file
// as written.
TEST_F(SplitFamilies, HeaderFollowsTheSizeWrittenWhenTheFamilyMpsOutgrowsThePlan) {
  // Fifty characters fill the description field and make each generated map record 122 bytes
  // instead of 22.
  const std::string name(50, 'N');
  Bytes mps;
  vuktest::appendProductRecord(mps, 1, 7, name);
  vuktest::ImageBuilder builder(512);
  // Sized to bring the plan to the edge of a cylinder: 12 header blocks, 38 for the TRF, 12 for
  // the TRE files and one for the MPS make 63, so a single extra block reaches 128 sectors.
  builder.add("MAKEGMAP", "MPS", mps).add("00000007", "TRF", signedBytes("TRF", 38 * 1024));
  // None of the twelve maps has a record in the input MPS, so all twelve records are generated
  // with the long name.
  for (uint32_t i = 1; i <= 12; ++i) {
    // Eight digits and the terminator.
    char mapName[9];
    std::snprintf(mapName, sizeof mapName, "%08u", i);
    builder.add(mapName, "TRE", vuktest::treBytes(i, 7));
  }
  vuktest::writeFile(dir.file("grow.img"), builder.build().bytes);
  auto r = run({"-G", "-v", "-o", "out", "grow.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Planned: twelve records of 22 bytes (no name counted) in one block,
  // a file of 63 blocks (126 sectors, one cylinder of 128). Written: 1590
  // bytes of MPS in two blocks, 64 blocks (128 sectors, two cylinders).
  EXPECT_NE(r.output.find("Size: block 1024, header 12288, file 64512\n"), std::string::npos) << r.output;
  const Image family = outImage("FAM_0007.img");
  expectWellFormed(family, 4096);
  const Subfile written = family.subfiles().back();
  // Twelve map records with the name twice give 1464 bytes; the mapset, pair and product records
  // add 55, 13 and 58, for 1590.
  EXPECT_EQ(written.data.size(), 12u * (2 * 50 + 22) + (50 + 5) + 13 + (50 + 8));
  EXPECT_EQ(family.raw.size(), 65536u);
  // The header must count two cylinders, and the partition size below is 2 * 128 = 256 sectors,
  // more than the 128 in the file.
  EXPECT_EQ(vuktest::u16(family.raw, 0x1c), 2);
  EXPECT_EQ(vuktest::u32(family.raw, 0x1ca), 256u);
}

TEST_F(SplitFamilies, FailedWriteEndsTheSplit) {
  VUK_SKIP_ON_WINDOWS("no file-size limit for a process on Windows");
  // The limit is below the size of the family file, so the write fails. The error shows only after
  // the header line, and the partial file must be gone afterwards.
  auto r = vuktest::runVukWithFileLimit({"-G", "-o", "out", "gmapsupp2.img"}, dir.path(), 20000);
  EXPECT_EQ(r.output, vuktest::banner() + "Split file gmapsupp2.img into mapsets.\n" + passes + "Writing: other\n" +
                          mpsAndHeader + "Write error, file out/FAM_4321.img.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(filesIn(dir.file("out")).empty());

  // A read that fails inside a family ends it the same way.
  Bytes cut = vuktest::readFile(dir.file("gmapsupp2.img"));
  // Keeps enough of the input to load it and finish the map passes, so that the read fails only in
  // the "other" pass.
  cut.resize(28200);
  vuktest::writeFile(dir.file("cut.img"), cut);
  r = run({"-G", "-o", "out", "cut.img"});
  EXPECT_EQ(r.output, vuktest::banner() + "Split file cut.img into mapsets.\n" + passes + "Writing: other\n" +
                          "Read error, file cut.img.\n");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

TEST_F(SplitFamilies, ShortHeaderPrefersSmallBlocks) {
  auto r = run({"-G", "-h", "-v", "-o", "out", "gmapsupp2.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The header takes 11 blocks of 1024 bytes and the whole file 33. Only this line is searched
  // for, as the other verbose lines do not matter here.
  EXPECT_NE(r.output.find("Size: block 1024, header 11264, file 33792\n"), std::string::npos) << r.output;
  expectWellFormed(outImage("FAM_4321.img"), 4096);
}

}  // namespace

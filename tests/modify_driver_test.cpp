// The -w driver: which files and edits -f selects, the outcome lines, and
// the exit code of a run whose edits fail.
#include <gtest/gtest.h>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::output;
using vuktest::Workspace;

TEST(ModifyDriver, FamilyFoundNowhereSkipsTheFileWithoutAnyEdit) {
  Workspace space;
  space.copy("gmapsupp2.img", "g.img");
  space.copy("fixstyle.typ", "s.typ");
  const Bytes image = space.read("g.img");
  const Bytes typ = space.read("s.typ");
  // -h alone would stamp a new date into g.img, so unchanged bytes show that the filter is asked
  // before the first edit. The mismatch lines do not depend on -v, which adds only the two input
  // lines here, and a skipped file is no failure, hence exit code 0.
  auto r = space.run({"-w", "-v", "-f", "9999", "-h", "-p", "3", "-y", "5", "g.img", "s.typ"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: g.img.\nInput file: s.typ.\n"
                             "Write, FID mismatch, map skiped g.img.\nWrite, FID mismatch, map skiped s.typ.\n"));
  EXPECT_EQ(space.read("g.img"), image);
  EXPECT_EQ(space.read("s.typ"), typ);
}

TEST(ModifyDriver, ContainerOnlyOptionsDoNothingForAStandaloneFile) {
  Workspace space;
  space.copy("fixstyle.typ", "s.typ");
  const Bytes typ = space.read("s.typ");
  // A bare TYP has no container header, no MPS and no map labels for these options to work on. The
  // line naming the data file comes from -v, not from an edit.
  auto r = space.run({"-w", "-v", "-h", "-c", "2.0", "-m", "SET", "-r", "MAP", "-z", "5", "-L", "s.typ"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: s.typ.\nWrite: data file s.typ.\n"));
  EXPECT_EQ(space.read("s.typ"), typ);
}

// A container whose TYP subfile is of family 555 while its map is of family
// 4321 (MPS) and 4322 (TRE product record).
Bytes mixedFamilies() {
  Bytes mps;
  // Product 1 goes with all three families, so the family alone decides which subfile a filter
  // hits, and a filter with product 2 hits none.
  vuktest::appendMapRecord(mps, 1, 4321, 7);
  vuktest::appendProductRecord(mps, 1, 4321);
  Bytes typ = vuktest::typFile(300, 555, 1, 1252);
  return vuktest::ImageBuilder()
      .add("MAKEGMAP", "MPS", mps)
      .add("00000007", "TRE", vuktest::treBytes(7, 4322))
      .add("STYLE", "TYP", typ)
      .build()
      .bytes;
}

TEST(ModifyDriver, FamilyOnlyInTheTypSubfileRunsOnlyTheTypCorrection) {
  Workspace space;
  space.put("c.img", mixedFamilies());
  const Bytes before = space.read("c.img");
  auto r = space.run({"-w", "-f", "555", "-p", "9", "-h", "-y", "556", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("TYP correction: file c.img, FID 556, PID 1, CP 1252\n"));
  Bytes expected = before;
  const Image container = Image::of(before);
  vuktest::putU16(expected, container.at("STYLE   TYP", 0x2f), 556);
  const Bytes after = space.read("c.img");
  expected[0x0f] = after[0x0f];
  EXPECT_EQ(vuktest::differences(after, expected), "");
  EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
}

TEST(ModifyDriver, EachPlaceOfTheIdsSelectsTheContainer) {
  struct Case {
    const char* name;
    const char* filter;
    bool selected;
  };
  // FID 4321 is in the MPS records, 4322 in the TRE product record, 555 in
  // the TYP; PID 1 everywhere.
  const Case cases[] = {{"MpsRecords", "4321,1", true}, {"TreProduct", "4322", true}, {"TreProductAndPid", "4322,1", true},
                        {"WrongPid", "4322,2", false}, {"Nowhere", "4323", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.put("c.img", mixedFamilies());
    // -h serves as the probe: it applies to any container and prints one line, so the output alone
    // tells whether the file was selected.
    auto r = space.run({"-w", "-f", c.filter, "-h", "c.img"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output(c.selected ? "Refresh header date, file c.img.\n" : "Write, FID mismatch, map skiped c.img.\n"));
  }
}

TEST(ModifyDriver, EditThatCannotOpenItsFileFailsTheRunAfterTheOtherFiles) {
  VUK_SKIP_ON_WINDOWS("Wine lets root write to a read-only file");
  Workspace space;
  space.copy("gmapsupp2.img", "r.img");
  space.copy("map1252.img", "w.img");
  space.readOnly("r.img");
  const Bytes locked = space.read("r.img");
  const Bytes open = space.read("w.img");
  auto r = space.runUnprivileged({"-w", "-h", "-c", "2.0", "r.img", "w.img"});
  if (!r.skipReason.empty()) GTEST_SKIP() << r.skipReason;
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.output, output("Open error, file r.img.\nRefresh header date, file w.img.\n"
                             "Header map version 2.00, Ms 0, file w.img.\n"));
  EXPECT_EQ(space.read("r.img"), locked);
  EXPECT_NE(space.read("w.img"), open);
  EXPECT_EQ(vuktest::byteSum(space.read("w.img")), vuktest::byteSum(open));
}

TEST(ModifyDriver, EditsThatChangeNothingDoNotFailOnAReadOnlyFile) {
  // Nothing to change: the header edit does not even open the file.
  Workspace space;
  space.copy("gmapsupp2.img", "r.img");
  space.readOnly("r.img");
  auto r = space.runUnprivileged({"-w", "-c", "1.0", "r.img"});
  if (!r.skipReason.empty()) GTEST_SKIP() << r.skipReason;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output(""));
}

TEST(ModifyDriver, EveryEditOfEveryFileRunsInOrder) {
  Workspace space;
  space.copy("gmapsupp2.img", "g.img");
  // The edits run in a fixed order, not that of the options: -m reports before -z although it is
  // given after it. -z 4321,1 repeats the ids already stored and is still reported.
  auto r = space.run({"-w", "-v", "-h", "-z", "4321,1", "-m", "SET", "-p", "30", "-e", "+1", "-l", "g.img"});
  EXPECT_EQ(r.exitCode, 0);
  // The priority lines show the old map numbers and the label lines the new ones, because -e runs
  // between them. TRE and MPS ids are printed in hexadecimal: 43210001 is 02935511. With +1 the
  // first map takes the number the second one had, yet each moves by one only.
  EXPECT_EQ(r.output, output("Input file: g.img.\nWrite: map file g.img.\n"
                             "Refresh header date, file g.img.\n"
                             "File g.img write mapset name [SET] into MPS subfile.\n"
                             "File g.img changed FID in subfile MPS.\n"
                             "File g.img write mapset name [SET] into header.\n"
                             "  Map 43210001 priority 30 N\n  Map 43210002 priority 30 N\n"
                             "  FAT 43210001 -> 43210002\n  TRE 02935511 -> 02935512\n"
                             "  FAT 43210002 -> 43210003\n  TRE 02935512 -> 02935513\n"
                             "  data MPS MAKEGMAP\n  MPS L 02935511 -> 02935512\n  MPS L 02935512 -> 02935513\n"
                             "  Map 43210002 labels modified.\n  Map 43210003 labels modified.\n"));
  auto info = space.run({"-i", "g.img"});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_NE(info.output.find(" 43210003 MPC"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Mapset:   \tSET\n"), std::string::npos) << info.output;
}

TEST(ModifyDriver, DamagedContainersAreEditedWhereTheyCanBe) {
  // Truncated inside the NET subfile: the edits reach what the file still holds.
  Workspace space;
  Bytes truncated = vuktest::readFile(vuktest::dataPath("map1252.img"));
  truncated.resize(9000);
  space.put("t.img", truncated);
  auto r = space.run({"-w", "-L", "-p", "3", "-e", "+1", "t.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Wrong FAT for subfile 43210001NET, file t.img.\nWrong FAT for subfile 43210001NOD, file t.img.\n"
                             "\nThere were warnings, result can be faulty.\n"));
  const Bytes after = space.read("t.img");
  EXPECT_EQ(after.size(), truncated.size());
  EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(truncated));
  EXPECT_EQ(vuktest::u32(Image::of(after).dataOf("43210002TRE"), 0x74), 43210002u);
  EXPECT_EQ(space.run({"-i", "t.img"}).exitCode, 0);

  // The label section lies partly in a block beyond the end of the file.
  Bytes image = vuktest::readFile(vuktest::dataPath("map1252.img"));
  vuktest::putU16(image, Image::of(image).entriesOf("43210001LBL").front() + 0x22, 0x7fff);
  space.put("b.img", image);
  r = space.run({"-w", "-L", "b.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Wrong FAT for subfile 43210001LBL, file b.img.\n  Map 43210001 unknown LBL structure.\n"
                             "\nThere were warnings, result can be faulty.\n"));
  EXPECT_EQ(space.read("b.img"), image);
}

}  // namespace

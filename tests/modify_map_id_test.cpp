// -w -e: new map IDs in the directory names, the TRE header (checked against
// maps that mkgmap compiled under both IDs), the product records, the MPS
// records and the references of TRF, MD2 and MDR subfiles; and the shift of
// the IDs of a stand-alone JCV file.
#include <gtest/gtest.h>

#include <cstring>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "img/product_key.h"
#include "modify/tre_map_id.h"
#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::output;
using vuktest::Workspace;

// Types that rename() looks up for a map; they have to match the subfiles in the mapid fixtures.
const char* const kSubfileTypes[] = {"RGN", "TRE", "LBL"};

// The expected file after a rename: every entry of the map's subfiles
// carries the new name.
void rename(Bytes& expected, const Image& before, const std::string& oldName, const std::string& newName) {
  for (const char* type : kSubfileTypes)
    for (size_t entry : before.entriesOf(oldName + type)) std::memcpy(&expected[entry + 1], newName.data(), 8);
}

TEST(ModifyMapId, TreFieldsComeOutAsMkgmapWritesThemForTheNewId) {
  struct Case {
    const char* from;
    const char* to;
    const char* id;
    std::string fromName, toName;
    const char* lines;
  };
  const Case cases[] = {
      {"mapid63240001.img", "mapid12345678.img", "12345678", "63240001", "12345678",
       "  FAT 63240001 -> 12345678\n  TRE 03C4F741 -> 00BC614E\n"},
      {"mapid12345678.img", "mapid63240001.img", "63240001", "12345678", "63240001",
       "  FAT 12345678 -> 63240001\n  TRE 00BC614E -> 03C4F741\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    Workspace space;
    space.copy(c.from, "m.img");
    const Bytes before = space.read("m.img");
    auto r = space.run({"-w", "-v", "-e", c.id, "m.img"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output(std::string("Input file: m.img.\nWrite: map file m.img.\n") + c.lines));

    const Bytes after = space.read("m.img");
    const Image original = Image::of(before);
    const Image other = Image::of(vuktest::readFile(vuktest::dataPath(c.to)));
    Bytes expected = before;
    rename(expected, original, c.fromName, c.toName);
    for (uint32_t offset = 0x74; offset < 0xaa; ++offset)
      expected[original.at(c.fromName + "TRE", offset)] = other.bytes[other.at(c.toName + "TRE", offset)];
    expected[0x0f] = after[0x0f];
    EXPECT_EQ(vuktest::differences(after, expected), "");
    EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
  }
}

TEST(ModifyMapId, SetModeCountsOnAcrossMapsAndFiles) {
  Workspace space;
  space.copy("gmapsupp2.img", "g.img");
  space.copy("map1252b.img", "b.img");
  const Bytes beforeG = space.read("g.img");
  const Bytes beforeB = space.read("b.img");
  auto r = space.run({"-w", "-v", "-e", "100", "g.img", "b.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: g.img.\nInput file: b.img.\nWrite: map file g.img.\n"
                             "  FAT 43210001 -> 00000100\n  TRE 02935511 -> 00000064\n"
                             "  FAT 43210002 -> 00000101\n  TRE 02935512 -> 00000065\n"
                             "  data MPS MAKEGMAP\n  MPS L 02935511 -> 00000064\n  MPS L 02935512 -> 00000065\n"
                             "Write: map file b.img.\n  FAT 43210002 -> 00000102\n  TRE 02935512 -> 00000066\n"));

  const Bytes afterG = space.read("g.img");
  const Image g = Image::of(afterG);
  for (uint32_t id : {100u, 101u}) {
    SCOPED_TRACE(id);
    char name[9];
    std::snprintf(name, sizeof name, "%08u", id);
    const std::string tre = std::string(name) + "TRE";
    const Bytes header = g.dataOf(tre);
    EXPECT_EQ(vuktest::u32(header, 0x74), id);
    const uint32_t key = vuk::productKey(id);
    EXPECT_EQ(vuktest::u32(header, 0xa6), key);
    EXPECT_EQ(vuk::decodeKeyedWord(vuktest::u32(header, 0x9a), key) >> 16, id & 0xffff);
    EXPECT_EQ(vuk::decodeKeyedWord(vuktest::u32(header, 0x9e), key) & 0xffff, id >> 16);
    EXPECT_EQ(vuk::decodeKeyedWord(vuktest::u32(header, 0xa2), key), 0u);
    for (const char* type : {"RGN", "LBL", "NET", "NOD"}) EXPECT_NO_THROW(g.entriesOf(std::string(name) + type));
  }
  // Both copies of the map number in each 'L' record.
  const Bytes mps = g.dataOf("MAKEGMAPMPS");
  size_t at = 0;
  for (uint32_t id : {100u, 101u}) {
    ASSERT_EQ(mps[at], 'L');
    const size_t length = 3 + vuktest::u16(mps, at + 1);
    EXPECT_EQ(vuktest::u32(mps, at + 7), id);
    EXPECT_EQ(vuktest::u32(mps, at + length - 8), id);
    at += length;
  }
  EXPECT_EQ(vuktest::byteSum(afterG), vuktest::byteSum(beforeG));
  EXPECT_EQ(vuktest::byteSum(space.read("b.img")), vuktest::byteSum(beforeB));
  EXPECT_EQ(Image::of(space.read("b.img")).dataOf("00000102TRE").at(0x74), 102);
}

// 99999998 + 5 gives 100000003, which needs nine digits where a name has room for eight; 1 - 1
// gives 0. In both cases the run ends with exit code 0 and a warning, and the file stays as it
// was.
TEST(ModifyMapId, NewIdsOutsideTheRangeAreRefused) {
  struct Case {
    const char* name;
    uint32_t oldId;
    const char* option;
    const char* warning;
  };
  const Case cases[] = {
      {"AboveTheLast", 99999998, "+5",
       "\n== Warning: wrong new map ID number.\n== Current map ID 99999998 (5F5E0FE), new map ID 100000003, (5F5E103),\n"
       "== no changes made.\n\n"},
      {"Zero", 1, "-1",
       "\n== Warning: wrong new map ID number.\n== Current map ID 1 (1), new map ID 0, (0),\n== no changes made.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[9];
    std::snprintf(name, sizeof name, "%08u", c.oldId);
    Workspace space;
    // One TRE is enough for a map here. Its directory name and the ID in its header are made from
    // the same number.
    space.put("m.img", vuktest::ImageBuilder().add(name, "TRE", vuktest::treBytes(c.oldId)).build().bytes);
    const Bytes before = space.read("m.img");
    auto r = space.run({"-w", "-e", c.option, "m.img"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output(std::string(c.warning) + "\nThere were warnings, result can be faulty.\n"));
    EXPECT_EQ(space.read("m.img"), before);
  }
}

TEST(ModifyMapId, NameFormFollowsTheOldNameAndShortHeadersKeepTheirBytes) {
  struct Case {
    const char* name;
    const char* oldName;
    uint32_t oldId;
    uint16_t headerLength;
    const char* newName;
    std::string lines;
    bool treChanges;
  };
  const Case cases[] = {
      {"HexadecimalName", "I0000007", 7, 188, "I000012C", "  FAT I0000007 -> I000012C\n  TRE 00000007 -> 0000012C\n", true},
      {"DecimalName", "00000007", 7, 188, "00000300", "  FAT 00000007 -> 00000300\n  TRE 00000007 -> 0000012C\n", true},
      {"HeaderOf116Bytes", "00000077", 77, 116, "00000300", "  FAT 00000077 -> 00000300\n", false},
      {"HeaderOf118Bytes", "00000077", 77, 118, "00000300", "  FAT 00000077 -> 00000300\n  TRE 0000004D -> 0000012C\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes tre = vuktest::treBytes(c.oldId);
    vuktest::putU16(tre, 0, c.headerLength);
    Workspace space;
    space.put("m.img",
              vuktest::ImageBuilder().add(c.oldName, "TRE", tre).addPattern(c.oldName, "RGN", 700).build().bytes);
    const Bytes before = space.read("m.img");
    auto r = space.run({"-w", "-v", "-e", "300", "m.img"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, output("Input file: m.img.\nWrite: map file m.img.\n" + c.lines));
    const Bytes after = space.read("m.img");
    const Image original = Image::of(before);
    Bytes expected = before;
    for (const char* type : {"TRE", "RGN"})
      for (size_t entry : original.entriesOf(std::string(c.oldName) + type)) std::memcpy(&expected[entry + 1], c.newName, 8);
    if (c.treChanges) {
      vuktest::putU32(expected, original.at(std::string(c.oldName) + "TRE", 0x74), 300);
      for (uint32_t offset = 0x9a; offset < 0xaa; ++offset) expected[original.at(std::string(c.oldName) + "TRE", offset)] = 0;
      Bytes words(16, 0);
      std::memcpy(words.data(), &after[Image::of(after).at(std::string(c.newName) + "TRE", 0x9a)], 16);
      const uint32_t key = vuk::productKey(300);
      EXPECT_EQ(vuktest::u32(words, 12), key);
      EXPECT_EQ(vuktest::u32(words, 0), vuk::encodeKeyedWord(300u << 16, key));
      EXPECT_EQ(vuktest::u32(words, 4), vuk::encodeKeyedWord(0, key));
      EXPECT_EQ(vuktest::u32(words, 8), vuk::encodeKeyedWord(0, key));
      for (uint32_t offset = 0; offset < 16; ++offset) expected[original.at(std::string(c.oldName) + "TRE", 0x9a + offset)] = words[offset];
    }
    expected[0x0f] = after[0x0f];
    EXPECT_EQ(vuktest::differences(after, expected), "");
    EXPECT_EQ(vuktest::byteSum(after), vuktest::byteSum(before));
  }
}

TEST(ModifyMapId, ProductRecordsAreScrambledWithTheNewKey) {
  // The crafted TRE stores its product record with key 0; afterwards it is
  // stored with the key of the new ID.
  Workspace space;
  space.put("m.img", vuktest::ImageBuilder().add("00000009", "TRE", vuktest::treBytes(9, 4321)).build().bytes);
  const Bytes before = space.read("m.img");
  auto r = space.run({"-w", "-e", "20", "m.img"});
  EXPECT_EQ(r.exitCode, 0);
  const Bytes tre = Image::of(space.read("m.img")).dataOf("00000020TRE");
  const uint32_t key = vuk::productKey(20);
  EXPECT_EQ(vuktest::u32(tre, 0xa6), key);
  EXPECT_EQ(vuk::decodeKeyedWord(vuktest::u32(tre, 192), key), 0x000110e1u);  // FID 4321, PID 1, region 0
  EXPECT_EQ(vuk::decodeKeyedWord(vuktest::u32(tre, 196), key), 0u);
  EXPECT_EQ(vuktest::byteSum(space.read("m.img")), vuktest::byteSum(before));
  // Our reader takes the records back with the new key.
  auto info = space.run({"-i", "m.img"});
  EXPECT_NE(info.output.find("4321"), std::string::npos) << info.output;
}

// Head of a subfile that lists map IDs in a section: offset, size and record
// size at the given header fields.
Bytes listing(uint32_t headLength, uint32_t offsetField, uint32_t sizeField, uint32_t recordSizeField, uint16_t recordSize,
              const std::vector<uint32_t>& ids) {
  Bytes b(headLength, 0);
  // The section starts right behind the head, so the length of the head is also the offset of the
  // section.
  vuktest::putU32(b, offsetField, headLength);
  vuktest::putU32(b, sizeField, static_cast<uint32_t>(ids.size() * recordSize));
  vuktest::putU16(b, recordSizeField, recordSize);
  for (uint32_t id : ids) {
    // The filler makes the bytes in front of the ID recognizable. The ID takes the last four bytes
    // of a record, so a record needs at least 4 bytes.
    Bytes record(recordSize, 0xee);
    vuktest::putU32(record, recordSize - 4, id);
    b.insert(b.end(), record.begin(), record.end());
  }
  return b;
}

// Records of 6 bytes: two of filler, then the ID. Besides the section fields the head carries its
// length and the signature text.
Bytes trfListing(const std::vector<uint32_t>& ids) {
  Bytes b = listing(80, 0x3b, 0x41, 0x3f, 6, ids);
  vuktest::putU16(b, 0, 80);
  vuktest::putText(b, 2, "GARMIN TRF");
  return b;
}
// There is no signature text here; the head starts with its length of 236 as a 32-bit number.
Bytes md2Listing(const std::vector<uint32_t>& ids) {
  Bytes b = listing(236, 0x0b, 0x0f, 0x13, 8, ids);
  vuktest::putU32(b, 0, 236);
  return b;
}
// With the default size a record is nothing but the ID. Size 8 produces the layout that the
// program reports as unknown.
Bytes mdrListing(const std::vector<uint32_t>& ids, uint16_t recordSize = 4) { return listing(64, 0x1d, 0x21, 0x25, recordSize, ids); }

// Map IDs of the records of a listing subfile.
std::vector<uint32_t> listedIds(const Bytes& subfile, uint32_t offsetField, uint32_t sizeField, uint32_t recordSizeField) {
  std::vector<uint32_t> ids;
  const uint32_t offset = vuktest::u32(subfile, offsetField);
  const uint32_t size = vuktest::u32(subfile, sizeField);
  const uint32_t recordSize = vuktest::u16(subfile, recordSizeField);
  for (uint32_t at = offset; at + recordSize <= offset + size; at += recordSize) ids.push_back(vuktest::u32(subfile, at + recordSize - 4));
  return ids;
}

TEST(ModifyMapId, ReferencesInTrfMd2AndMdrSubfilesFollow) {
  Bytes mps;
  vuktest::appendMapRecord(mps, 1, 4321, 1001);
  vuktest::appendMapRecord(mps, 1, 4321, 1002);
  vuktest::appendProductRecord(mps, 1, 4321);
  Workspace space;
  space.put("c.img", vuktest::ImageBuilder()
                         .add("MAKEGMAP", "MPS", mps)
                         .add("00001001", "TRE", vuktest::treBytes(1001))
                         .add("00001002", "TRE", vuktest::treBytes(1002))
                         .add("00004321", "TRF", trfListing({1001, 7, 1002}))
                         .add("00004321", "MD2", md2Listing({1002, 1001}))
                         .add("00004321", "MDR", mdrListing({1001, 1002, 9}))
                         .add("I00010E1", "MDR", mdrListing({1001}))
                         .add("OTHER", "MDR", mdrListing({1002}, 8))
                         .build()
                         .bytes);
  const Bytes before = space.read("c.img");
  auto r = space.run({"-w", "-v", "-e", "+10", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: c.img.\nWrite: map file c.img.\n"
                             "  FAT 00001001 -> 00001011\n  TRE 000003E9 -> 000003F3\n"
                             "  FAT 00001002 -> 00001012\n  TRE 000003EA -> 000003F4\n"
                             "  subfile 00004321TRF\n  TRF 000003E9 -> 000003F3\n  TRF 000003EA -> 000003F4\n"
                             "  subfile 00004321MD2\n  MD2 000003EA -> 000003F4\n  MD2 000003E9 -> 000003F3\n"
                             "  subfile 00004321MDR\n  MDR 000003E9 -> 000003F3\n  MDR 000003EA -> 000003F4\n"
                             "  subfile I00010E1MDR\n  MDR 000003E9 -> 000003F3\n"
                             "\n== Warning: unknown structure of MDR subfile.\n== Subfile OTHER   MDR.\n"
                             "  data MPS MAKEGMAP\n  MPS L 000003E9 -> 000003F3\n  MPS L 000003EA -> 000003F4\n"
                             "\nThere were warnings, result can be faulty.\n"));
  const Image after = Image::of(space.read("c.img"));
  EXPECT_EQ(listedIds(after.dataOf("00004321TRF"), 0x3b, 0x41, 0x3f), (std::vector<uint32_t>{1011, 7, 1012}));
  EXPECT_EQ(listedIds(after.dataOf("00004321MD2"), 0x0b, 0x0f, 0x13), (std::vector<uint32_t>{1012, 1011}));
  EXPECT_EQ(listedIds(after.dataOf("00004321MDR"), 0x1d, 0x21, 0x25), (std::vector<uint32_t>{1011, 1012, 9}));
  EXPECT_EQ(listedIds(after.dataOf("I00010E1MDR"), 0x1d, 0x21, 0x25), (std::vector<uint32_t>{1011}));
  EXPECT_EQ(after.dataOf("OTHER   MDR"), Image::of(before).dataOf("OTHER   MDR"));
  EXPECT_EQ(vuktest::byteSum(after.bytes), vuktest::byteSum(before));
}

TEST(ModifyMapId, RepeatedOldIdsAreReportedAndRecordsFoundByIdAloneStay) {
  // Two maps of family 4321 (TRE product records) with map ID 5; an MDR of
  // family 0 (its name is no number) lists 5 and 6.
  Workspace space;
  space.put("c.img", vuktest::ImageBuilder()
                         .add("00000005", "TRE", vuktest::treBytes(5, 4321))
                         .add("00000006", "TRE", vuktest::treBytes(5, 4321))
                         .add("INDEX", "MDR", mdrListing({5, 6}))
                         .build()
                         .bytes);
  auto r = space.run({"-w", "-e", "50", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("\n== Warning: repeated map ID number.\n== Map ID 5 (5)\n"
                             "\n== Warning: repeated map ID number.\n== Map ID 5 (5)\n"
                             "\nThere were warnings, result can be faulty.\n"));
  const Image after = Image::of(space.read("c.img"));
  EXPECT_EQ(listedIds(after.dataOf("INDEX   MDR"), 0x1d, 0x21, 0x25), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(vuktest::u32(after.dataOf("00000050TRE"), 0x74), 50u);
  EXPECT_EQ(vuktest::u32(after.dataOf("00000051TRE"), 0x74), 51u);
}

TEST(ModifyMapId, MmrThatNamesAChangedMapGetsAWarning) {
  Bytes mmr(160, 0);
  vuktest::putU16(mmr, 0, 150);
  vuktest::putText(mmr, 2, "GARMIN MMR");
  vuktest::putU32(mmr, 0x80, 0x90);
  vuktest::putU32(mmr, 0x84, 4);
  vuktest::putU16(mmr, 0x88, 4);
  vuktest::putU32(mmr, 0x90, 12);
  Workspace space;
  space.put("c.img",
            vuktest::ImageBuilder().add("00000012", "TRE", vuktest::treBytes(12)).add("ROUTES", "MMR", mmr).build().bytes);
  const Bytes before = space.read("c.img");
  auto r = space.run({"-w", "-e", "13", "c.img"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("\n== Warning: changing MID in MMR subfile is unsupported, file c.img.\n== no changes made.\n\n"
                             "\nThere were warnings, result can be faulty.\n"));
  EXPECT_EQ(Image::of(space.read("c.img")).dataOf("ROUTES  MMR"), mmr);
  EXPECT_EQ(vuktest::byteSum(space.read("c.img")), vuktest::byteSum(before));
}

// A stand-alone JCV file: three records of 8 bytes at 120.
Bytes jcvFile(int32_t sectionOffset = 120) {
  Bytes b(120, 0);
  // The stated head length of 108 is shorter than the 120 bytes in front of the records; the
  // section is found by its offset field.
  vuktest::putU16(b, 0, 108);
  vuktest::putText(b, 2, "GARMIN JCV");
  vuktest::putU32(b, 0x21, static_cast<uint32_t>(sectionOffset));
  vuktest::putU16(b, 0x25, 8);
  // Three records of 8 bytes.
  vuktest::putU32(b, 0x27, 24);
  for (uint32_t id : {100u, 200u, 5u}) {
    Bytes record(8, 0x77);
    // The ID stands at the start of a record here, not at its end as in listing().
    vuktest::putU32(record, 0, id);
    b.insert(b.end(), record.begin(), record.end());
  }
  return b;
}

TEST(ModifyMapId, StandaloneJcvShiftsItsIds) {
  Workspace space;
  space.put("j.jcv", jcvFile());
  auto r = space.run({"-w", "-v", "-e", "+10", "j.jcv"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, output("Input file: j.jcv.\nWrite: data file j.jcv.\n"
                             "  JCV 00000064 -> 0000006E\n  JCV 000000C8 -> 000000D2\n  JCV 00000005 -> 0000000F\n"));
  Bytes expected = jcvFile();
  vuktest::putU32(expected, 120, 110);
  vuktest::putU32(expected, 128, 210);
  vuktest::putU32(expected, 136, 15);
  EXPECT_EQ(space.read("j.jcv"), expected);

  r = space.run({"-w", "-e", "-15", "j.jcv"});
  EXPECT_EQ(vuktest::u32(space.read("j.jcv"), 136), 0u);
  EXPECT_EQ(vuktest::u32(space.read("j.jcv"), 120), 95u);
}

// Five files are refused with a warning and exit code 0; the JCV file without a section is an
// error with exit code 4 and no closing line about warnings. In all cases the bytes on disk stay
// the same.
TEST(ModifyMapId, StandaloneFilesThatCannotChange) {
  struct Case {
    const char* name;
    const char* file;
    Bytes bytes;
    const char* option;
    std::string text;
    int exitCode;
  };
  Bytes trf(100, 0);
  vuktest::putText(trf, 2, "GARMIN TRF");
  Bytes md2(100, 0);
  // An MD2 has no signature text, so the 236 at its start is what marks it.
  vuktest::putU32(md2, 0, 236);
  Bytes mdr(100, 0);
  vuktest::putText(mdr, 2, "GARMIN MDR");
  Bytes mmr(100, 0);
  vuktest::putText(mmr, 2, "GARMIN MMR");
  const std::string warnings = "\nThere were warnings, result can be faulty.\n";
  // The MDR is stored as t.img and still reported as MDR, so the content decides and not the
  // extension. A JCV file can only be shifted, which is why the plain 7 is refused where +10 works
  // above.
  const Case cases[] = {
      {"Trf", "t.trf", trf, "+1",
       "\n== Warning: Changing MID in separate TRF subfile is unsupported, file t.trf.\n== no changes made.\n\n" + warnings, 0},
      {"Md2", "t.md2", md2, "+1",
       "\n== Warning: changing MID in MD2 subfile is unsupported, file t.md2.\n== no changes made.\n\n" + warnings, 0},
      {"Mdr", "t.img", mdr, "+1",
       "\n== Warning: changing MID in MDR subfile is unsupported, file t.img.\n== no changes made.\n\n" + warnings, 0},
      {"Mmr", "t.mmr", mmr, "+1",
       "\n== Warning: changing MID in MMR subfile is unsupported, file t.mmr.\n== no changes made.\n\n" + warnings, 0},
      {"JcvSetMode", "j.jcv", jcvFile(), "7",
       "\n== Warning: Changing MID in JCV file is unsupported, file j.jcv.\n== no changes made.\n\n" + warnings, 0},
      {"JcvWithoutSection", "j.jcv", jcvFile(0), "+1", "Error changing MID in JCV, file j.jcv.\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.put(c.file, c.bytes);
    auto r = space.run({"-w", "-e", c.option, c.file});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.output, output(c.text));
    // Compared with the bytes the case was built from, not with a copy read back before the run.
    EXPECT_EQ(space.read(c.file), c.bytes);
  }
}

}  // namespace

// The subfile header readers: TRE, LBL and DEM headers (also as parts of a
// GMP) and the auxiliary subfiles. Crafted headers are loaded as stand-alone
// files, which the reader treats as one-subfile containers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "img/load.h"
#include "img/reader.h"
#include "io/messages.h"
#include "image_builder.h"
#include "little_endian.h"
#include "test_support.h"

namespace {

using vuktest::banner;
using vuktest::captureOutput;
using vuktest::runVuk;

// The text a run ends with when it gets a file name but no command. Tests append it after the
// banner and the messages; it is missing from the expected output when a container fails to load.
const std::string nothingToDo = "Nothing to do, use command -j, -s, -S, -g, -G, -w.\n";

// Bytes of a crafted subfile, with little-endian setters.
struct Bytes {
  std::vector<uint8_t> b;
  explicit Bytes(size_t size) : b(size, 0) {}
  Bytes& u8(size_t at, uint8_t v) {
    b.at(at) = v;
    return *this;
  }
  Bytes& u16(size_t at, uint16_t v) {
    vuktest::putU16(b, at, v);
    return *this;
  }
  Bytes& u32(size_t at, uint32_t v) {
    vuktest::putU32(b, at, v);
    return *this;
  }
  Bytes& text(size_t at, const std::string& t) {
    vuktest::putText(b, at, t);
    return *this;
  }
  Bytes& bytes(size_t at, const std::vector<uint8_t>& v) {
    for (size_t i = 0; i < v.size(); ++i) b.at(at + i) = v[i];
    return *this;
  }
};

// A common subfile header: length and "GARMIN XXX".
Bytes subfileHeader(const std::string& type, size_t size, uint16_t headerLength) {
  // The header length is just the value stated at offset 0 and need not agree with the size, so
  // tests can vary the two independently.
  Bytes s(size);
  s.u16(0, headerLength).text(2, "GARMIN " + type);
  return s;
}

// A TRE with every section behind the header: the level table of two
// records (an inherited 17-bit level, then an 18-bit one) at the header end,
// the other sections behind it.
Bytes treFile(size_t size, uint16_t headerLength) {
  // The size must be at least headerLength + 8, because the two level records are written directly
  // behind the header.
  Bytes t = subfileHeader("TRE", size, headerLength);
  t.u32(0x21, headerLength).u32(0x25, 8);  // level table
  // In 0x81 the bit 0x80 marks the level as inherited and the low bits give level 1. The second
  // record is level 0 without that bit, so its 18 bits are the first with detail.
  t.bytes(headerLength, {0x81, 17, 1, 0, 0x00, 18, 4, 0});
  // These section offsets all point at the end of the file, which leaves the level table as the
  // first section unless a test moves one of them.
  for (uint32_t field : {0x29u, 0x31u, 0x4au, 0x58u, 0x66u}) t.u32(field, static_cast<uint32_t>(size));
  // The map id takes the bytes 0x74 to 0x77, so a header must be 120 bytes long to contain it.
  if (headerLength >= 120) t.u32(0x74, 12345678);
  return t;
}

// Writes the bytes as a stand-alone file and loads it.
vuktest::LoadedImage load(const vuktest::TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  vuktest::LoadedImage loaded(dir.file(name), bytes);
  EXPECT_TRUE(loaded.loaded) << name;
  EXPECT_TRUE(loaded.file.solo) << name;
  return loaded;
}

// --- TRE ---------------------------------------------------------------------

TEST(TreHeader, KeepsMapIdLevelsAndTextLimit) {
  vuktest::TempDir dir;
  Bytes t = treFile(400, 188);
  // Moves two sections forward to 300 and 260. Both are still behind the level table at 188, so
  // they must not change the expected text limit.
  t.u32(0x58, 300).u32(0x66, 260);  // the smallest section offset ends the free text
  auto loaded = load(dir, "12345678.TRE", t.b);
  EXPECT_EQ(loaded.output, "");
  ASSERT_TRUE(loaded.solo().tre());
  const vuk::TreInfo& tre = *loaded.solo().tre();
  EXPECT_EQ(tre.mapId, 12345678u);
  EXPECT_EQ(tre.headerOffset, 0u);
  // The 400 bytes are below the cap of 1024, so the whole file is held, not just the 188 bytes the
  // header states.
  EXPECT_EQ(tre.header.size(), 400u);
  EXPECT_EQ(tre.header, t.b);
  EXPECT_EQ(tre.levelTableOffset, 188u);
  EXPECT_EQ(tre.levelTable, (std::vector<uint8_t>{0x81, 17, 1, 0, 0x00, 18, 4, 0}));
  // The first record has the bit 0x80 set and is passed over, so the value comes from the second
  // record and not from the 17 bits of the first.
  EXPECT_EQ(tre.firstDetailBits, 18);
  EXPECT_EQ(tre.textLimit, 188u);  // the level table comes first
  EXPECT_FALSE(tre.product.present());
  EXPECT_FALSE(loaded.solo().lbl());
  EXPECT_FALSE(loaded.solo().dem());
}

// The text limit is the smaller of two numbers: the lowest section offset and the count of bytes
// held. One file is crafted for each outcome.
TEST(TreHeader, TextLimitIsTheFirstSectionOrTheBytesHeld) {
  vuktest::TempDir dir;
  // Level table behind the other sections: the point overview at 0x66 is first.
  Bytes early = treFile(600, 188);
  // The offsets are now 500 for the level table, 230 at 0x66 and 600 for the others, so the
  // minimum is 230.
  early.u32(0x21, 500).bytes(500, {0, 20, 1, 0}).u32(0x25, 4).u32(0x66, 230);
  EXPECT_EQ(load(dir, "early.tre()", early.b).solo().tre()->textLimit, 230u);
  // A TRE holds at most 1024 header bytes, and the text cannot pass them.
  Bytes large = treFile(1500, 188);
  // Every section lies at 1400 or 1450, behind the 1024 bytes held, so the cap decides and not the
  // section offsets.
  large.u32(0x21, 1400).bytes(1400, {0, 20, 1, 0}).u32(0x25, 4);
  for (uint32_t field : {0x29u, 0x31u, 0x4au, 0x58u, 0x66u}) large.u32(field, 1450);
  auto loaded = load(dir, "large.tre()", large.b);
  EXPECT_EQ(loaded.solo().tre()->header.size(), 1024u);
  EXPECT_EQ(loaded.solo().tre()->textLimit, 1024u);
}

// Walks both sides of each limit. A subfile under 120 bytes, a stated header below 116 or a level
// table over 128 bytes gives no TRE information, and no message either.
TEST(TreHeader, ShortHeadersAndBadLevelTables) {
  struct Case {
    const char* what;
    size_t size;
    uint16_t headerLength;
    uint32_t tableOffset, tableSize;  // at 0x21 and 0x25
    bool kept;
    uint32_t mapId;
  };
  // The table must end within the subfile: 120 + 80 = 200 fits into 200 bytes, 120 + 84 = 204 does
  // not. For the offset near 4 GB, 0xfffffffc + 8 is 4 in 32-bit arithmetic, so a wrapped sum
  // would look valid.
  const Case cases[] = {
      {"subfile of 119 bytes", 119, 188, 120, 0, false, 0},
      {"header length 115", 300, 115, 120, 4, false, 0},
      {"header length 116", 300, 116, 120, 4, true, 0},
      {"header length 119", 300, 119, 120, 4, true, 0},
      {"header length 120", 300, 120, 120, 4, true, 0x01020304},
      {"level table of 128 bytes", 300, 188, 120, 128, true, 0x01020304},
      {"level table of 129 bytes", 300, 188, 120, 129, false, 0},
      {"level table past the end", 200, 188, 120, 84, false, 0},
      {"level table up to the end", 200, 188, 120, 80, true, 0x01020304},
      {"level table offset near 4 GB", 300, 188, 0xfffffffc, 8, false, 0},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes t(c.size);
    t.u16(0, c.headerLength).text(2, "GARMIN TRE").u32(0x21, c.tableOffset).u32(0x25, c.tableSize);
    // The field ends at 0x78 = 120, so the file of 119 bytes must skip it or the setter throws.
    if (c.size >= 0x78) t.u32(0x74, 0x01020304);
    // One level record without the bit 0x80 and with 22 bits, so the first record already counts
    // as the one with detail.
    if (c.size > 120) t.u8(120, 0x02).u8(121, 22);
    auto loaded = load(dir, "map.tre()", t.b);
    EXPECT_EQ(loaded.output, "");
    ASSERT_EQ(static_cast<bool>(loaded.solo().tre()), c.kept);
    if (c.kept) {
      // With header lengths 116 and 119 the id bytes are present in the file, but the stated
      // header does not cover them, so the id stays 0.
      EXPECT_EQ(loaded.solo().tre()->mapId, c.mapId);
      EXPECT_EQ(loaded.solo().tre()->levelTable.size(), c.tableSize);
      EXPECT_EQ(loaded.solo().tre()->firstDetailBits, 22);
    }
  }
}

// Product records stored with the key 0x9A7B3C5D (bytes 5D 3C 7B 9A): the
// plain records E1 10 01 00 (FID 4321, PID 1) and 15 F0 A5 0F, each byte
// plus its key byte nibble by nibble: E1+5D = 3E, 10+3C = 4C, 01+7B = 7C,
// 00+9A = 9A; 15+5D = 62 (low nibble 5+D wraps to 2 without a carry),
// F0+3C = 2C, A5+7B = 10, 0F+9A = 99.
const std::vector<uint8_t> storedRecords = {0x3E, 0x4C, 0x7C, 0x9A, 0x62, 0x2C, 0x10, 0x99};
// Read as little-endian numbers, E1 10 is 0x10E1 = 4321 and 01 00 is 1, the family and product
// that the tests expect from the first record.
const std::vector<uint8_t> plainRecords = {0xE1, 0x10, 0x01, 0x00, 0x15, 0xF0, 0xA5, 0x0F};

// The key is at 0xa6, the section offset at 0xae, its size at 0xb2 and the record size at 0xb6.
// The last field ends at 0xb8 = 184, so a header of 183 bytes does not contain the whole group.
Bytes treWithProduct(uint32_t offset, uint32_t size, uint16_t recordSize, size_t fileSize = 400) {
  Bytes t = treFile(fileSize, 188);
  t.u32(0xa6, 0x9A7B3C5D).u32(0xae, offset).u32(0xb2, size).u16(0xb6, recordSize);
  return t;
}

TEST(TreHeader, ProductRecordsAreUnscrambled) {
  vuktest::TempDir dir;
  // 10 bytes of records of 4: two whole records, the last 2 bytes ignored.
  Bytes t = treWithProduct(300, 10, 4);
  // The two trailing bytes fill the section up to its stated 10 bytes. They must not appear in the
  // records, since 10 / 4 gives 2 whole records, or 8 bytes.
  t.bytes(300, storedRecords).bytes(308, {0xEE, 0xEE});
  auto loaded = load(dir, "prod.tre()", t.b);
  ASSERT_TRUE(loaded.solo().tre());
  const vuk::ProductSection& product = loaded.solo().tre()->product;
  ASSERT_TRUE(product.present());
  EXPECT_EQ(product.recordCount, 2u);
  EXPECT_EQ(product.recordSize, 4u);
  EXPECT_EQ(product.offset, 300u);
  // The size stays as stated, 10, although just 8 bytes of records are kept; code that walks the
  // records has to use the count and the record size.
  EXPECT_EQ(product.size, 10u);
  EXPECT_EQ(product.key, 0x9A7B3C5Du);
  EXPECT_EQ(product.records, plainRecords);
  // The first record names the stand-alone file's family and product.
  EXPECT_EQ(loaded.file.soloFamilyId, 4321u);
  EXPECT_EQ(loaded.file.soloProductId, 1u);
}

// Each case spoils one condition and leaves the others valid. The TRE information itself must
// survive, without a message and without product records.
TEST(TreHeader, UnusableProductSectionsKeepNothing) {
  struct Case {
    const char* what;
    uint32_t offset, size;
    uint16_t recordSize;
    uint16_t headerLength;
  };
  // Size 4 is refused although one record of 4 would fit. A record size of 9 in 8 bytes gives no
  // whole record, 396 + 8 = 404 passes the 400 bytes of the file, and 0xfffffffc + 8 would wrap to
  // 4.
  const Case cases[] = {
      {"offset 0", 0, 8, 4, 188},
      {"size 0", 300, 0, 4, 188},
      {"record size 0", 300, 8, 0, 188},
      {"size 4", 300, 4, 4, 188},
      {"no whole record", 300, 8, 9, 188},
      {"past the end", 396, 8, 4, 188},
      {"offset near 4 GB", 0xfffffffc, 8, 4, 188},
      {"header of 183 bytes", 300, 8, 4, 183},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes t = treWithProduct(c.offset, c.size, c.recordSize);
    // Lowering the header length does not disturb the level table, which is found by its own
    // offset at 0x21. Good records are still placed at 300, so nothing but the tested field can be
    // the reason for the refusal.
    t.u16(0, c.headerLength).bytes(300, storedRecords);
    auto loaded = load(dir, "prod.tre()", t.b);
    EXPECT_EQ(loaded.output, "");
    ASSERT_TRUE(loaded.solo().tre());
    EXPECT_FALSE(loaded.solo().tre()->product.present());
    EXPECT_TRUE(loaded.solo().tre()->product.records.empty());
  }
}

// --- GMP ---------------------------------------------------------------------

// A GMP with a TRE part at 63, an RGN part at 300, an LBL part at 400 and a
// DEM part at 700; routing data present (NOD part at 650).
Bytes gmpFile() {
  Bytes g = subfileHeader("GMP", 900, 53);
  // Part offsets in the GMP header: TRE at 0x19, RGN at 0x1d, LBL at 0x21, NET at 0x25, NOD at
  // 0x29 and DEM at 0x2d. An offset of 0 means the part is absent, as for NET here.
  g.u32(0x19, 63).u32(0x1d, 300).u32(0x21, 400).u32(0x25, 0).u32(0x29, 650).u32(0x2d, 700);
  // TRE part: offsets count from the start of the GMP.
  g.u16(63, 188).text(65, "GARMIN TRE").u32(63 + 0x74, 43210001);
  // The TRE header of 188 bytes starts at 63 and ends at 251, so the level table follows it
  // directly. Its offset is written as 251 and not as 188 within the part.
  g.u32(63 + 0x21, 251).u32(63 + 0x25, 4).bytes(251, {0x00, 24, 1, 0});
  // LBL part of 196 bytes, sort text behind it.
  g.u16(400, 196).text(402, "GARMIN LBL").u16(400 + 0xaa, 1250).u32(400 + 0xb0, 600).u32(400 + 0xb4, 4);
  g.text(600, "Sort");
  // DEM part of 41 bytes, one level record of 48 bytes at 760.
  g.u16(700, 41).text(702, "GARMIN DEM").u16(700 + 0x19, 1).u16(700 + 0x1f, 48).u32(700 + 0x21, 760);
  g.u8(760, 0x77);
  return g;
}

TEST(GmpHeader, PartsAreReadWhereTheGmpHeaderPoints) {
  vuktest::TempDir dir;
  auto loaded = load(dir, "I0123456.GMP", gmpFile().b);
  EXPECT_EQ(loaded.output, "");
  const vuk::Subfile& gmp = loaded.solo();
  ASSERT_TRUE(gmp.tre());
  EXPECT_EQ(gmp.tre()->headerOffset, 63u);
  EXPECT_EQ(gmp.tre()->header.size(), 300u - 63u);  // up to the RGN part
  // The level table begins 188 bytes into the part, yet the expected limit is the 237 bytes held.
  EXPECT_EQ(gmp.tre()->textLimit, 300u - 63u);
  EXPECT_EQ(gmp.tre()->mapId, 43210001u);
  EXPECT_EQ(gmp.tre()->firstDetailBits, 24);
  // The NOD and DEM offsets are nonzero, which sets both flags. The next test clears these offsets
  // and expects both to be false.
  EXPECT_TRUE(gmp.tre()->routingPresent);
  EXPECT_TRUE(gmp.tre()->demPresent);
  ASSERT_TRUE(gmp.lbl());
  EXPECT_EQ(gmp.lbl()->headerOffset, 400u);
  EXPECT_EQ(gmp.lbl()->header.size(), 250u);  // up to the NOD part, NET being absent
  EXPECT_EQ(gmp.lbl()->codePage, 1250u);
  EXPECT_EQ(gmp.lbl()->sortText, "Sort");
  ASSERT_TRUE(gmp.dem());
  EXPECT_EQ(gmp.dem()->headerOffset, 700u);
  EXPECT_EQ(gmp.dem()->header.size(), 64u);
  // Kept as an offset from the start of the GMP, as stored in the file, and not made relative to
  // the DEM part at 700.
  EXPECT_EQ(gmp.dem()->recordsOffset, 760u);
  ASSERT_EQ(gmp.dem()->firstRecord.size(), 48u);
  EXPECT_EQ(gmp.dem()->firstRecord[0], 0x77);
}

TEST(GmpHeader, ShortGmpsAndAbsentParts) {
  vuktest::TempDir dir;
  // 45 bytes hold the LBL offset but not the DEM offset; 40 bytes hold neither.
  for (size_t size : {size_t{45}, size_t{40}}) {
    SCOPED_TRACE(size);
    Bytes g = subfileHeader("GMP", size, 53);
    // Both parts are said to start at 30, which leaves 15 bytes at most, too few for a TRE or LBL
    // header. There is no signature there either, but the output must stay empty, so shortness has
    // to be found before a signature is judged.
    g.u32(0x19, 30).u32(0x21, 30);
    auto loaded = load(dir, "short.gmp", g.b);
    EXPECT_EQ(loaded.output, "");
    EXPECT_FALSE(loaded.solo().tre());
    EXPECT_FALSE(loaded.solo().lbl());
    EXPECT_FALSE(loaded.solo().dem());
  }
  // A GMP without LBL and DEM parts (offsets 0) keeps its TRE only.
  Bytes g = gmpFile();
  // Clearing the LBL, DEM and NOD offsets also has to clear the two flags in the TRE information,
  // not just drop the parts.
  g.u32(0x21, 0).u32(0x2d, 0).u32(0x29, 0);
  auto loaded = load(dir, "tre-only.gmp", g.b);
  EXPECT_EQ(loaded.output, "");
  ASSERT_TRUE(loaded.solo().tre());
  EXPECT_FALSE(loaded.solo().tre()->routingPresent);
  EXPECT_FALSE(loaded.solo().tre()->demPresent);
  EXPECT_FALSE(loaded.solo().lbl());
  EXPECT_FALSE(loaded.solo().dem());
}

TEST(GmpHeader, BadPartSignaturesAreReported) {
  vuktest::TempDir dir;
  Bytes badTre = gmpFile();
  // The signature starts 2 bytes into the part, so the TRE part at 63 has it at 65 and the LBL
  // part at 400 has it at 402.
  badTre.text(65, "GARMIN RGN");
  vuktest::writeFile(dir.file("badtre.gmp"), badTre.b);
  auto tre = runVuk({"badtre.gmp"}, dir.path());
  // The message for a TRE or LBL part comes without the "== Warning: " prefix that the auxiliary
  // subfiles get.
  EXPECT_EQ(tre.output, banner() + "Bad data in TRE subfile, file badtre.gmp.\n" + nothingToDo);
  EXPECT_EQ(tre.exitCode, 0);  // a stand-alone file loads whatever its header says

  Bytes badLbl = gmpFile();
  badLbl.text(402, "GARMIN LBX");
  vuktest::writeFile(dir.file("badlbl.gmp"), badLbl.b);
  auto lbl = runVuk({"badlbl.gmp"}, dir.path());
  EXPECT_EQ(lbl.output, banner() + "Bad data in LBL subfile, file badlbl.gmp.\n" + nothingToDo);
}

// --- LBL ---------------------------------------------------------------------

Bytes lblFile(size_t size, uint16_t headerLength, uint16_t codePage, uint16_t second) {
  Bytes l = subfileHeader("LBL", size, headerLength);
  // The text has 21 characters and the stated length is 22. The extra byte is the terminating zero
  // that the zero-filled buffer supplies, and the tests expect the text back without it. The file
  // must have at least 522 bytes.
  l.u16(0xaa, codePage).u16(0xac, second).u32(0xb0, 500).u32(0xb4, 22).text(500, "Western European sort");
  return l;
}

TEST(LblHeader, CodePageAndSortDescription) {
  struct Case {
    uint16_t codePage, second;
    uint32_t expected;
  };
  vuktest::TempDir dir;
  // The value at 0xaa wins when it is not 0, as 1250 does over 1252; otherwise the one at 0xac is
  // taken. With both 0 the code page is 0 and the LBL is still kept.
  for (const Case& c : {Case{1252, 0, 1252}, Case{0, 1252, 1252}, Case{1250, 1252, 1250}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.codePage);
    auto loaded = load(dir, "map.lbl()", lblFile(600, 196, c.codePage, c.second).b);
    EXPECT_EQ(loaded.output, "");
    ASSERT_TRUE(loaded.solo().lbl());
    EXPECT_EQ(loaded.solo().lbl()->codePage, c.expected);
    EXPECT_EQ(loaded.solo().lbl()->sortText, "Western European sort");
    EXPECT_EQ(loaded.solo().lbl()->sortOffset, 500u);
    EXPECT_EQ(loaded.solo().lbl()->sortLength, 22u);
    EXPECT_FALSE(loaded.solo().lbl()->hasExtraValues);
  }
}

// A sort text that is too long or runs past the end drops the whole LBL information and not just
// the text, again without a message.
TEST(LblHeader, SortDescriptionLimitsAndShortHeaders) {
  struct Case {
    const char* what;
    size_t size;
    uint32_t sortOffset, sortLength;
    bool kept;
  };
  // The text 700 + 100 ends exactly at 800 and is kept, 701 + 100 is not. In the last case
  // 0xffffff80 + 0x80 is 0 in 32 bits, so the sum must not be formed in that width.
  const Case cases[] = {
      {"184 bytes", 184, 0, 0, true},
      {"183 bytes", 183, 0, 0, false},
      {"198 bytes of text", 800, 500, 198, true},
      {"199 bytes of text", 800, 500, 199, false},
      {"text up to the end", 800, 700, 100, true},
      {"text past the end", 800, 701, 100, false},
      {"offset near 4 GB", 800, 0xffffff80, 0x80, false},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes l = subfileHeader("LBL", c.size, 196);
    // The sort length ends at 0xb8 = 184, the least size that is accepted. The file of 183 bytes
    // must skip the fields to be built at all.
    if (c.size >= 0xb8) l.u16(0xaa, 1252).u32(0xb0, c.sortOffset).u32(0xb4, c.sortLength);
    auto loaded = load(dir, "map.lbl()", l.b);
    EXPECT_EQ(loaded.output, "");
    ASSERT_EQ(static_cast<bool>(loaded.solo().lbl()), c.kept);
    if (c.kept) {
      EXPECT_EQ(loaded.solo().lbl()->codePage, 1252u);
    }
  }
}

TEST(LblHeader, PictureValuesFromLongHeaders) {
  vuktest::TempDir dir;
  for (uint16_t headerLength : {uint16_t{410}, uint16_t{409}}) {
    SCOPED_TRACE(headerLength);
    Bytes l = lblFile(700, headerLength, 1252, 0);
    l.u32(0x184, 1).u32(0x188, 2).u16(0x18c, 3).u32(0x192, 4).u32(0x196, 5);
    auto loaded = load(dir, "map.lbl()", l.b);
    ASSERT_TRUE(loaded.solo().lbl());
    const vuk::LblInfo& lbl = *loaded.solo().lbl();
    EXPECT_EQ(lbl.header.size(), 640u);
    bool kept = headerLength == 410;
    EXPECT_EQ(lbl.hasExtraValues, kept);
    EXPECT_EQ(lbl.pictureTableOffset, kept ? 1u : 0u);
    EXPECT_EQ(lbl.pictureTableSize, kept ? 2u : 0u);
    EXPECT_EQ(lbl.pictureRecordSize, kept ? 3u : 0u);
    EXPECT_EQ(lbl.pictureDataOffset, kept ? 4u : 0u);
    EXPECT_EQ(lbl.pictureDataSize, kept ? 5u : 0u);
  }
}

// --- DEM ---------------------------------------------------------------------

TEST(DemHeader, LevelRecords) {
  struct Case {
    const char* what;
    size_t size;
    uint16_t count, recordSize;
    uint32_t recordsOffset;
    bool kept;
    size_t firstRecordBytes;  // 0: records not kept
  };
  // Two records of 60 from 41 end at 161, so one byte less loses them while the header is still
  // kept. For the offset near 4 GB, 0xffffffe0 + 60 would wrap to 28. The records offset ends at
  // 0x25 = 37, the least size for a DEM header.
  const Case cases[] = {
      {"two records up to the end", 161, 2, 60, 41, true, 60},
      {"records past the end", 160, 2, 60, 41, true, 0},
      {"records offset near 4 GB", 161, 1, 60, 0xffffffe0, true, 0},
      {"no levels", 161, 0, 60, 41, true, 0},
      {"record size 0", 161, 2, 0, 41, true, 0},
      {"long records give 100 bytes", 400, 1, 150, 200, true, 100},
      {"37 bytes", 37, 0, 0, 0, true, 0},
      {"36 bytes", 36, 0, 0, 0, false, 0},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes d = subfileHeader("DEM", c.size, 41);
    if (c.size >= 37) d.u16(0x19, c.count).u16(0x1f, c.recordSize).u32(0x21, c.recordsOffset);
    // Marks the first and the last byte that should be copied. For records of 150 at 200 these are
    // the bytes 200 and 299, so a copy that starts or stops in the wrong place is noticed.
    if (c.firstRecordBytes != 0) d.u8(c.recordsOffset, 0x5a).u8(c.recordsOffset + c.firstRecordBytes - 1, 0xa5);
    auto loaded = load(dir, "map.dem()", d.b);
    EXPECT_EQ(loaded.output, "");
    ASSERT_EQ(static_cast<bool>(loaded.solo().dem()), c.kept);
    // Without DEM information there is nothing to dereference, so the case ends here.
    if (!c.kept) continue;
    const vuk::DemInfo& dem = *loaded.solo().dem();
    EXPECT_EQ(dem.header.size(), std::min<size_t>(c.size, 64));
    EXPECT_EQ(dem.header, std::vector<uint8_t>(d.b.begin(), d.b.begin() + dem.header.size()));
    ASSERT_EQ(dem.firstRecord.size(), c.firstRecordBytes);
    // The record fields are compared just where a first record is kept; nothing is demanded of
    // them in the other cases.
    if (c.firstRecordBytes != 0) {
      EXPECT_EQ(dem.recordCount, c.count);
      EXPECT_EQ(dem.recordSize, c.recordSize);
      EXPECT_EQ(dem.recordsOffset, c.recordsOffset);
      EXPECT_EQ(dem.firstRecord.front(), 0x5a);
      EXPECT_EQ(dem.firstRecord.back(), 0xa5);
    }
  }
}

// --- Auxiliary subfiles --------------------------------------------------------

Bytes typFile(size_t size, uint16_t headerLength) {
  Bytes t = subfileHeader("TYP", size, headerLength);
  // The code page is at 0x15, the family id at 0x2f and the product id at 0x31.
  t.u16(0x15, 1252).u16(0x2f, 4321).u16(0x31, 7);
  return t;
}

TEST(AuxHeader, TypValues) {
  vuktest::TempDir dir;
  auto loaded = load(dir, "style.typ", typFile(200, 91).b);
  EXPECT_EQ(loaded.output, "");
  ASSERT_TRUE(loaded.solo().aux());
  const vuk::AuxInfo& aux = *loaded.solo().aux();
  EXPECT_EQ(aux.kind, vuk::kindTyp);
  EXPECT_EQ(aux.codePage, 1252u);
  EXPECT_EQ(aux.familyId, 4321u);
  EXPECT_EQ(aux.productId, 7u);
  EXPECT_EQ(aux.header.size(), 200u);
  // For a stand-alone file the values are also copied from the subfile to the file itself.
  EXPECT_EQ(loaded.file.soloFamilyId, 4321u);
  EXPECT_EQ(loaded.file.soloProductId, 7u);
  EXPECT_EQ(loaded.file.soloCodePage, 1252u);

  // Only the first 512 bytes are kept.
  EXPECT_EQ(load(dir, "big.typ", typFile(2000, 156).b).solo().aux()->header.size(), 512u);
  // 90 bytes, or a header length of 90: no information, no warning.
  EXPECT_FALSE(load(dir, "short.typ", typFile(90, 156).b).solo().aux());
  // The same file is long enough here, but its stated header length of 90 is below the 91 that is
  // needed.
  EXPECT_FALSE(load(dir, "short.typ", typFile(200, 90).b).solo().aux());
  // Runs the program on the short file as well, to show that the missing information causes no
  // message there.
  vuktest::writeFile(dir.file("short.typ"), typFile(90, 156).b);
  auto run = runVuk({"short.typ"}, dir.path());
  EXPECT_EQ(run.output, banner() + nothingToDo);
}

// A crafted MMR of 200 bytes: its map number 63240001 (key 0xE96BFCA6, bytes
// A6 FC 6B E9) at 160, product section of 12 bytes in records of 6 at 170.
// Stored record 0: E1+A6 = 87, 10+FC = 0C, 07+6B = 62, 02+E9 = EB, 00+A6 =
// A6, 00+FC = FC (plain E1 10 07 02 00 00: FID 4321, PID 7); record 1 all
// zero plain.
Bytes mmrFile() {
  Bytes m = subfileHeader("MMR", 200, 150);
  // The map number is reached through the offset 160 at 0x80, and the values 4 at 0x84 and 0x88
  // are both required; the tests below change them one at a time.
  m.u16(0x8c, 1252).u32(0x80, 160).u32(0x84, 4).u16(0x88, 4).u32(160, 63240001);
  m.u32(0x38, 170).u32(0x3c, 12).u16(0x40, 6);
  // The key starts again at its first byte with every record. The second record is plain zero and
  // is stored as A6 FC 6B E9 A6 FC, while a key running on from the first would give 6B E9 A6 FC
  // 6B E9. Records of 6 show this, since 6 is no multiple of the 4 key bytes.
  m.bytes(170, {0x87, 0x0C, 0x62, 0xEB, 0xA6, 0xFC, 0xA6, 0xFC, 0x6B, 0xE9, 0xA6, 0xFC});
  return m;
}

TEST(AuxHeader, MmrProductSection) {
  vuktest::TempDir dir;
  auto loaded = load(dir, "family.mmr", mmrFile().b);
  EXPECT_EQ(loaded.output, "");
  ASSERT_TRUE(loaded.solo().aux());
  const vuk::AuxInfo& aux = *loaded.solo().aux();
  EXPECT_EQ(aux.codePage, 1252u);
  // The map number is kept unchanged beside the key that is used for the records.
  EXPECT_EQ(aux.storedValue, 63240001u);
  ASSERT_TRUE(aux.product.present());
  EXPECT_EQ(aux.product.key, 0xE96BFCA6u);
  EXPECT_EQ(aux.product.recordCount, 2u);
  EXPECT_EQ(aux.product.records,
            (std::vector<uint8_t>{0xE1, 0x10, 0x07, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0}));
  // The ids come from the first record; the second one, all zero, must not replace them.
  EXPECT_EQ(aux.familyId, 4321u);
  EXPECT_EQ(aux.productId, 7u);
  EXPECT_EQ(loaded.file.soloFamilyId, 4321u);
  EXPECT_EQ(loaded.file.soloProductId, 7u);
  EXPECT_EQ(loaded.file.soloCodePage, 1252u);
}

TEST(AuxHeader, MmrWithoutUsableProductSection) {
  struct Case {
    const char* what;
    // Spoils one field of a good MMR. A plain function pointer is enough because the lambdas
    // capture nothing.
    void (*change)(Bytes&);
    uint32_t storedValue;
  };
  // The first four cases leave no usable map number, so the stored value is 0 and the records have
  // no key. In the last three the number is kept and the section itself is refused: 189 + 12 = 201
  // passes the 200 bytes. Records of 4 are refused here, unlike in a TRE.
  const Case cases[] = {
      {"value at 0x84 of 3", [](Bytes& m) { m.u32(0x84, 3); }, 0},
      {"value at 0x88 of 3", [](Bytes& m) { m.u16(0x88, 3); }, 0},
      {"map number past the end", [](Bytes& m) { m.u32(0x80, 197); }, 0},
      {"map number 0", [](Bytes& m) { m.u32(160, 0); }, 0},
      {"record size 4", [](Bytes& m) { m.u16(0x40, 4); }, 63240001},
      {"size 4", [](Bytes& m) { m.u32(0x3c, 4).u16(0x40, 5); }, 63240001},
      {"section past the end", [](Bytes& m) { m.u32(0x38, 189); }, 63240001},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for every case, so one change does not carry over to the next.
    Bytes m = mmrFile();
    c.change(m);
    auto loaded = load(dir, "family.mmr", m.b);
    ASSERT_TRUE(loaded.solo().aux());
    EXPECT_EQ(loaded.solo().aux()->storedValue, c.storedValue);
    EXPECT_FALSE(loaded.solo().aux()->product.present());
    EXPECT_EQ(loaded.solo().aux()->familyId, 0u);
    // The code page at 0x8c does not depend on the product section and must survive every case.
    EXPECT_EQ(loaded.solo().aux()->codePage, 1252u);
  }
}

TEST(AuxHeader, JcvPictureValues) {
  struct Case {
    const char* what;
    size_t size;
    uint16_t count;
    bool kept;
  };
  // The values at p = 0x70 and p + 4, kept when p + 8 is below the bytes held.
  const Case cases[] = {
      {"121 bytes", 121, 8, true},
      {"120 bytes", 120, 8, false},
      {"count 7", 121, 7, false},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes j = subfileHeader("JCV", c.size, 0x5e);
    // The pointer p is at 0x5e and the count at 0x62. With p = 0x70 = 112 the two values end at
    // 120, and the strict comparison accepts 121 bytes but not 120.
    j.u16(0x62, c.count).u32(0x5e, 0x70).u32(0x70, 640).u32(0x74, 480);
    auto loaded = load(dir, "views.jcv", j.b);
    // The JCV information exists in every case; a failed condition just leaves the two values at
    // 0.
    ASSERT_TRUE(loaded.solo().aux());
    EXPECT_EQ(loaded.solo().aux()->hasJcvValues, c.kept);
    EXPECT_EQ(loaded.solo().aux()->jcvValues[0], c.kept ? 640u : 0u);
    EXPECT_EQ(loaded.solo().aux()->jcvValues[1], c.kept ? 480u : 0u);
  }
  // A pointer near 4 GB must not wrap around into the header.
  Bytes j = subfileHeader("JCV", 200, 0x5e);
  // In 32 bits 0xfffffffc + 8 is 4, which is below the 200 bytes held and would pass the
  // comparison.
  j.u16(0x62, 8).u32(0x5e, 0xfffffffc);
  EXPECT_FALSE(load(dir, "views.jcv", j.b).solo().aux()->hasJcvValues);
}

// The header check of each kind, called on a stand-alone file of that kind
// whatever its name says, to reach the signature tests.
struct AuxCase {
  const char* what;
  vuk::SubfileKind kind;
  std::vector<uint8_t> bytes;
  // The name as the message prints it, which may differ from the kind: an IDX subfile is reported
  // as ISM.
  const char* warningName;  // nullptr: no warning
  bool kept;
};

// A header length of 0 leaves the first two bytes alone. QSI and SID need this, because their
// signature starts at offset 0 and would be overwritten.
Bytes withText(size_t size, size_t at, const std::string& text, uint16_t headerLength = 0) {
  Bytes b(size);
  b.text(at, text);
  if (headerLength != 0) b.u16(0, headerLength);
  return b;
}

TEST(AuxHeader, SignaturesAndSizes) {
  // The cases that are too short mostly carry a wrong signature on purpose: their silence shows
  // that sizes are checked before the signature. MD2 is accepted with nothing but zero bytes, so
  // no signature is asked of it.
  const AuxCase cases[] = {
      {"TYP", vuk::kindTyp, withText(91, 2, "GARMIN TYP", 91).b, nullptr, true},
      {"TYP says TRF", vuk::kindTyp, withText(91, 2, "GARMIN TRF", 91).b, "TYP", false},
      {"TRF", vuk::kindTrf, withText(73, 2, "GARMIN TRF", 73).b, nullptr, true},
      {"TRF of 72 bytes", vuk::kindTrf, withText(72, 2, "GARMIN TYP", 73).b, nullptr, false},
      {"TRF header of 72", vuk::kindTrf, withText(73, 2, "GARMIN TYP", 72).b, nullptr, false},
      {"TRF says TYP", vuk::kindTrf, withText(73, 2, "GARMIN TYP", 73).b, "TRF", false},
      {"MMR header of 149", vuk::kindMmr, withText(150, 2, "GARMIN TYP", 149).b, nullptr, false},
      {"MMR says TYP", vuk::kindMmr, withText(150, 2, "GARMIN TYP", 150).b, "MMR", false},
      {"MD2", vuk::kindMd2, Bytes(73).b, nullptr, true},
      {"MD2 of 72 bytes", vuk::kindMd2, Bytes(72).b, nullptr, false},
      {"IDX", vuk::kindIdx, withText(33, 4, "ISM.IDX", 33).b, nullptr, true},
      {"IDX stating 32", vuk::kindIdx, withText(33, 4, "ISM.IDY", 32).b, nullptr, false},
      {"IDX says ISM.IDY", vuk::kindIdx, withText(33, 4, "ISM.IDY", 33).b, "ISM", false},
      {"QSI", vuk::kindQsi, withText(18, 0, "QSI").u16(0x10, 4321).b, nullptr, true},
      {"QSI of 17 bytes", vuk::kindQsi, withText(17, 0, "QSJ").b, nullptr, false},
      {"QSI says QSJ", vuk::kindQsi, withText(18, 0, "QSJ").b, "QSI", false},
      {"SID", vuk::kindSid, withText(42, 0, "GARMIN SID").b, nullptr, true},
      {"SID says SIX", vuk::kindSid, withText(42, 0, "GARMIN SIX").b, "SID", false},
      {"JCV of 107 bytes", vuk::kindJcv, withText(107, 2, "GARMIN JCX").b, nullptr, false},
      {"JCV says JCX", vuk::kindJcv, withText(108, 2, "GARMIN JCX").b, "JCV", false},
  };
  vuktest::TempDir dir;
  for (const AuxCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("auxiliary.bin");
    vuktest::writeFile(path, c.bytes);
    vuk::ImgFile file(path);
    vuk::FileSource source;
    ASSERT_EQ(vuktest::messageOf(source.open(path)), "");
    // The loader is bypassed, so the fields describing a stand-alone file and the subfile's kind
    // and size are filled in by hand before the call.
    file.fileSize = c.bytes.size();
    file.soloClass = vuk::classOther;
    file.soloKind = c.kind;
    vuk::Subfile subfile;
    subfile.kind = c.kind;
    subfile.size = static_cast<uint32_t>(c.bytes.size());
    vuk::Messages sink;
    const bool ok = vuk::readAuxHeader(file, source, subfile, sink);
    const std::string& output = sink.text();
    // A wrong signature is a warning and not a failure, so the call must return true in every
    // case.
    EXPECT_TRUE(ok);
    EXPECT_EQ(static_cast<bool>(subfile.aux()), c.kept);
    if (c.warningName != nullptr) {
      EXPECT_EQ(output, std::string("== Warning: Bad data in ") + c.warningName + " subfile, file " + path + ".\n");
      EXPECT_EQ(sink.warningCount(), 1u);
      // A bad subfile loses its kind, so later code does not treat it as the type its name claims,
      // and badData counts the problem.
      EXPECT_EQ(subfile.kind, vuk::kindOther);
      EXPECT_EQ(subfile.badData, 1);
    } else {
      EXPECT_EQ(output, "");
      EXPECT_EQ(subfile.kind, c.kind);
      EXPECT_EQ(subfile.badData, 0);
    }
    // The family id of a QSI is read at 0x10 and ends at 18, which is why 17 bytes are not enough.
    if (c.kind == vuk::kindQsi && c.kept) {
      EXPECT_EQ(subfile.aux()->familyId, 4321u);
    }
  }
}

// --- Subfiles of containers ------------------------------------------------------

TEST(ContainerHeaders, TypThatSaysTrfIsMarkedAndWarned) {
  vuktest::TempDir dir;
  Bytes typ = typFile(200, 156);
  typ.text(2, "GARMIN TRF");
  vuktest::BuiltImage image = vuktest::ImageBuilder().add("STYLE", "TYP", typ.b).build();
  vuktest::writeFile(dir.file("styled.img"), image.bytes);

  auto run = runVuk({"styled.img"}, dir.path());
  EXPECT_EQ(run.output, banner() + "== Warning: Bad data in TYP subfile, file styled.img.\n" + nothingToDo);
  EXPECT_EQ(run.exitCode, 0);

  // Loads the image a second time without the program, to inspect marks that do not show in its
  // output.
  vuk::ImgFile file(dir.file("styled.img"));
  ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, vuktest::stdoutSink()));
  ASSERT_EQ(file.subfiles.size(), 1u);
  EXPECT_EQ(file.subfiles[0].kind, vuk::kindOther);
  EXPECT_EQ(file.subfiles[0].badData, 1);
  EXPECT_FALSE(file.subfiles[0].aux());
  ASSERT_EQ(file.maps.size(), 1u);
  // The bad subfile also affects the map that holds it, which gets the class for other content and
  // a bad data count of its own.
  EXPECT_EQ(file.maps[0].mapClass, vuk::classOther);
  EXPECT_EQ(file.maps[0].badDataCount, 1);
}

TEST(ContainerHeaders, BadTreFailsTheContainer) {
  vuktest::TempDir dir;
  Bytes tre = treFile(400, 188);
  tre.text(2, "GARMIN TRX");
  vuktest::BuiltImage image = vuktest::ImageBuilder(512).add("12345678", "TRE", tre.b).build();
  vuktest::writeFile(dir.file("bad.img"), image.bytes);
  auto run = runVuk({"bad.img"}, dir.path());
  // The same fault that a stand-alone file survives with exit code 0 ends the load of a container:
  // exit code 2, and no hint about missing commands, since the run stops before that.
  EXPECT_EQ(run.output, banner() + "Bad data in TRE subfile, file bad.img.\n");
  EXPECT_EQ(run.exitCode, 2);
}

TEST(ContainerHeaders, ProductRecordsAcrossBlocks) {
  // Block size 512: the records at 510 cross into the second block, and the
  // TRE header is read through the block list.
  vuktest::TempDir dir;
  // The 8 bytes of records run from 510 to 517, so 2 bytes are in the first block and 6 in the
  // second. The file of 700 bytes needs both blocks.
  Bytes t = treWithProduct(510, 8, 4, 700);
  t.bytes(510, storedRecords);
  vuktest::BuiltImage image = vuktest::ImageBuilder(512).add("12345678", "TRE", t.b).build();
  vuktest::writeFile(dir.file("prod.img"), image.bytes);
  vuk::ImgFile file(dir.file("prod.img"));
  ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, vuktest::stdoutSink()));
  ASSERT_EQ(file.subfiles.size(), 1u);
  ASSERT_TRUE(file.subfiles[0].tre());
  EXPECT_EQ(file.subfiles[0].size, 700u);
  EXPECT_EQ(file.subfiles[0].tre()->mapId, 12345678u);
  EXPECT_EQ(file.subfiles[0].tre()->product.records, plainRecords);
}

// --- Real files ----------------------------------------------------------------

const vuk::Subfile* findSubfile(const vuk::ImgFile& file, const std::string& nameType) {
  // The pointer returned refers to an element of file.subfiles and is valid while the file lives.
  // A miss records a failure and gives nullptr, so callers assert the pointer before using it.
  for (const vuk::Subfile& subfile : file.subfiles)
    if (subfile.nameType() == nameType) return &subfile;
  ADD_FAILURE() << "no subfile " << nameType;
  return nullptr;
}

double degrees(const std::vector<uint8_t>& header, size_t at) { return vuktest::s24(header, at) * 360.0 / (1 << 24); }

TEST(RealFiles, TreAndLblOfMkgmapMaps) {
  struct Case {
    const char* file;
    const char* map;
    uint32_t mapId;
    double north, east, south, west;
    size_t levels;
    uint32_t codePage;
    const char* sort;
  };
  const Case cases[] = {
      {"map1252.img", "43210001", 43210001, 50.344999, 19.445007, 50.298994, 19.399002, 5, 1252, "Western European sort"},
      {"map1252b.img", "43210002", 43210002, 50.344999, 19.493008, 50.298994, 19.447002, 5, 1252, "Western European sort"},
      {"fixidx.img", "43210000", 43210000, 50.344999, 19.493008, 50.298994, 19.399002, 2, 1252, "Western European sort"},
      {"map6bit.img", "43210009", 43210009, 50.394995, 19.445007, 50.348990, 19.399002, 5, 0, "ASCII 7-bit sort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vuk::ImgFile file(vuktest::dataPath(c.file));
    ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, vuktest::stdoutSink()));
    const vuk::Subfile* treSubfile = findSubfile(file, std::string(c.map) + "TRE");
    ASSERT_TRUE(treSubfile && treSubfile->tre());
    const vuk::TreInfo& tre = *treSubfile->tre();
    EXPECT_EQ(tre.mapId, c.mapId);
    EXPECT_EQ(vuktest::u16(tre.header, 0), 188u);
    EXPECT_NEAR(degrees(tre.header, 0x15), c.north, 1e-6);
    EXPECT_NEAR(degrees(tre.header, 0x18), c.east, 1e-6);
    EXPECT_NEAR(degrees(tre.header, 0x1b), c.south, 1e-6);
    EXPECT_NEAR(degrees(tre.header, 0x1e), c.west, 1e-6);
    // Levels as "4*/17bit 3/18bit ...": the top level inherited, the next one the first with detail.
    ASSERT_EQ(tre.levelTable.size(), 4 * c.levels);
    EXPECT_EQ(tre.levelTable[0], 0x80 | (c.levels - 1));
    EXPECT_EQ(tre.levelTable[1], 17);
    EXPECT_EQ(tre.firstDetailBits, 18);
    EXPECT_FALSE(tre.product.present());  // mkgmap writes no product section

    const vuk::Subfile* lblSubfile = findSubfile(file, std::string(c.map) + "LBL");
    ASSERT_TRUE(lblSubfile && lblSubfile->lbl());
    EXPECT_EQ(lblSubfile->lbl()->codePage, c.codePage);
    EXPECT_EQ(lblSubfile->lbl()->sortText, c.sort);
    EXPECT_EQ(vuktest::u16(lblSubfile->lbl()->header, 0), 196u);
  }
}

TEST(RealFiles, DemLevelRecords) {
  struct Case {
    const char* file;
    const char* nameType;
    uint32_t size;
    uint16_t levels;
    uint32_t recordsOffset;
  };
  // mapbigdem's level records lie in the blocks of its continuation entry.
  for (const Case& c : {Case{"mapdem.img", "43210007DEM", 5919, 2, 5799},
                        Case{"mapbigdem.img", "43210010DEM", 126320, 1, 126260},
                        Case{"mapblock2k.img", "43210011DEM", 3826, 2, 3706}}) {
    SCOPED_TRACE(c.file);
    vuk::ImgFile file(vuktest::dataPath(c.file));
    ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, vuktest::stdoutSink()));
    const vuk::Subfile* dem = findSubfile(file, c.nameType);
    ASSERT_TRUE(dem && dem->dem());
    EXPECT_EQ(dem->size, c.size);
    EXPECT_EQ(dem->dem()->header.size(), 64u);
    EXPECT_EQ(vuktest::u16(dem->dem()->header, 0), 41u);
    EXPECT_EQ(dem->dem()->recordCount, c.levels);
    EXPECT_EQ(dem->dem()->recordSize, 60u);
    EXPECT_EQ(dem->dem()->recordsOffset, c.recordsOffset);
    EXPECT_EQ(dem->dem()->firstRecord.size(), 60u);
  }
}

TEST(RealFiles, TypInAContainer) {
  vuk::ImgFile file(vuktest::dataPath("gmapsupp-typ.img"));
  ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, vuktest::stdoutSink()));
  // The name and the type are joined without a dot, as findSubfile compares them.
  const vuk::Subfile* typ = findSubfile(file, "FIXSTYLETYP");
  ASSERT_TRUE(typ && typ->aux());
  EXPECT_EQ(typ->aux()->familyId, 4321u);
  EXPECT_EQ(typ->aux()->productId, 1u);
  EXPECT_EQ(typ->aux()->codePage, 1252u);
  EXPECT_EQ(file.soloFamilyId, 0u);  // only stand-alone files fill these
}


// The stand-alone counterpart of the container test above: the subfile values are the same, but
// here they must also reach the fields of the file itself.
TEST(AuxHeader, RealTypFile) {
  vuk::ImgFile file(vuktest::dataPath("fixstyle.typ"));
  ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, vuktest::stdoutSink()));
  ASSERT_TRUE(file.solo && file.solo->aux());
  EXPECT_EQ(file.solo->aux()->familyId, 4321u);
  EXPECT_EQ(file.solo->aux()->productId, 1u);
  EXPECT_EQ(file.solo->aux()->codePage, 1252u);
  EXPECT_EQ(file.soloFamilyId, 4321u);
  EXPECT_EQ(file.soloProductId, 1u);
  EXPECT_EQ(file.soloCodePage, 1252u);
}

}  // namespace

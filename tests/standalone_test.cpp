// Inputs that are no container: subfiles saved as files of their own,
// recognised by name ending and content.
#include <gtest/gtest.h>

#include <cstring>

#include "img/load.h"
#include "img/reader.h"
#include "test_support.h"

namespace {

using vuktest::banner;
using vuktest::runVuk;

// A header of a subfile kind: length 0x60, "GARMIN XXX" at 2.
std::vector<uint8_t> subfileHeader(const char* signature, size_t size = 200) {
  // The signature is copied without a terminating NUL and ends at byte 12, so size must be at
  // least that. The short sizes in the table, 17 and 31, still hold it whole and test the length
  // alone.
  std::vector<uint8_t> bytes(size, 0);
  bytes[0] = 0x60;
  std::memcpy(bytes.data() + 2, signature, std::strlen(signature));
  return bytes;
}

struct Case {
  const char* fileName;
  std::vector<uint8_t> content;
  bool useOtherData;
  uint32_t soloClass;  // 0: not recognised
  uint32_t soloKind;
};

// Calls identifyStandalone directly on bytes in memory. The ending counts in either case, but
// "STYLE.TYP.bak" does not end in it and is accepted just with acceptOtherData, as kindNone. Map
// content wins over the ending: an SRT named x.typ is classOther and kindSrt.
TEST(Standalone, RecognisedByEndingAndContent) {
  // These four kinds do not carry "GARMIN" at byte 2 like the others: MD2 has just its first byte
  // set, IDX has its mark at byte 4, and QSI and SID start with theirs.
  std::vector<uint8_t> md2(100, 0);
  md2[0] = 236;
  std::vector<uint8_t> idx(60, 0);
  std::memcpy(idx.data() + 4, "ISM.IDX", 7);
  std::vector<uint8_t> qsi(20, 0);
  std::memcpy(qsi.data(), "QSI", 3);
  std::vector<uint8_t> sid(20, 0);
  std::memcpy(sid.data(), "GARMIN SID", 10);
  const Case cases[] = {
      {"style.typ", subfileHeader("GARMIN TYP"), false, vuk::classTyp, vuk::kindTyp},
      {"STYLE.TYP", subfileHeader("GARMIN TYP"), false, vuk::classTyp, vuk::kindTyp},
      {"STYLE.TYP.bak", subfileHeader("GARMIN TYP"), false, 0, 0},
      {"STYLE.TYP.bak", subfileHeader("GARMIN TYP"), true, vuk::classOther, vuk::kindNone},
      {"style.typ", subfileHeader("GARMIN TYP", 17), false, 0, 0},
      {"traffic.trf", subfileHeader("GARMIN TRF"), false, vuk::classTrf, vuk::kindTrf},
      {"x.mmr", subfileHeader("GARMIN MMR"), false, vuk::classMmr, vuk::kindMmr},
      {"x.md2", md2, false, vuk::classMd2, vuk::kindMd2},
      {"x.idx", idx, false, vuk::classIsm, vuk::kindIdx},
      {"x.qsi", qsi, false, vuk::classQsi, vuk::kindQsi},
      {"x.sid", sid, false, vuk::classSid, vuk::kindSid},
      {"x.jcv", subfileHeader("GARMIN JCV"), false, vuk::classJcv, vuk::kindJcv},
      // A map subfile is recognised by content whatever its name.
      {"12345678.TRE", subfileHeader("GARMIN TRE"), false, vuk::classOther, vuk::kindTre},
      {"x.bin", subfileHeader("GARMIN GMP"), false, vuk::classOther, vuk::kindGmp},
      {"x.typ", subfileHeader("GARMIN SRT"), false, vuk::classOther, vuk::kindSrt},
      {"x.bin", subfileHeader("GARMIN SRT", 31), false, 0, 0},
      {"x.bin", subfileHeader("GARMIN XYZ"), false, 0, 0},
      // Paths of three characters or fewer are never recognised.
      {"a.x", subfileHeader("GARMIN TRE"), true, 0, 0},
  };
  for (const Case& c : cases) {
    vuk::ImgFile file(c.fileName);
    // No file is loaded here, so the size a load would know is set by hand. Recognition must leave
    // it as it is.
    file.fileSize = c.content.size();
    vuk::LoadSettings settings;
    settings.acceptOtherData = c.useOtherData;
    bool recognised = vuk::identifyStandalone(file, c.content.data(), static_cast<uint32_t>(c.content.size()), settings);
    EXPECT_EQ(recognised, c.soloClass != 0) << c.fileName;
    EXPECT_EQ(file.soloClass, c.soloClass) << c.fileName;
    EXPECT_EQ(file.soloKind, c.soloKind) << c.fileName;
    if (recognised) {
      EXPECT_EQ(file.fileSize, c.content.size());
    }
  }
}

// The values are stored lowest byte first: e4 04 is 0x04e4, or 1252, and e1 10 is 0x10e1, or 4321.
// The product ID takes bytes 49 and 50, so a header of 51 bytes just covers it.
TEST(Standalone, TypValuesNeedAHeaderOf51Bytes) {
  std::vector<uint8_t> typ = subfileHeader("GARMIN TYP", 60);
  typ[0x15] = 0xe4, typ[0x16] = 0x04;  // code page 1252
  typ[0x2f] = 0xe1, typ[0x30] = 0x10;  // family 4321
  typ[0x31] = 1;
  // The buffer has 60 bytes both times, so the length in the header decides. At 50 all three
  // values are dropped, even the code page, which lies well inside.
  for (uint8_t headerLength : {uint8_t{51}, uint8_t{50}}) {
    typ[0] = headerLength;
    vuk::ImgFile file("a.typ");
    ASSERT_TRUE(vuk::identifyStandalone(file, typ.data(), 60, vuk::LoadSettings{}));
    bool kept = headerLength == 51;
    EXPECT_EQ(file.soloCodePage, kept ? 1252u : 0u);
    EXPECT_EQ(file.soloFamilyId, kept ? 4321u : 0u);
    EXPECT_EQ(file.soloProductId, kept ? 1u : 0u);
  }
}

// The name of the one subfile ends at the first dot of the file name, not at the last: "ab.cd.typ"
// gives "ab", padded with blanks to eight characters.
TEST(Standalone, DescribedAsAOneSubfileContainer) {
  vuktest::TempDir dir;
  std::string path = dir.file("ab.cd.typ");
  vuktest::writeFile(path, subfileHeader("GARMIN TYP", 300));
  vuk::ImgFile file(path);
  ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, vuktest::stdoutSink()));
  ASSERT_TRUE(file.solo);
  EXPECT_EQ(std::string(file.solo->name.data(), 8), "ab      ");
  EXPECT_EQ(std::string(file.solo->type.data(), 3), "TYP");
  EXPECT_EQ(file.solo->size, 300u);
}

// A TYP alone is a valid input, so the command ends with 0 and asks for something to do. One
// unknown input is enough to fail the command with 2, even behind a good one, and that message
// then replaces the hint.
TEST(Standalone, EndToEnd) {
  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("style.typ"), subfileHeader("GARMIN TYP"));
  vuktest::writeText(dir.file("notes.txt"), std::string(3000, 'x'));
  auto typ = runVuk({dir.file("style.typ")});
  EXPECT_EQ(typ.output, banner() + "Nothing to do, use command -j, -s, -S, -g, -G, -w.\n");
  EXPECT_EQ(typ.exitCode, 0);
  auto text = runVuk({dir.file("style.typ"), dir.file("notes.txt")});
  EXPECT_EQ(text.output, banner() + "Wrong header (DSKIMG GARMIN), file " + dir.file("notes.txt") + ".\n");
  EXPECT_EQ(text.exitCode, 2);
  // An empty file is no container and nothing else either.
  vuktest::writeText(dir.file("empty.img"), "");
  auto empty = runVuk({dir.file("empty.img")});
  EXPECT_EQ(empty.output, banner() + "Wrong header (DSKIMG GARMIN), file " + dir.file("empty.img") + ".\n");
  EXPECT_EQ(empty.exitCode, 2);
}

}  // namespace

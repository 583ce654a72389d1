// The detail lines of -i -v under each subfile row, on crafted containers:
// TRE headers of every shape the report treats apart, and the LBL, DEM and
// auxiliary kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "image_builder.h"
#include "little_endian.h"
#include "tre_builder.h"
#include "test_support.h"

namespace {

using vuktest::banner;
using vuktest::ImageBuilder;
using vuktest::putText;
using vuktest::putU16;
using vuktest::putU24;
using vuktest::putU32;
using vuktest::runVuk;

// A subfile header: length, signature at 2 and the date 2015-03-05 14:07:09
// (df 07 03 05 0e 07 09) at 0x0e.
std::vector<uint8_t> subfileHeader(uint32_t size, uint16_t headerLength, const std::string& signature) {
  std::vector<uint8_t> b(size, 0);
  putU16(b, 0, headerLength);
  putText(b, 2, signature);
  const uint8_t date[] = {0xdf, 0x07, 3, 5, 14, 7, 9};
  std::memcpy(&b[0x0e], date, sizeof date);
  return b;
}

// A TRE of size bytes. Its level table (one record: zoom 5, 18 bits) and all
// its sections start at tableAt, so the free text ends there. Bounds N 100000h
// (22.5), E 80000h (11.25), S c0000h (16.875), W 40000h (5.625); flags 0,
// priority 20, parameters 1 2 3; map ID 12d687h = 1234567.
std::vector<uint8_t> treSubfile(uint16_t headerLength, uint32_t tableAt = 200, uint32_t size = 300) {
  std::vector<uint8_t> b = vuktest::TreBuilder(size, headerLength)
                               .date(2015, 3, 5, 14, 7, 9)
                               .bounds(0x100000, 0x080000, 0x0c0000, 0x040000)
                               .levels(tableAt, {{5, 18, 0}})
                               .mapId(1234567)
                               .bytes();
  for (uint32_t field : {0x29u, 0x31u, 0x4au, 0x58u, 0x66u}) putU32(b, field, tableAt);
  b[0x40] = 20;
  b[0x43] = 1, b[0x44] = 2, b[0x45] = 3;
  return b;
}

const std::string treDate = "\n\tdate 05.03.2015 14:07:09";
const std::string treMiddle = "\n\tpriority 20, parameters 1 2 3 0\n\tlevels [18], zoom [5]";
const std::string treBounds = "\n\tN: 22.500000, S: 16.875000, W: 5.625000, E: 11.250000";
const std::string treMapLine = "\n\tmap 12d687 (1234567)";

// vuk -i -v on a container of the one TRE subfile 00000001.TRE: directory
// at 400h with the entry at 600h, header area 800h, then the TRE's blocks.
std::string treReport(const std::vector<uint8_t>& tre, const std::string& details, const std::string& rowTail) {
  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("tre.img"), ImageBuilder().add("00000001", "TRE", tre).build().bytes);
  auto run = runVuk({"-i", "-v", "tre.img"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  char size[16], length[16];
  std::snprintf(size, sizeof size, "%9zu", tre.size());
  std::snprintf(length, sizeof length, "%zu", 2048 + (tre.size() + 511) / 512 * 512);
  std::string expected = banner() + "Input file: tre.img.\n\n\nFile:\t\ttre.img, length " + length +
                         "\n"
                         "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 0.00, Ms 0\n"
                         "Mapset:   \t \n"
                         "fat:\t\t400h - 600h - 800h, block 512\n"
                         "maps:\t\t1, sub-files 1\n"
                         "\nSub-file         fat     length\n"
                         " 00000001 TRE    600h " +
                         size + details +
                         "\n"
                         "\nMap              length s-f  CP    prio  PID   FID  name\n"
                         " 00000001 MPC " +
                         size + "  1      " + rowTail + "\n\n\n";
  EXPECT_EQ(run.output, expected);
  return run.output;
}

TEST(ReportDetails, TreHeaders) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tre;
    std::string details;
    std::string rowTail;  // the map row behind its code page column
  };
  // Header length 119: no map ID; byte 119 (the last of the map ID field,
  // 00) starts the free text and ends it at once.
  std::vector<uint8_t> short119 = treSubfile(119);
  // The bounds at their limits: north 800000h counts as positive, west
  // 800001h as negative: (800001h - 1000000h) x 360 / 2^24 = -179.999979.
  std::vector<uint8_t> edges = treSubfile(120);
  putU24(edges, 0x15, 0x800000);
  putU24(edges, 0x1b, 0x800000);
  putU24(edges, 0x1e, 0x800001);
  putU24(edges, 0x18, 0x7fffff);
  // Free text from 120 up to the limit 200, byte 199 left out: "ABC", a zero
  // byte, "DE", a control byte, "F", a line feed, "GH", zeros, then "Y" at
  // 198 and "Z" at 199.
  std::vector<uint8_t> text = treSubfile(120);
  putText(text, 120, std::string("ABC\0DE\x01" "F\nGH", 11));
  text[198] = 'Y';
  text[199] = 'Z';
  // 200 letters in one run: 198 of them fill the segment, the 199th is
  // dropped, the 200th begins the next one.
  std::vector<uint8_t> longText = treSubfile(120, 400, 500);
  putText(longText, 120, std::string(200, 'A'));
  // A header of 249 bytes with flags 03 (transparent) and non-zero words at
  // f1h and f5h (signed); a product section at 300 (after the level table at
  // 280), 10 bytes of 5-byte records, key 0 (stored as they are):
  // e1 10 07 01 02 | 22 11 03 04 05.
  std::vector<uint8_t> product = treSubfile(249, 280, 400);
  product[0x3f] = 0x03;
  putU32(product, 0xf1, 1);
  putU32(product, 0xf5, 0x100);
  putU32(product, 0xae, 300);
  putU32(product, 0xb2, 10);
  putU16(product, 0xb6, 5);
  const uint8_t records[] = {0xe1, 0x10, 0x07, 0x01, 0x02, 0x22, 0x11, 0x03, 0x04, 0x05};
  std::memcpy(&product[300], records, sizeof records);
  // An empty level table: record 0 still shows, as zeros.
  std::vector<uint8_t> noLevels = treSubfile(120);
  putU32(noLevels, 0x25, 0);

  const Case cases[] = {
      {"header of 119", short119, treDate + treMiddle + treBounds, "   20   "},
      {"header of 120", treSubfile(120), treMapLine + treDate + treMiddle + treBounds, "   20   "},
      {"bounds at 800000h", edges,
       treMapLine + treDate + treMiddle + "\n\tN: 180.000000, S: -180.000000, W: -179.999979, E: 179.999979",
       "   20   "},
      {"free text", text, treMapLine + treDate + treMiddle + treBounds + "\n\tABC\n\tDE.F\n\tGH\n\tY", "   20   "},
      {"long free text", longText, treMapLine + treDate + treMiddle + treBounds + "\n\t" + std::string(198, 'A') + "\n\tA",
       "   20   "},
      {"transparent, signed, products", product,
       treMapLine +
           "\n\tPID 7, FID 4321, region 1,2"
           "\n\tPID 3, FID 4386, region 4,5" +
           treDate + "\n\tpriority 20, parameters 1 2 3 3, transparent, signed\n\tlevels [18], zoom [5]" + treBounds,
       // The first product record gives the map's PID and FID.
       "   20 TS   7  4321"},
      {"no levels", noLevels,
       treMapLine + treDate + "\n\tpriority 20, parameters 1 2 3 0\n\tlevels [0], zoom [0]" + treBounds, "   20   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    treReport(c.tre, c.details, c.rowTail);
  }
}

// The subfile section of vuk -i -v: from its heading up to the map list.
std::string subfileSection(const std::string& output) {
  size_t start = output.find("\nSub-file ");
  size_t end = output.find("\n\nMap ", start);
  if (start == std::string::npos || end == std::string::npos) return output;
  return output.substr(start, end + 1 - start);
}

TEST(ReportDetails, LblDemAndAuxiliaryKinds) {
  // TRF: CP 1250 (e2 04) at 27h.
  std::vector<uint8_t> trf = subfileHeader(100, 100, "GARMIN TRF");
  putU16(trf, 0x27, 1250);
  // MMR: CP 1252 at 8ch; no map number (the u32 at 84h is 0); the text at
  // 0eh "MMR", a control byte, "TEXT" shows the control byte as a blank.
  std::vector<uint8_t> mmr = subfileHeader(200, 150, "GARMIN MMR");
  putU16(mmr, 0x8c, 1252);
  putText(mmr, 0x0e, std::string("MMR\x01TEXT\0", 9));
  // MD2: date at 04h 73 00 0b 18 17 3b 3a: year 115 = 2015, month 11 + 1.
  // One without text at 5bh, one with 14 letters there (13 shown).
  std::vector<uint8_t> md2a(120, 0);
  const uint8_t md2Date[] = {0x73, 0x00, 11, 24, 23, 59, 58};
  std::memcpy(&md2a[4], md2Date, sizeof md2Date);
  std::vector<uint8_t> md2b = md2a;
  putText(md2b, 0x5b, "FOURTEEN CHARS");
  // ISM.IDX: u32 at 0 is 60, date at 1ah.
  std::vector<uint8_t> idx(60, 0);
  putU32(idx, 0, 60);
  putText(idx, 4, "ISM.IDX");
  const uint8_t idxDate[] = {0xdf, 0x07, 1, 2, 3, 4, 5};
  std::memcpy(&idx[0x1a], idxDate, sizeof idxDate);
  // QSI: FID 4321 at 10h.
  std::vector<uint8_t> qsi(40, 0);
  putText(qsi, 0, "QSI");
  putU16(qsi, 0x10, 4321);
  // JCV: text at 15h "JUNCTIONVIEW1" (12 shown); the u16 at 62h is 8 and the
  // u32 at 5eh points at 70h: width 640 there, height at 74h 0 in the first,
  // 480 in the second.
  std::vector<uint8_t> jcvA = subfileHeader(200, 0x80, "GARMIN JCV");
  putText(jcvA, 0x15, "JUNCTIONVIEW1");
  putU16(jcvA, 0x62, 8);
  putU32(jcvA, 0x5e, 0x70);
  putU32(jcvA, 0x70, 640);
  std::vector<uint8_t> jcvB = jcvA;
  putU32(jcvB, 0x74, 480);
  // SID: nothing to show.
  std::vector<uint8_t> sid(50, 0);
  putText(sid, 0, "GARMIN SID");
  // LBL of 420 bytes: CP 1250 at aah, the sort description at 450 (b0h), 5
  // bytes (b4h) "Sort\0"; picture values 188h 1000, 18ch 10, 196h 5000.
  std::vector<uint8_t> lblA = subfileHeader(600, 420, "GARMIN LBL");
  putU16(lblA, 0xaa, 1250);
  putU32(lblA, 0xb0, 450);
  putU32(lblA, 0xb4, 5);
  putText(lblA, 450, std::string("Sort\0", 5));
  putU32(lblA, 0x188, 1000);
  putU16(lblA, 0x18c, 10);
  putU32(lblA, 0x196, 5000);
  // LBL of 200 bytes: code page 0, no sort description.
  std::vector<uint8_t> lblB = subfileHeader(300, 200, "GARMIN LBL");
  // DEM: one level whose records of 40 bytes (less than 48) lie at 100.
  std::vector<uint8_t> dem = subfileHeader(200, 41, "GARMIN DEM");
  putU16(dem, 0x19, 1);
  putU16(dem, 0x1f, 40);
  putU32(dem, 0x21, 100);

  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("kinds.img"), ImageBuilder()
                                              .add("TRAFFIC", "TRF", trf)
                                              .add("MMR", "MMR", mmr)
                                              .add("MD2A", "MD2", md2a)
                                              .add("MD2B", "MD2", md2b)
                                              .add("ISM", "IDX", idx)
                                              .add("QSI", "QSI", qsi)
                                              .add("JCVA", "JCV", jcvA)
                                              .add("JCVB", "JCV", jcvB)
                                              .add("SID", "SID", sid)
                                              .add("LBLA", "LBL", lblA)
                                              .add("LBLB", "LBL", lblB)
                                              .add("DEMA", "DEM", dem)
                                              .build()
                                              .bytes);
  auto run = runVuk({"-i", "-v", "kinds.img"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  // One entry each, from 600h on in steps of 200h.
  EXPECT_EQ(subfileSection(run.output),
            "\nSub-file         fat     length\n"
            " TRAFFIC  TRF    600h       100\n\tdate 05.03.2015 14:07:09, CP 1250\n"
            " MMR      MMR    800h       200\n\tCP 1252, MMR TEXT\n"
            " MD2A     MD2    A00h       120\n\tdate 24.12.2015 23:59:58\n"
            " MD2B     MD2    C00h       120\n\tdate 24.12.2015 23:59:58\n\tFOURTEEN CHAR\n"
            " ISM      IDX    E00h        60\n\tdate 02.01.2015 03:04:05\n"
            " QSI      QSI   1000h        40\n\tFID 4321\n"
            " JCVA     JCV   1200h       200\n\tdate 05.03.2015 14:07:09\n\tJUNCTIONVIEW\n"
            " JCVB     JCV   1400h       200\n\tdate 05.03.2015 14:07:09\n\tJUNCTIONVIEW\n\tpicture size 640*480\n"
            " SID      SID   1600h        50\n"
            " LBLA     LBL   1800h       600\n\tCP 1250, Sort\n\tBitmaps 100, size 5000 (10)\n"
            " LBLB     LBL   1A00h       300\n\tCP    0\n"
            " DEMA     DEM   1C00h       200\n");
}

}  // namespace

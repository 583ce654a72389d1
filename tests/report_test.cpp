// The information report (-i, -i -v) end to end: the exact output for real
// files made by mkgmap, and crafted containers for the rows real files rarely
// carry. Every expected line is worked out from the bytes named in the
// comments.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "test_support.h"

namespace {

using vuktest::banner;
using vuktest::ImageBuilder;
using vuktest::runVuk;

// Runs vuk -i [-v] name in tests/data, so the report shows name as given.
vuktest::RunResult report(const std::string& name, bool verbose, const std::string& dir = VUK_TEST_DATA) {
  std::vector<std::string> args = {"-i"};
  if (verbose) args.push_back("-v");
  args.push_back(name);
  return runVuk(args, dir);
}

// What the run prints before the report: the banner and, with -v, the note
// of the command line parser.
std::string before(const std::string& name, bool verbose) {
  return banner() + (verbose ? "Input file: " + name + ".\n" : "");
}

const std::string mapHeading = "\nMap              length s-f  CP    prio  PID   FID  name\n";
const std::string subfileHeading = "\nSub-file         fat     length\n";

// The free text that mkgmap writes between the TRE header (188 bytes) and its
// first section (the level table at 597): segments end at line feeds, the
// empty one between two line feeds is not shown, the text ends with
// "GPL\n\0\0" and the byte at 596 (limit - 1) is left out.
const std::string mkgmapFreeText =
    "\n\tMap data (c) OpenStreetMap and its contributors"
    "\n\thttp://www.openstreetmap.org/copyright"
    "\n\tThis map data is made available under the Open Database License:"
    "\n\thttp://opendatacommons.org/licenses/odbl/1.0/"
    "\n\tAny rights in individual contents of the database are licensed under the"
    "\n\tDatabase Contents License: http://opendatacommons.org/licenses/dbcl/1.0/"
    "\n\tMap created with mkgmap-r4905"
    "\n\tProgram released under the GPL";

// Every mkgmap TRE here: 0x3f flags 01, 0x40 priority 19h = 25, 0x43..0x45 =
// 01 03 11; level table (at 0x255, 20 bytes)
// 84 11 01 00 | 03 12 01 00 | 02 14 01 00 | 01 16 01 00 | 00 18 01 00.
const std::string mkgmapTreMiddle =
    "\n\tpriority 25, parameters 1 3 17 1"
    "\n\tlevels [17,18,20,22,24], zoom [84,3,2,1,0]";

// Map 43210001, TRE header:
//   0x0e: ea 07 0c 0f 04 19 27      2026-12-15 04:25:39
//   0x15: 07 cd 23 | db d3 0d | a7 c4 23 | 7b cb 0d   N 23cd07, E 0dd3db,
//         S 23c4a7, W 0dcb7b: x 360 / 2^24 = 50.344999, 19.445007,
//         50.298994, 19.399002
//   0x74: 11 55 93 02               map ID 2935511h = 43210001
const std::string tre43210001 = "\n\tmap 2935511 (43210001)\n\tdate 15.12.2026 04:25:39" + mkgmapTreMiddle +
                                "\n\tN: 50.344999, S: 50.298994, W: 19.399002, E: 19.445007" + mkgmapFreeText;

// Map 43210002: date ... 19 28 (04:25:40), N 23cd07, E 0ddc98 (19.493008),
// S 23c4a7, W 0dd438 (19.447002), map ID 2935512h.
const std::string tre43210002 = "\n\tmap 2935512 (43210002)\n\tdate 15.12.2026 04:25:40" + mkgmapTreMiddle +
                                "\n\tN: 50.344999, S: 50.298994, W: 19.447002, E: 19.493008" + mkgmapFreeText;

// LBL header: 0xaa e4 04 = code page 1252; 0xb0/0xb4 point at the 22 bytes
// "Western European sort\0"; header length 196, so no picture values.
const std::string lbl1252 = "\n\tCP 1252, Western European sort";

// The report of each fixture, plain (-i) and verbose (-i -v), both runs
// ending with 0; the texts follow the banner and, with -v, the parser's
// note of the input.
struct Golden {
  const char* what;
  std::string file;
  std::string plain;
  std::string verbose;
};

std::ostream& operator<<(std::ostream& out, const Golden& golden) { return out << golden.file; }

// gmapsupp2.img, and its copy scrambled with 5Ah (the same report but for the
// XOR byte). Header 0x39 ea 07 0c 0f 04 19 28, version 01 00, description
// "FIXTURE GMAPSUPP A"; directory 400h / 600h, last entry at 1C00h.
// MPS (170 bytes at block 15), records as stored:
//   L len 3f: 01 00 | e1 10 | 11 55 93 02 | "FIXTURE SERIES A\0" |
//     "FIXTURE MAP ONE\0" | "Area 43210001\0" | 11 55 93 02 | 00 00 00 00
//     T = 66: map ID at T - 8 = 2935511h, number at 7 = 43210001, last 0
//   L the same for 43210002 ("FIXTURE MAP TWO", "Area 43210002")
//   F len 13: 01 00 | e1 10 | "VUK FIXTURES A\0"
//   V len 0d: "OSM map set\0" 00   (byte at T - 2 is 0: the last byte shows)
// The maps of the L records: PID 1 and FID 4321 from the record (no product
// section, no TYP), the description as name; verbose adds the area name
// (third text) and the series name (first text).
std::string gmapsuppReport(const std::string& name, const std::string& xorByte, bool verbose) {
  const std::string third1 = verbose ? "  >Area 43210001  >FIXTURE SERIES A" : "";
  const std::string third2 = verbose ? "  >Area 43210002  >FIXTURE SERIES A" : "";
  std::string text = "\n\nFile:\t\t" + name +
                     ", length 28672\n"
                     "Header:   \t15.12.2026 04:25:40, DSKIMG, XOR " +
                     xorByte +
                     ", V 1.00, Ms 0\n"
                     "Mapset:   \tFIXTURE GMAPSUPP A\n";
  if (verbose)
    text += "fat:\t\t400h - 600h - 1E00h, block 512\n"
            "maps:\t\t4, sub-files 12\n" +
            subfileHeading +
            " MAKEGMAP MPS    600h       170\n"
            " 43210001 RGN    800h      1617\n"
            " 43210001 TRE    A00h       750" +
            tre43210001 + "\n 43210001 LBL    C00h      1110" + lbl1252 +
            "\n"
            " 43210001 NET    E00h       587\n"
            " 43210001 NOD   1000h      4096\n"
            " 43210002 RGN   1200h      1616\n"
            " 43210002 TRE   1400h       743" +
            tre43210002 + "\n 43210002 LBL   1600h      1112" + lbl1252 +
            "\n"
            " 43210002 NET   1800h       587\n"
            " 43210002 NOD   1A00h      4096\n"
            " 00004321 SRT   1C00h       912\n";
  text += mapHeading +
          " MAKEGMAP MPS       170  1\n"
          " 43210001 MPC      8160  5  1252   25      1  4321  FIXTURE MAP ONE" +
          third1 +
          "\n"
          " 43210002 MPC      8154  5  1252   25      1  4321  FIXTURE MAP TWO" +
          third2 +
          "\n"
          " 00004321 SRT       912  1\n"
          "\nData MPS\n";
  if (verbose)
    text += " L: PID 1, FID 4321, map 2935511, (43210001 0),  FIXTURE MAP ONE" + third1 +
            "\n"
            " L: PID 1, FID 4321, map 2935512, (43210002 0),  FIXTURE MAP TWO" +
            third2 + "\n";
  text +=
      " F: PID 1, FID 4321, VUK FIXTURES A\n"
      " V: OSM map set (0)\n"
      "\n\n";
  return text;
}

std::vector<Golden> goldenReports() {
  std::vector<Golden> reports;

  // map1252.img: header 0x39 ea 07 0c 0f 04 19 27, 0x10 "DSKIMG", 0x08/0x09
  // 00 00, 0x0e 00, 0x30..0x38 zero (code of blanks: not shown); description
  // "FIXTURE MAP ONE" and blanks. Directory at 400h, first named entry at 600h,
  // last entry at E00h so the header area is 1000h bytes.
  // Map row: 1617 + 750 + 1110 + 587 + 4096 = 8160 bytes in 5 subfiles, code
  // page 1252 from the LBL, priority 25, flags 01 (not transparent), header of
  // 188 bytes (not signed), no MPS and no product section: no IDs.
  {
    const std::string header =
        "\n\nFile:\t\tmap1252.img, length 14336\n"
        "Header:   \t15.12.2026 04:25:39, DSKIMG, XOR 00, V 0.00, Ms 0\n"
        "Mapset:   \tFIXTURE MAP ONE\n";
    const std::string maps = mapHeading + " 43210001 MPC      8160  5  1252   25   \n";

    const std::string plain = header + maps + "\n\n";

    const std::string verbose = header +
                                "fat:\t\t400h - 600h - 1000h, block 512\n"
                                "maps:\t\t1, sub-files 5\n" +
                                subfileHeading +
                                " 43210001 RGN    600h      1617\n"
                                " 43210001 TRE    800h       750" +
                                tre43210001 + "\n 43210001 LBL    A00h      1110" + lbl1252 +
                                "\n"
                                " 43210001 NET    C00h       587\n"
                                " 43210001 NOD    E00h      4096\n" +
                                maps + "\n\n";
    reports.push_back({"SingleMap", "map1252.img", plain, verbose});
  }

  reports.push_back({"GmapsuppWithMpsAndSrt", "gmapsupp2.img", gmapsuppReport("gmapsupp2.img", "00", false),
                     gmapsuppReport("gmapsupp2.img", "00", true)});
  reports.push_back({"ScrambledCopyShowsItsXorByte", "gmapsupp2-xor5a.img",
                     gmapsuppReport("gmapsupp2-xor5a.img", "5A", false),
                     gmapsuppReport("gmapsupp2-xor5a.img", "5A", true)});

  // gmapsupp-typ.img: header 0x39 ea 07 0c 0f 04 19 2b (04:25:43), description
  // "FIXTURE MAP AND TYP"; directory 400h / 600h, last entry at 1400h.
  // FIXSTYLE.TYP (595 bytes): 0x0e ea 07 0c 0f 04 19 2a (04:25:42), 0x15 e4 04
  // (1252), 0x2f e1 10 (FID 4321), 0x31 01 00 (PID 1). Its map has no TRE and
  // no MPS record: code page, eight blanks, then PID and FID of the TYP.
  // MPS (104 bytes): the L record of 43210001, then F and V as in gmapsupp2.
  {
    const std::string header =
        "\n\nFile:\t\tgmapsupp-typ.img, length 17920\n"
        "Header:   \t15.12.2026 04:25:43, DSKIMG, XOR 00, V 1.00, Ms 0\n"
        "Mapset:   \tFIXTURE MAP AND TYP\n";
    auto maps = [](const std::string& third) {
      return mapHeading +
             " MAKEGMAP MPS       104  1\n"
             " 43210001 MPC      8160  5  1252   25      1  4321  FIXTURE MAP ONE" +
             third +
             "\n"
             " FIXSTYLE TYP       595  1  1252           1  4321\n"
             " 00004321 SRT       912  1\n";
    };
    const std::string records =
        " F: PID 1, FID 4321, VUK FIXTURES A\n"
        " V: OSM map set (0)\n";

    const std::string plain = header + maps("") + "\nData MPS\n" + records + "\n\n";

    const std::string third = "  >Area 43210001  >FIXTURE SERIES A";
    const std::string verbose = header +
                                "fat:\t\t400h - 600h - 1600h, block 512\n"
                                "maps:\t\t4, sub-files 8\n" +
                                subfileHeading +
                                " MAKEGMAP MPS    600h       104\n"
                                " 43210001 RGN    800h      1617\n"
                                " 43210001 TRE    A00h       750" +
                                tre43210001 + "\n 43210001 LBL    C00h      1110" + lbl1252 +
                                "\n"
                                " 43210001 NET    E00h       587\n"
                                " 43210001 NOD   1000h      4096\n"
                                " FIXSTYLE TYP   1200h       595"
                                "\n\tdate 15.12.2026 04:25:42, CP 1252, PID 1, FID 4321\n"
                                " 00004321 SRT   1400h       912\n" +
                                maps(third) + "\nData MPS\n" +
                                " L: PID 1, FID 4321, map 2935511, (43210001 0),  FIXTURE MAP ONE" + third + "\n" +
                                records + "\n\n";
    reports.push_back({"GmapsuppWithTyp", "gmapsupp-typ.img", plain, verbose});
  }

  // fixstyle.typ alone: 595 bytes, the same header as FIXSTYLE.TYP above. No
  // container lines; the block names the class and the file's base name.
  {
    const std::string block =
        "\n\nFile:\t\tfixstyle.typ, length 595\n\nData TYP:  length    595, PID 1, FID 4321, name fixstyle.typ";
    const std::string plain = block + "\n\n\n";
    const std::string verbose = block + "\n\tdate 15.12.2026 04:25:42, CP 1252, PID 1, FID 4321\n\n\n";
    reports.push_back({"StandaloneTyp", "fixstyle.typ", plain, verbose});
  }

  // mapdem.img: header 0x39 ea 07 0c 0f 04 19 2d (04:25:45), "FIXTURE MAP DEM";
  // directory 400h / 600h, last entry at 1000h. TRE of 43210007: date ... 2d,
  // N 23c21c (50.285025), E 0dd3dc (19.445028), S 23b9b8 (50.238934), W 0dcb78
  // (19.398937), map ID 2935517h.
  // DEM (5919 bytes, header 41 bytes): 0x19 02 00 (two levels), 0x1f 3c 00
  // (records of 60 bytes), 0x21 a7 16 00 00 (at 5799). First record:
  // 0x28 a0 6e cb 0d = 231435936, 0x2c f0 23 c2 23 = 599925744;
  // x 360 / 2^32: W 19.398736, N 50.285195.
  {
    const std::string header =
        "\n\nFile:\t\tmapdem.img, length 20480\n"
        "Header:   \t15.12.2026 04:25:45, DSKIMG, XOR 00, V 0.00, Ms 0\n"
        "Mapset:   \tFIXTURE MAP DEM\n";
    // 1606 + 748 + 1108 + 587 + 4096 + 5919 = 14064 bytes in 6 subfiles.
    const std::string maps = mapHeading + " 43210007 MPC     14064  6  1252   25   \n";

    const std::string plain = header + maps + "\n\n";

    const std::string verbose = header +
                                "fat:\t\t400h - 600h - 1200h, block 512\n"
                                "maps:\t\t1, sub-files 6\n" +
                                subfileHeading +
                                " 43210007 RGN    600h      1606\n"
                                " 43210007 TRE    800h       748"
                                "\n\tmap 2935517 (43210007)\n\tdate 15.12.2026 04:25:45" +
                                mkgmapTreMiddle + "\n\tN: 50.285025, S: 50.238934, W: 19.398937, E: 19.445028" +
                                mkgmapFreeText + "\n 43210007 LBL    A00h      1108" + lbl1252 +
                                "\n"
                                " 43210007 NET    C00h       587\n"
                                " 43210007 NOD    E00h      4096\n"
                                " 43210007 DEM   1000h      5919"
                                "\n\tDEM layers: 2, N: 50.285195, W: 19.398736\n" +
                                maps + "\n\n";
    reports.push_back({"MapWithDem", "mapdem.img", plain, verbose});
  }

  // index/fixidx_mdr.img: header 0x39 ea 07 0c 0f 04 19 29 (04:25:41),
  // description "Open Street Map"; header area A00h. An MDR (3267 bytes) and an
  // SRT (912 bytes) of one name form one IDX map of 4179 bytes; no code page,
  // TRE, MPS record or IDs, so the row ends after the subfile count.
  {
    const std::string header =
        "\n\nFile:\t\tindex/fixidx_mdr.img, length 7168\n"
        "Header:   \t15.12.2026 04:25:41, DSKIMG, XOR 00, V 0.00, Ms 0\n"
        "Mapset:   \tOpen Street Map\n";
    const std::string maps = mapHeading + " 00FIXIDX IDX      4179  2\n";

    const std::string plain = header + maps + "\n\n";

    const std::string verbose = header +
                                "fat:\t\t400h - 600h - A00h, block 512\n"
                                "maps:\t\t1, sub-files 2\n" +
                                subfileHeading +
                                " 00FIXIDX MDR    600h      3267\n"
                                " 00FIXIDX SRT    800h       912\n" +
                                maps + "\n\n";
    reports.push_back({"IndexImage", "index/fixidx_mdr.img", plain, verbose});
  }
  return reports;
}

class ReportOfFile : public testing::TestWithParam<Golden> {};

TEST_P(ReportOfFile, IsExact) {
  const Golden& golden = GetParam();
  auto plain = report(golden.file, false);
  EXPECT_EQ(plain.output, before(golden.file, false) + golden.plain);
  EXPECT_EQ(plain.exitCode, 0);
  auto verbose = report(golden.file, true);
  EXPECT_EQ(verbose.output, before(golden.file, true) + golden.verbose);
  EXPECT_EQ(verbose.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReportOfFile, testing::ValuesIn(goldenReports()),
                         [](const testing::TestParamInfo<Golden>& info) { return std::string(info.param.what); });

// A crafted container of one subfile NAME.ABC (100 bytes, pattern): header
// area 800h (directory at 400h, one entry at 600h), file 2560 bytes. Its map
// is of class " ? " without code page, TRE, MPS record or IDs.
vuktest::BuiltImage oneSubfile() { return ImageBuilder().addPattern("NAME", "ABC", 100).build(); }

void put(std::vector<uint8_t>& bytes, uint32_t at, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) bytes.at(at++) = v;
}

// Header fields of the crafted container: date at 39h, product code at 30h,
// description at 49h and 65h. Each row gives the header and mapset lines.
TEST(Report, HeaderFields) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    std::string lines;
  };
  const Case cases[] = {
      // All zero: year 0 counts from 1900 and month 0 is January; the
      // description of 50 blanks keeps its first blank.
      {"zero date", [](std::vector<uint8_t>&) {},
       "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 0.00, Ms 0\nMapset:   \t \n"},
      // 73 00 = 115: 1900 + 115, month 3 + 1.
      {"year 115", [](auto& b) { put(b, 0x39, {0x73, 0x00, 3, 5, 14, 7, 9}); },
       "Header:   \t05.04.2015 14:07:09, DSKIMG, XOR 00, V 0.00, Ms 0\nMapset:   \t \n"},
      // df 07 = 2015, printed as stored.
      {"year 2015", [](auto& b) { put(b, 0x39, {0xdf, 0x07, 3, 5, 14, 7, 9}); },
       "Header:   \t05.03.2015 14:07:09, DSKIMG, XOR 00, V 0.00, Ms 0\nMapset:   \t \n"},
      // Version 3.07, MapSource flag 1.
      {"version",
       [](auto& b) {
         put(b, 0x08, {3, 7});
         put(b, 0x0e, {1});
       },
       "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 3.07, Ms 1\nMapset:   \t \n"},
      // "ABC" and nine blanks: group at 36h = A(33) B(34) C(35) blank(0) =
      // 33 << 18 | 34 << 12 | 35 << 6 = 8628c0h, stored c0 28 86.
      {"code ABC", [](auto& b) { put(b, 0x36, {0xc0, 0x28, 0x86}); },
       "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 0.00, Ms 0, ABC\nMapset:   \t \n"},
      // "ABCDEFGHIJKL": 36h ABCD = 8628e4h, 33h EFGH = 9669e8h, 30h IJKL =
      // a6aaech.
      {"code of 12",
       [](auto& b) { put(b, 0x30, {0xec, 0xaa, 0xa6, 0xe8, 0x69, 0x96, 0xe4, 0x28, 0x86}); },
       "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 0.00, Ms 0, ABCDEFGHIJKL\nMapset:   \t \n"},
      // "AB D", a control byte and 15 blanks, then "XY", 1fh and blanks:
      // what stands inside stays (the control byte shown as '.'), the
      // control byte and blanks at the end go.
      {"description",
       [](auto& b) {
         std::memcpy(&b[0x49], "AB D", 4);
         b[0x4d] = 0x01;
         std::memcpy(&b[0x65], "XY", 2);
         b[0x67] = 0x1f;
       },
       "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 0.00, Ms 0\nMapset:   \tAB D." + std::string(15, ' ') +
           "XY\n"},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    vuktest::BuiltImage image = oneSubfile();
    c.patch(image.bytes);
    vuktest::writeFile(dir.file("case.img"), image.bytes);
    auto run = report("case.img", false, dir.path());
    EXPECT_EQ(run.output, banner() + "\n\nFile:\t\tcase.img, length 2560\n" + c.lines + mapHeading +
                              " NAME      ?        100  1\n\n\n")
        << c.what;
  }
}

// A crafted MPS subfile with one record of every kind. Map 00001234 (one RGN
// subfile, so a classic map numbered 1234 = 4d2h from its name) is linked to
// the first L record by that number.
std::vector<uint8_t> craftedMps() {
  std::vector<uint8_t> mps;
  auto record = [&mps](char letter, std::initializer_list<uint8_t> payload) {
    mps.push_back(static_cast<uint8_t>(letter));
    mps.push_back(static_cast<uint8_t>(payload.size()));
    mps.push_back(0);
    mps.insert(mps.end(), payload);
  };
  // L, T = 41: PID 7, FID 4321 (e1 10), number 4d2h, "Series", "Map one",
  // "Series", number again at T - 8, last value 55h at T - 4.
  record('L', {7, 0, 0xe1, 0x10, 0xd2, 0x04, 0, 0, 'S', 'e', 'r', 'i', 'e', 's', 0, 'M', 'a', 'p', ' ', 'o', 'n',
               'e', 0, 'S', 'e', 'r', 'i', 'e', 's', 0, 0xd2, 0x04, 0, 0, 0x55, 0, 0, 0});
  record('L', {2, 0, 3, 0});                      // T = 7: no map part
  record('L', {1, 0});                            // T = 5
  record('F', {7, 0, 0xe1, 0x10, 'P', 'r', 'o', 'd', 0});  // T = 12
  record('F', {1, 0, 2, 0});                      // T = 7
  record('F', {1, 0});                            // T = 5
  record('P', {3, 0, 4, 0, 0x0a, 0, 0x0b, 0, 0x0c, 0});  // T = 13
  record('P', {3, 0, 4, 0});                      // T = 7
  record('D', {0x78, 0x56, 0x34, 0x12, 1, 5, 0, 0});     // T = 11
  record('D', {1, 2, 3});                         // T = 6
  record('M', {0xd2, 0x04, 0, 0, 0xcd, 0xab, 0, 0, 2, 6});  // T = 13
  record('M', {0xd2, 0x04, 0, 0});                // T = 7
  record('V', {'M', 'a', 'p', 's', 'e', 't', 0, 9});  // T = 11: byte at T - 2 is 0
  record('V', {'H', 'i'});                        // T = 5: byte at T - 2 is 'H'
  record('V', {});                                // T = 3
  record('X', {});                                // T = 3
  return mps;
}

TEST(Report, MpsRecords) {
  vuktest::TempDir dir;
  std::vector<uint8_t> mps = craftedMps();
  ASSERT_EQ(mps.size(), 41u + 7 + 5 + 12 + 7 + 5 + 13 + 7 + 11 + 6 + 13 + 7 + 11 + 5 + 3 + 3);  // 156
  vuktest::writeFile(dir.file("mps.img"), ImageBuilder().add("MAKEGMAP", "MPS", mps).addPattern("00001234", "RGN", 100).build().bytes);
  // Header area: directory at 400h, entries at 600h and 800h: A00h bytes;
  // the MPS takes one block, the RGN one: 2560 + 1024 bytes.
  const std::string header =
      "\n\nFile:\t\tmps.img, length 3584\n"
      "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 0.00, Ms 0\n"
      "Mapset:   \t \n";
  // The map's row: no code page, no TRE, an MPS record: six blanks, eight
  // blanks, PID and FID of the record, its second text. The first and third
  // texts are equal, so verbose shows the third only.
  auto maps = [](const std::string& tail) {
    return mapHeading + " MAKEGMAP MPS       156  1\n 00001234 MPC       100  1" + std::string(6 + 8, ' ') +
           "   7  4321  Map one" + tail + "\n";
  };

  auto plain = report("mps.img", false, dir.path());
  EXPECT_EQ(plain.output, banner() + header + maps("") +
                              "\nData MPS\n"
                              " F: PID 7, FID 4321, Prod\n"
                              " V: Mapset (9)\n"
                              " V: Hi\n"
                              "\n\n");

  auto verbose = report("mps.img", true, dir.path());
  EXPECT_EQ(verbose.output, before("mps.img", true) + header +
                                "fat:\t\t400h - 600h - A00h, block 512\n"
                                "maps:\t\t2, sub-files 2\n" +
                                subfileHeading +
                                " MAKEGMAP MPS    600h       156\n"
                                " 00001234 RGN    800h       100\n" +
                                maps("  >Series") +
                                "\nData MPS\n"
                                " L: PID 7, FID 4321, map 4D2, (1234 55),  Map one  >Series\n"
                                " L: PID 2, FID 3\n"
                                " L: len. 5\n"
                                " F: PID 7, FID 4321, Prod\n"
                                " F: PID 1, FID 2\n"
                                " F: len. 5\n"
                                " P: PID 3, FID 4, (A B C)\n"
                                " P: PID 3, FID 4\n"
                                " D: levels [1 - 5], (12345678)\n"
                                " D: len. 6\n"
                                " M: map 4D2, levels [2 - 6], (ABCD)\n"
                                " M: map 4D2\n"
                                " V: Mapset (9)\n"
                                " V: Hi\n"
                                " V: len. 3\n"
                                " X: len. 3\n"
                                "\n\n");
}

// Texts of an L record that do not count: an empty description, a missing
// third text (its zero byte lies at T - 8), and equal first and third texts
// that are both empty.
TEST(Report, MapRecordTextsThatDoNotCount) {
  struct Case {
    const char* what;
    std::vector<uint8_t> texts;  // from offset 11 up to T - 8
    std::string listed;          // verbose L row from the map part on
    std::string row;             // map row from the name on (verbose)
  };
  const Case cases[] = {
      {"empty second", {'A', 0, 0, 'C', 0}, ", map 4D2, (1234 0),  -  >C  >A", "  >C  >A"},
      {"third missing", {'A', 0, 'B', 0, 'C', 'C'}, ", map 4D2, (1234 0),  B  >-  >A", "  B  >-  >A"},
      {"first missing", {'A', 'A', 'A', 'A'}, ", map 4D2, (1234 0),  -  >-  >-", "  >-  >-"},
      {"all empty", {0, 0, 0, 0}, ", map 4D2, (1234 0),  -  >-  >-", "  >-  >-"},
  };
  vuktest::TempDir dir;
  for (const Case& c : cases) {
    std::vector<uint8_t> mps(c.texts);
    const uint8_t head[] = {'L', 0, 0, 7, 0, 0xe1, 0x10, 0xd2, 0x04, 0, 0};
    mps.insert(mps.begin(), std::begin(head), std::end(head));
    mps.insert(mps.end(), {0xd2, 0x04, 0, 0, 0, 0, 0, 0});
    mps[1] = static_cast<uint8_t>(mps.size() - 3);
    ASSERT_GT(mps.size(), 22u);  // T > 22: the map row shows the texts
    vuktest::writeFile(dir.file("texts.img"),
                       ImageBuilder().add("MAKEGMAP", "MPS", mps).addPattern("00001234", "RGN", 100).build().bytes);
    auto run = report("texts.img", true, dir.path());
    const std::string row = " 00001234 MPC       100  1" + std::string(6 + 8, ' ') + "   7  4321" + c.row + "\n";
    const std::string listed = " L: PID 7, FID 4321" + c.listed + "\n";
    EXPECT_NE(run.output.find("\n" + row), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find("\nData MPS\n" + listed + "\n\n"), std::string::npos) << c.what << "\n" << run.output;
  }
}

// Marks of bad data: a TYP subfile whose header says "GARMIN TRF" becomes an
// unknown subfile with the bad-data mark; a subfile whose directory lists
// fewer blocks than its size (declared 1000 bytes, one block listed) is cut
// to 512 bytes and marked. The report notes the directory defects with the
// load status 0 and marks both rows.
TEST(Report, BadDataMarks) {
  std::vector<uint8_t> typ(100, 0);
  typ[0] = 100;
  std::memcpy(&typ[2], "GARMIN TRF", 10);
  vuktest::BuiltImage image = ImageBuilder().addPattern("DATA", "XYZ", 300).add("STYLE", "TYP", typ).build();
  image.setU32(image.subfileEntryOffsets[0] + 0x0c, 1000);
  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("bad.img"), image.bytes);
  auto run = report("bad.img", true, dir.path());
  // Directory at 400h, entries at 600h and 800h: header area A00h; the two
  // subfiles take one block each.
  EXPECT_EQ(run.output, before("bad.img", true) + "Wrong FAT for subfile DATA    XYZ, file bad.img.\n" +
                            "== Warning: Bad data in TYP subfile, file bad.img.\n" +
                            "\n\nFile:\t\tbad.img, length 3584\n"
                            "File format errors (0)\n"
                            "Header:   \t00.01.1900 00:00:00, DSKIMG, XOR 00, V 0.00, Ms 0\n"
                            "Mapset:   \t \n"
                            "fat:\t\t400h - 600h - A00h, block 512\n"
                            "maps:\t\t2, sub-files 2\n" +
                            subfileHeading +
                            " DATA     XYZ    600h       512 ???\n"
                            " STYLE    TYP    800h       100 ???\n" +
                            mapHeading +
                            " DATA      ?        512  1\n"
                            " STYLE     ?        100  1 ???\n"
                            "\n\n"
                            "\nThere were warnings, result can be faulty.\n");
}

}  // namespace

namespace {

// Texts from a hostile file (names, MPS texts, the sort description) never
// reach the terminal as control bytes: each shows as '.'.
TEST(Report, ControlBytesFromTheFileShowAsDots) {
  const std::string name = std::string("A\x1b[2J\x07", 6);
  std::vector<uint8_t> mps;
  vuktest::appendMapRecord(mps, 1, 4321, 1234, std::string("S\x1b]0;x\x07\0M\x7f\r\nFAKE\0T", 19));
  vuktest::appendProductRecord(mps, 1, 4321, "P\x1b[31m");
  vuktest::BuiltImage image =
      vuktest::ImageBuilder().add(name, "TRE", vuktest::treBytes(1234)).add("MAKEGMAP", "MPS", mps).build();
  vuktest::TempDir dir;
  vuktest::writeFile(dir.file("bad.img"), image.bytes);
  const auto run = report("bad.img", true, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (char c : run.output) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE((byte >= 0x20 && byte != 0x7f) || c == '\n' || c == '\t') << "byte " << int(byte);
  }
  EXPECT_NE(run.output.find(" A.[2J.   TRE"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("  M...FAKE  >T  >S.]0;x."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" F: PID 1, FID 4321, P.[31m"), std::string::npos) << run.output;
}

}  // namespace

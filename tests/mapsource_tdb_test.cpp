// The TDB product file, checked byte by byte against layouts written out
// here from the format's description, and against the TDB mkgmap wrote for
// the same two maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "io/crc32.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/tdb_writer.h"
#include "mapsource_inputs.h"

namespace {

using vuktest::Bytes;
using vuktest::craftedTre;
using vuktest::ImageBuilder;
using vuktest::PackageInputs;
using vuktest::units;

// Little-endian bytes, written out by hand.
struct Out {
  Bytes b;
  // Returns the object itself, as the other writers do, so that a record can be written as one
  // chain in file order.
  Out& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // The low byte goes first: 4321 is 0x10e1 and becomes e1 10. u32 builds on this by writing its
  // low half first.
  Out& u16(uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
  Out& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
  // The closing zero byte is part of the text, so "A" takes two bytes. bytes() adds none.
  Out& text(const std::string& t) {
    b.insert(b.end(), t.begin(), t.end());
    return u8(0);
  }
  Out& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

Bytes record(char letter, const Out& payload) {
  // The length word counts the payload without the three bytes of letter and length. It has 16
  // bits, so a payload must stay below 65536 bytes.
  return Out().u8(static_cast<uint8_t>(letter)).u16(static_cast<uint16_t>(payload.b.size())).bytes(payload.b).b;
}

// The CRC-32 of zlib, bit by bit.
uint32_t slowCrc(const Bytes& data, size_t length) {
  // The register starts with all bits set and is inverted at the end, so empty data gives 0. This
  // is a second implementation on purpose: the expected trailer must not depend on vuk::crc32.
  uint32_t crc = 0xffffffff;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is applied only when a one is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The checksum covers the bytes passed in, so this must be called after all other records are in
// place and its result appended last.
Bytes trailer(const Bytes& fileSoFar) {
  const uint32_t crc = slowCrc(fileSoFar, fileSoFar.size());
  Out t;
  for (int i = 0; i < 20; ++i) t.u8(0);
  // The four bytes are scattered from high to low among zeros: 0xcbf43926 would put cb at 2, f4 at
  // 9, 39 at 12 and 26 at 17.
  t.b[2] = static_cast<uint8_t>(crc >> 24);
  t.b[9] = static_cast<uint8_t>(crc >> 16);
  t.b[12] = static_cast<uint8_t>(crc >> 8);
  t.b[17] = static_cast<uint8_t>(crc);
  return record('T', t);
}

// The records of a TDB: letter and payload.
std::vector<std::pair<char, Bytes>> records(const Bytes& tdb) {
  std::vector<std::pair<char, Bytes>> result;
  // A record needs at least its three leading bytes. Fewer bytes at the end stop the loop without
  // being read.
  for (size_t at = 0; at + 3 <= tdb.size();) {
    const size_t length = tdb[at + 1] | tdb[at + 2] << 8;
    // A length that reaches past the end also stops the walk, so a damaged file shows up as
    // missing records and not as a read out of range.
    if (at + 3 + length > tdb.size()) break;
    result.emplace_back(static_cast<char>(tdb[at]), Bytes(tdb.begin() + at + 3, tdb.begin() + at + 3 + length));
    at += 3 + length;
  }
  return result;
}

// The order of the records as one string, such as PDRBLLT for two maps in the version 4 layout.
std::string letters(const Bytes& tdb) {
  std::string s;
  for (const auto& r : records(tdb)) s += r.first;
  return s;
}

// The top byte is made unsigned before the shift, because a byte of 0x80 or more shifted by 24
// would not fit a signed int. at() throws if the field is cut off.
uint32_t u32At(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24; }

// The first difference, for a readable failure.
std::string firstDifference(const Bytes& a, const Bytes& b) {
  // The common length is compared first. If it is equal, a difference can only lie in the sizes.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return "first difference at " + std::to_string(i);
  return a.size() == b.size() ? "equal" : "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

vuk::MapsetSummary summaryOf(PackageInputs& inputs, const vuk::MapSourceSettings& settings, uint32_t previewNumber) {
  vuk::Messages sink;
  auto summary = vuk::summarizeMapset(inputs.inputs(), settings, sink);
  EXPECT_TRUE(summary) << sink.text();
  // The settings hold no number for the preview map, so the test supplies it. It returns as the
  // number in the 'B' record and as the parent in the 'L' records.
  summary->previewMapNumber = previewNumber;
  return *summary;
}

vuk::MapSourceSettings productSettings(const std::string& name = "Test Set") {
  vuk::MapSourceSettings settings;
  // The IDs and the name are given as options, so the products named in the inputs do not matter
  // to the tests that use these settings.
  settings.familyId = 4321;
  settings.productId = 1;
  settings.mapsetName = name;
  settings.versionText = "1.2";
  return settings;
}

TEST(TdbWriter, Version4OfTwoRealMaps) {
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("map1252.img"));
  inputs.add(vuktest::dataPath("map1252b.img"));
  const vuk::MapSourceSettings settings = productSettings();
  // Setting the low eleven bits turns 43210002 (0x2935512) into 43210751 (0x29357ff), a number
  // neither map has.
  const uint32_t preview = 43210002 | 0x7ff;
  const vuk::MapsetSummary summary = summaryOf(inputs, settings, preview);

  Out p;
  // PID, FID and version come first, then the name twice with the word 100 between.
  p.u16(1).u16(4321).u16(407).text("Test Set").u16(100).text("Test Set");
  Bytes flags(41, 0);
  flags[1] = 18;  // the first level that is not inherited has 18 bits
  flags[2] = flags[3] = flags[4] = 1;
  flags[10] = 0x18;  // NOD subfiles: routing
  // The code page as a little-endian word: 1252 is 0x04e4, so e4 is stored before 04.
  flags[30] = 1252 & 0xff;
  flags[31] = 1252 >> 8;
  flags[34] = 0x10;
  flags[35] = 0x27;
  flags[38] = 1;
  flags[40] = 1;
  p.bytes(flags);
  Out d;
  d.u8(6).u8(1).u16(0).text("Test Set").u8(6).u8(1).u16(0).text("Installed by VukForge 1.2");
  Out r;
  r.u8(1).text("All");
  Out b;
  // The bounds are 24-bit units in the upper three bytes, so the lowest byte is 00. They enclose
  // both maps: the east edge is that of map 43210002, the west edge that of 43210001.
  b.u32(preview).u32(0).u32(0x23cd0700).u32(0x0ddc9800).u32(0x23c4a700).u32(0x0dcb7b00).text("Test Set");

  struct Map {
    uint32_t number;
    uint32_t east, west;
    std::vector<uint32_t> sizes;  // LBL, RGN, TRE, NET, NOD
  };
  const Map maps[] = {{43210001, 0x0dd3db00, 0x0dcb7b00, {1110, 1617, 750, 587, 4096}},
                      {43210002, 0x0ddc9800, 0x0dd43800, {1112, 1616, 743, 587, 4096}}};
  Bytes expected;
  for (const Bytes& part : {record('P', p), record('D', d), record('R', r), record('B', b)})
    expected.insert(expected.end(), part.begin(), part.end());
  for (const Map& m : maps) {
    char stored[16];
    std::snprintf(stored, sizeof stored, "I%07X", m.number);
    Out l;
    l.u32(m.number).u32(preview).u32(0x23cd0700).u32(m.east).u32(0x23c4a700).u32(m.west);
    // The two words are the number of subfiles plus one and the number itself, 6 and 5 for five
    // subfiles.
    l.text("MAP " + std::to_string(m.number)).u16(6).u16(5);
    for (uint32_t size : m.sizes) l.u32(size);
    l.u8(1).u8(1).u8(0).u32(256);
    // The names must follow the order of the sizes above, because nothing else in the record ties
    // a size to its subfile.
    for (const char* kind : {"LBL", "RGN", "TRE", "NET", "NOD"}) l.text(std::string(stored) + "." + kind);
    l.u16(0);
    const Bytes rec = record('L', l);
    expected.insert(expected.end(), rec.begin(), rec.end());
  }
  // Built only now, since its checksum has to cover all the records before it.
  const Bytes t = trailer(expected);
  expected.insert(expected.end(), t.begin(), t.end());

  const Bytes tdb = vuk::buildTdb(inputs.inputs(), summary, settings);
  EXPECT_EQ(tdb, expected) << firstDifference(tdb, expected);
}

// Classic maps of TRE, RGN and LBL only.
Bytes plainMaps() {
  // Map 6 has no LBL, so the two map records differ in their counts and in the length of their
  // size lists.
  return ImageBuilder()
      .add("00000005", "TRE", craftedTre(5, units(2), units(3), units(1), units(-1), {{0x81, 20}, {0, 23}}))
      .add("00000005", "RGN", Bytes(100, 1))
      .add("00000005", "LBL", vuktest::lblBytes(1250))
      .add("00000006", "TRE", craftedTre(6, units(4), units(3), units(2), units(-1)))
      .add("00000006", "RGN", Bytes(50, 1))
      .build()
      .bytes;
}

TEST(TdbWriter, Version3WhenAskedAndTheMapsAllowIt) {
  PackageInputs inputs;
  inputs.add(plainMaps());
  vuk::MapSourceSettings settings = productSettings("A");
  settings.tdbVersion3 = true;
  const vuk::MapsetSummary summary = summaryOf(inputs, settings, 99999999);
  // Version 3 needs both the option and a summary that does not ask for the extended layout. If
  // this failed, the bytes expected below would describe the wrong layout.
  ASSERT_EQ(vuk::tdbVersionOf(summary, settings), 300);

  Out p;
  p.u16(1).u16(4321).u16(300).text("A").u16(100).text("A");
  Out d;
  d.u8(6).u8(1).u16(0).text("A").u8(6).u8(1).u16(0).text("Installed by VukForge 1.2");
  Out b;
  b.u32(99999999).u32(0);
  // The cast comes before the shift so that the negative west edge is shifted as an unsigned bit
  // pattern. North 4 comes from map 6 and south 1 from map 5.
  for (int32_t v : {units(4), units(3), units(1), units(-1)}) b.u32(static_cast<uint32_t>(v) << 8);
  b.text("A");
  Out l5;
  l5.u32(5).u32(99999999);
  for (int32_t v : {units(2), units(3), units(1), units(-1)}) l5.u32(static_cast<uint32_t>(v) << 8);
  // This layout ends with a single byte after the sizes: no subfile names and no closing word. The
  // three subfiles give the words 4 and 3, and LBL comes last here, not first.
  l5.text("MAP 00000005").u16(4).u16(3).u32(100).u32(196).u32(200).u8(1);  // RGN, TRE, LBL
  Out l6;
  l6.u32(6).u32(99999999);
  for (int32_t v : {units(4), units(3), units(2), units(-1)}) l6.u32(static_cast<uint32_t>(v) << 8);
  l6.text("MAP 00000006").u16(3).u16(2).u32(50).u32(196).u8(1);  // RGN, TRE
  Bytes expected;
  // Neither an 'R' nor a 'T' record belongs to this version, so no checksum is appended.
  for (const Bytes& part : {record('P', p), record('D', d), record('B', b), record('L', l5), record('L', l6)})
    expected.insert(expected.end(), part.begin(), part.end());

  const Bytes tdb = vuk::buildTdb(inputs.inputs(), summary, settings);
  EXPECT_EQ(tdb, expected) << firstDifference(tdb, expected);

  // -r asks for the newer layout, with the marine flag.
  settings.marine = true;
  // The summary has to be made again, because the need for the extended layout is settled there
  // and not in buildTdb.
  const vuk::MapsetSummary marine = summaryOf(inputs, settings, 99999999);
  const Bytes v4 = vuk::buildTdb(inputs.inputs(), marine, settings);
  EXPECT_EQ(letters(v4), "PDRBLLT");
  const Bytes product = records(v4).front().second;
  EXPECT_EQ(product[4] | product[5] << 8, 407);
  // Six bytes of IDs and version, two names with their zero bytes, the word between them and 41
  // flags: 6 + 2 + 2 + 2 + 41 = 53 for a name of one character.
  EXPECT_EQ(product.size(), 2u * 1 + 51);
  // The flags start behind the 2 name characters and 10 other bytes, so this is flag 12.
  EXPECT_EQ(product[2 + 10 + 12], 1);  // marine flag
}

TEST(TdbWriter, LayoutChosenByTheMapsSubfiles) {
  struct Case {
    const char* what;
    const char* kind;  // a subfile beside TRE, RGN and LBL
    bool version3Option;
    uint16_t version;
    std::string letters;
  };
  // With -3, one NET, NOD, DEM or SRT is enough to move the package to version 407, while an RGN
  // is not. The letters change with the version, as 'R' and 'T' appear in 407 alone.
  const Case cases[] = {
      {"-3, classic maps", "RGN", true, 300, "PDBL"},
      {"without -3", "RGN", false, 407, "PDRBLT"},
      {"-3 and a NET", "NET", true, 407, "PDRBLT"},
      {"-3 and a NOD", "NOD", true, 407, "PDRBLT"},
      {"-3 and a DEM", "DEM", true, 407, "PDRBLT"},
      {"-3 and an SRT", "SRT", true, 407, "PDRBLT"},
  };
  for (const Case& c : cases) {
    PackageInputs inputs;
    inputs.add(ImageBuilder()
                   .add("00000005", "TRE", craftedTre(5, 10, 10, 0, 0))
                   .add("00000005", "LBL", vuktest::lblBytes(1252))
                   .add("00000005", c.kind, Bytes(64, 0))
                   .build()
                   .bytes);
    vuk::MapSourceSettings settings = productSettings();
    settings.tdbVersion3 = c.version3Option;
    const vuk::MapsetSummary summary = summaryOf(inputs, settings, 99999999);
    EXPECT_EQ(vuk::tdbVersionOf(summary, settings), c.version) << c.what;
    EXPECT_EQ(letters(vuk::buildTdb(inputs.inputs(), summary, settings)), c.letters) << c.what;
  }
}

// The listed part of a version 4 map record: count + 1, count, sizes,
// the fixed 7 bytes, names, and the closing zero word.
Bytes listedPart(const std::vector<std::pair<uint32_t, std::string>>& subfiles) {
  Out o;
  // Two subfiles with names like 00000009.TRE give the words 3 and 2 and a part of 4 + 8 + 7 + 26
  // + 2 = 47 bytes.
  o.u16(static_cast<uint16_t>(subfiles.size() + 1)).u16(static_cast<uint16_t>(subfiles.size()));
  for (const auto& s : subfiles) o.u32(s.first);
  o.u8(1).u8(1).u8(0).u32(256);
  for (const auto& s : subfiles) o.text(s.second);
  return o.u16(0).b;
}

// The map records of a TDB without the fields before the description.
std::vector<Bytes> mapRecordTails(const Bytes& tdb, const std::string& description) {
  // The 24 bytes skipped below are six 32-bit fields: number, parent and four bounds. The
  // description passed in must be the one written, or the cut lands in the wrong place.
  std::vector<Bytes> tails;
  for (const auto& [letter, payload] : records(tdb))
    if (letter == 'L') tails.emplace_back(payload.begin() + 24 + description.size() + 1, payload.end());
  return tails;
}

TEST(TdbWriter, MapRecordListsSubfilesByKindUnderTheirStoredNames) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint32_t>> subfiles;  // type and size, as in the input
    // Empty means the map keeps the name it has in the input.
    std::string storedName;
    // Size of a DEM to be added, ignored when the map has a DEM already or when the image was
    // found.
    uint32_t addedDem;
    std::vector<std::pair<uint32_t, std::string>> listed;
    std::vector<vuk::FoundSubfile> found;  // of an image that was there before the run
  };
  // Eight characters without a closing zero, as the array has no room for one.
  const std::array<char, 8> ownName = {'0', '0', '0', '0', '0', '0', '0', '9'};
  // The listed order follows the kind, not the input: SRT stands before GMP in the first input but
  // after it in the record. The found image also lists its DEM first, and its RGN has 12 bytes
  // where the input has 10, which shows that the sizes come from the found subfiles.
  const Case cases[] = {
      {"NT map: GMP first, SRT after it",
       {{"SRT", 30}, {"GMP", 264}},
       "I0000009",
       0,
       {{264, "I0000009.GMP"}, {30, "I0000009.SRT"}},
       {}},
      {"classic map with an added DEM: the DEM last, under the stored name",
       {{"TRE", 196}, {"RGN", 10}, {"LBL", 200}, {"NET", 11}, {"NOD", 12}},
       "I0000009",
       229,
       {{200, "I0000009.LBL"},
        {10, "I0000009.RGN"},
        {196, "I0000009.TRE"},
        {11, "I0000009.NET"},
        {12, "I0000009.NOD"},
        {229, "I0000009.DEM"}},
       {}},
      {"names kept: the added DEM takes the TRE's name",
       {{"TRE", 196}, {"RGN", 10}},
       "",
       101,
       {{10, "00000009.RGN"}, {196, "00000009.TRE"}, {101, "00000009.DEM"}},
       {}},
      {"a DEM of its own: nothing added",
       {{"TRE", 196}, {"DEM", 40}},
       "I0000009",
       101,
       {{196, "I0000009.TRE"}, {40, "I0000009.DEM"}},
       {}},
      {"an image found in the folder: what it holds, under its names, nothing added",
       {{"TRE", 196}, {"RGN", 10}},
       "I0000009",
       101,
       {{12, "00000009.RGN"}, {196, "00000009.TRE"}, {40, "00000009.DEM"}},
       {{vuk::kindDem, 40, ownName}, {vuk::kindRgn, 12, ownName}, {vuk::kindTre, 196, ownName}}},
  };
  for (const Case& c : cases) {
    ImageBuilder builder;
    for (const auto& [type, size] : c.subfiles) {
      Bytes data(size, 0);
      if (type == "TRE") data = craftedTre(9, 10, 10, 0, 0);
      if (type == "GMP") data = vuktest::gmpBytes(9, false, false);
      if (type == "LBL") data = vuktest::lblBytes(1252);
      // TRE, GMP and LBL data have the size their helper makes, so the table has to agree with it.
      // Otherwise a wrong number in the table would look like a fault of the writer.
      ASSERT_EQ(data.size(), size) << c.what << " " << type;
      builder.add("00000009", type, data);
    }
    PackageInputs inputs;
    inputs.add(builder.build().bytes);
    // A reference into the inputs, so the changes below reach buildTdb. They must be made before
    // the summary and the file are built.
    vuk::PackagedMap& map = inputs.map(0, "00000009");
    map.storedName = c.storedName;
    map.addedDemSize = c.addedDem;
    map.foundSubfiles = c.found;
    const vuk::MapSourceSettings settings = productSettings();
    const Bytes tdb = vuk::buildTdb(inputs.inputs(), summaryOf(inputs, settings, 99999999), settings);
    const auto tails = mapRecordTails(tdb, map.description);
    ASSERT_EQ(tails.size(), 1u) << c.what;
    EXPECT_EQ(tails[0], listedPart(c.listed)) << c.what;
  }
}

TEST(TdbWriter, WhichMapsGetARecord) {
  PackageInputs inputs;
  inputs.add(ImageBuilder()
                 .add("00000005", "TRE", craftedTre(5, 10, 10, 0, 0))
                 .add("00000006", "TRE", craftedTre(6, 10, 10, 0, 0))
                 .add("NONUMBER", "TRE", craftedTre(0, 10, 10, 0, 0))
                 .add("STYLE", "TYP", vuktest::typBytes(1252))
                 .build()
                 .bytes);
  inputs.map(0, "00000006").outOfArea = true;
  vuk::PackagedMap& unnumbered = inputs.map(0, "NONUMBER");
  // Its TRE has map number 0, so this value has to appear at the start of its record.
  unnumbered.outputNumber = 0x800123;
  unnumbered.description = "NO NUMBER";
  const vuk::MapSourceSettings settings = productSettings();
  const Bytes tdb = vuk::buildTdb(inputs.inputs(), summaryOf(inputs, settings, 99999999), settings);
  std::vector<uint32_t> numbers;
  for (const auto& [letter, payload] : records(tdb))
    if (letter == 'L') numbers.push_back(u32At(payload, 0));
  // Out of the area: none; no TRE information (the TYP): none; no number:
  // the output number.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{5, 0x800123}));
}

TEST(TdbWriter, ProductRecordLengthFollowsTheName) {
  PackageInputs inputs;
  inputs.add(plainMaps());
  vuk::MapSourceSettings settings = productSettings("N");
  // The lengths are those of a one-character name: 53 bytes with the 41 flags, and 6 + 2 + 2 + 2 =
  // 12 in version 3, which has none.
  EXPECT_EQ(records(vuk::buildTdb(inputs.inputs(), summaryOf(inputs, settings, 1), settings)).front().second.size(), 53u);
  settings.tdbVersion3 = true;
  EXPECT_EQ(records(vuk::buildTdb(inputs.inputs(), summaryOf(inputs, settings, 1), settings)).front().second.size(), 12u);
}

TEST(TdbWriter, DescriptionOfAtMost50Characters) {
  PackageInputs inputs;
  inputs.add(plainMaps());
  inputs.map(0, "00000005").description = std::string(60, 'd');
  const vuk::MapSourceSettings settings = productSettings();
  const Bytes tdb = vuk::buildTdb(inputs.inputs(), summaryOf(inputs, settings, 1), settings);
  // 'P', 'D', 'R' and 'B' come first, so index 4 is the first map record, that of map 5.
  const Bytes first = records(tdb).at(4).second;
  // 51 bytes are compared so that the zero byte directly behind the fiftieth character is checked
  // too.
  EXPECT_EQ(std::string(first.begin() + 24, first.begin() + 24 + 51), std::string(50, 'd') + '\0');
}

TEST(Crc32, KnownValuesAndPieces) {
  const std::string check = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
  EXPECT_EQ(vuk::crc32(bytes, 0), 0u);
  EXPECT_EQ(vuk::crc32(bytes, check.size()), 0xcbf43926u);
  // The result for the first four bytes is passed in as the start value. Continuing from it must
  // give the same as one call over all nine, so a file can be summed in pieces.
  EXPECT_EQ(vuk::crc32(bytes + 4, 5, vuk::crc32(bytes, 4)), 0xcbf43926u);
  const Bytes zeros(32, 0);
  EXPECT_EQ(vuk::crc32(zeros.data(), zeros.size()), 0x190a55adu);
}

// mkgmap's TDB for the same two maps, written by mkgmap --index --tdbfile,
// has the same records in the same order with the same field sizes; the
// values that depend on the writer (names, notice, the preview's number and
// a few fixed bytes) differ.
TEST(TdbWriter, SameStructureAsMkgmapsTdb) {
  const Bytes theirs = vuktest::readFile(vuktest::dataPath("index/fixidx.tdb"));
  PackageInputs inputs;
  inputs.add(vuktest::dataPath("map1252.img"));
  inputs.add(vuktest::dataPath("map1252b.img"));
  for (size_t i = 0; i < 2; ++i) inputs.inputs()[i].maps[0].storedName.clear();
  const vuk::MapSourceSettings settings = productSettings("VUK FIXTURES A");
  const Bytes ours = vuk::buildTdb(inputs.inputs(), summaryOf(inputs, settings, 43210000), settings);

  EXPECT_EQ(letters(theirs), "PDRBLLT");
  // The records are compared by position below, so both files must have the same letters in the
  // same order first.
  EXPECT_EQ(letters(ours), letters(theirs));
  const auto a = records(ours);
  const auto b = records(theirs);

  // 'P': PID, FID, version; two names with 100 between them; 41 flag bytes.
  for (const auto* rec : {&a[0].second, &b[0].second}) {
    EXPECT_EQ((*rec)[0] | (*rec)[1] << 8, 1);
    EXPECT_EQ((*rec)[2] | (*rec)[3] << 8, 4321);
    EXPECT_EQ((*rec)[4] | (*rec)[5] << 8, 407);
  }
  // The flags have no fixed offset, as both names before them vary in length, so the texts are
  // walked to their zero bytes.
  auto flagsOf = [](const Bytes& rec) {
    size_t at = 6;
    at = std::find(rec.begin() + at, rec.end(), 0) - rec.begin() + 1;
    EXPECT_EQ(rec.at(at) | rec.at(at + 1) << 8, 100);
    // The two bytes of the word 100 must be skipped, because its high byte is zero and would be
    // taken for the end of the second name.
    at = std::find(rec.begin() + at + 2, rec.end(), 0) - rec.begin() + 1;
    return Bytes(rec.begin() + at, rec.end());
  };
  const Bytes ourFlags = flagsOf(a[0].second);
  const Bytes theirFlags = flagsOf(b[0].second);
  ASSERT_EQ(ourFlags.size(), 41u);
  ASSERT_EQ(theirFlags.size(), 41u);
  // Just the flags that follow from the maps and the shared settings are compared. The others may
  // differ between the two writers.
  for (size_t at : {1, 2, 3, 4, 10, 12, 30, 31, 34, 35, 38, 39}) EXPECT_EQ(ourFlags[at], theirFlags[at]) << at;

  // 'B': number, a zero word and the product's bounds.
  EXPECT_EQ(Bytes(a[3].second.begin() + 4, a[3].second.begin() + 24),
            Bytes(b[3].second.begin() + 4, b[3].second.begin() + 24));

  // 'L': output number, the parent, bounds, description, counts, sizes,
  // 7 bytes, 13-byte names. mkgmap lists RGN, TRE, LBL, NET, NOD and ends
  // behind the names; the sizes and names are the same set.
  for (size_t i = 4; i < 6; ++i) {
    const Bytes& mine = a[i].second;
    const Bytes& their = b[i].second;
    // The comparison skips bytes 4 to 7, the parent, since each writer picks its own number for
    // the preview map.
    EXPECT_EQ(Bytes(mine.begin(), mine.begin() + 4), Bytes(their.begin(), their.begin() + 4));
    EXPECT_EQ(Bytes(mine.begin() + 8, mine.begin() + 24), Bytes(their.begin() + 8, their.begin() + 24));
    auto afterText = [](const Bytes& rec) { return std::find(rec.begin() + 24, rec.end(), 0) - rec.begin() + 1; };
    const size_t ma = afterText(mine);
    const size_t ta = afterText(their);
    // The count is read from their record and used for both. This holds because the two count
    // words of our record are compared with theirs before the lists are read.
    const uint16_t count = static_cast<uint16_t>(their[ta + 2] | their[ta + 3] << 8);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Bytes(mine.begin() + ma, mine.begin() + ma + 4), Bytes(their.begin() + ta, their.begin() + ta + 4));
    // Sets, because the two writers order the subfiles differently. They keep duplicates, so two
    // subfiles of equal size still count as two.
    std::multiset<uint32_t> mySizes, theirSizes;
    std::multiset<std::string> myNames, theirNames;
    for (size_t k = 0; k < count; ++k) {
      mySizes.insert(u32At(mine, ma + 4 + 4 * k));
      theirSizes.insert(u32At(their, ta + 4 + 4 * k));
      // The names start behind the count words, the sizes and the 7 fixed bytes, for five subfiles
      // at 4 + 20 + 7 = 31. A name takes 8 characters, a dot, 3 characters and a zero byte, 13 in
      // all.
      const size_t mn = ma + 4 + 4 * count + 7 + 13 * k;
      const size_t tn = ta + 4 + 4 * count + 7 + 13 * k;
      myNames.insert(std::string(mine.begin() + mn, mine.begin() + mn + 13));
      theirNames.insert(std::string(their.begin() + tn, their.begin() + tn + 13));
    }
    EXPECT_EQ(mySizes, theirSizes);
    EXPECT_EQ(myNames, theirNames);
    // A subfile takes 17 bytes, 4 for its size and 13 for its name. Our record has 2 more for the
    // closing zero word.
    EXPECT_EQ(mine.size(), ma + 4 + 17u * count + 7 + 2);
    EXPECT_EQ(their.size(), ta + 4 + 17u * count + 7);
  }

  // 'T': 20 bytes, the CRC-32 of everything before it in bytes 2, 9, 12, 17.
  for (const Bytes* file : {&ours, &theirs}) {
    const Bytes t = records(*file).back().second;
    ASSERT_EQ(t.size(), 20u);
    // The trailer record is left out of its own checksum: 3 bytes of letter and length plus 20 of
    // payload make 23.
    const uint32_t crc = slowCrc(*file, file->size() - 23);
    // Both implementations run over whole files here, and the check on mkgmap's file shows that
    // the byte positions are not just our own reading.
    EXPECT_EQ(vuk::crc32(file->data(), file->size() - 23), crc);
    Bytes expected(20, 0);
    expected[2] = static_cast<uint8_t>(crc >> 24);
    expected[9] = static_cast<uint8_t>(crc >> 16);
    expected[12] = static_cast<uint8_t>(crc >> 8);
    expected[17] = static_cast<uint8_t>(crc);
    EXPECT_EQ(t, expected);
  }
}

}  // namespace

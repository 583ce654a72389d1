// The GMP subfile that the NT conversion builds in memory from a classic
// map: real routable maps made by mkgmap, copies of them with patched
// headers at the exact length limits, and small crafted maps for the RGN
// extra area, the NET cut and headers that claim more than their subfiles.
// The expected layout and every offset field are worked out here from the
// bytes of the classic subfiles and the relocation rules, field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "img/block_io.h"
#include "img/load.h"
#include "nt/nt_map.h"
#include "image_view.h"
#include "test_support.h"

namespace {

using vuktest::u16;
using vuktest::u32;

using vuk::ImgFile;
using vuk::ImgMap;
using Bytes = std::vector<uint8_t>;


// An offset field and the header length from which on it is relocated.
struct Field {
  uint32_t offset;
  uint32_t minLength;
};

// The parts in the order of the GMP, with the field of the GMP header that
// holds where each header starts, and their relocated offset fields.
constexpr int partCount = 6;
const char* const partTypes[partCount] = {"TRE", "RGN", "LBL", "NET", "NOD", "DEM"};
const uint32_t partKinds[partCount] = {vuk::kindTre, vuk::kindRgn, vuk::kindLbl,
                                       vuk::kindNet, vuk::kindNod, vuk::kindDem};
constexpr uint32_t gmpPartFields[partCount] = {25, 29, 33, 37, 41, 45};
enum { tre, rgn, lbl, net, nod, dem };

const std::vector<Field> partFields[partCount] = {
    {{33, 41}, {41, 49}, {49, 59}, {74, 84}, {88, 98}, {102, 112}, {124, 134}, {138, 148}, {174, 184}, {188, 198}},
    {{21, 29}, {29, 37}, {57, 65}, {85, 93}, {113, 121}},
    {{21, 29},   {31, 41},   {45, 55},   {59, 69},   {73, 83},   {87, 95},   {100, 110}, {114, 124}, {128, 138},
     {142, 152}, {156, 166}, {176, 184}, {184, 194}, {196, 206}, {208, 216}, {222, 230}, {236, 244}, {250, 258},
     {264, 272}, {278, 286}, {292, 300}, {306, 314}, {320, 328}, {334, 342}, {346, 354}, {360, 368}, {374, 382},
     {388, 398}, {402, 410}, {410, 418}, {422, 430}, {434, 442}, {446, 454}, {458, 466}, {472, 480}, {486, 494}},
    {{21, 29}, {30, 38}, {39, 49}, {67, 75}, {76, 84}, {86, 94}},
    {{21, 29}, {37, 45}, {49, 57}, {63, 71}},
    {{33, 37}},
};

constexpr uint32_t allKinds = ~0u;
// What -q leaves out of classic maps.
constexpr uint32_t withoutNodAndDem = ~((1u << vuk::kindNod) | (1u << vuk::kindDem));

// A container in a temporary folder, loaded as the tool loads it and opened
// again for the block reads of the conversion.
struct OpenImage : vuktest::LoadedImage {
  vuk::FileSource source;
  explicit OpenImage(const Bytes& bytes) : LoadedImage(bytes) {
    if (loaded) loaded = !source.open(file.path).failed();
  }
  const ImgMap* classicMap() const {
    for (const ImgMap& map : file.maps)
      if (map.mapClass == vuk::classMpc) return &map;
    return nullptr;
  }
  // The bytes of the map's subfile of a kind; none when the map has none.
  std::optional<Bytes> subfile(uint32_t kind) const {
    const ImgMap* map = classicMap();
    for (uint32_t i = 0; map != nullptr && i < map->subfileCount; ++i) {
      const vuk::Subfile& s = file.subfiles.at(map->firstSubfile + i);
      if (s.kind != kind) continue;
      Bytes bytes(s.size);
      if (vuk::readSubfileBytes(file, source, s, 0, bytes.data(), s.size).failed()) return std::nullopt;
      return bytes;
    }
    return std::nullopt;
  }
};

struct Converted {
  bool ok = false;
  std::string output;
  Bytes gmp;
  std::array<char, 8> name{};
};

Converted convert(OpenImage& image, uint32_t selected = allKinds) {
  Converted result;
  const ImgMap* map = image.classicMap();
  if (map == nullptr) {
    ADD_FAILURE() << "no classic map";
    return result;
  }
  // Everything goes to standard output, where the reads of the input print.
  result.output = vuktest::captureOutput([&] {
    vuk::NtConverter converter;
    result.ok =
        converter.convert(image.file, image.source, image.file.subfilesOf(*map), selected, vuktest::stdoutSink());
    if (result.ok) {
      for (std::span<const uint8_t> piece : converter.pieces()) result.gmp.insert(result.gmp.end(), piece.begin(), piece.end());
      result.name = converter.name();
    }
  });
  return result;
}

// Where one part is expected inside the GMP.
struct PartLayout {
  bool present = false;
  Bytes classic;
  Bytes header;               // the classic header part as it is copied (a NET length cut)
  uint32_t headerLength = 0;
  uint32_t headerPart = 0;
  uint32_t headerStart = 0;
  uint32_t dataStart = 0;
};
using Layout = std::array<PartLayout, partCount>;

// The header parts follow the 63 bytes of the GMP header one after another;
// the data follows in the same order. A TRE header part reaches up to its
// first section (the smallest of the offsets at 0x21, 0x29, 0x31, 0x4a,
// 0x58 and 0x66, at most 1024), an RGN header part up to its data (0x15).
Layout expectedLayout(const OpenImage& image, uint32_t selected) {
  Layout layout;
  uint32_t at = 63;
  for (int p = 0; p < partCount; ++p) {
    PartLayout& part = layout[p];
    std::optional<Bytes> bytes = (selected & (1u << partKinds[p])) ? image.subfile(partKinds[p]) : std::nullopt;
    if (!bytes) continue;
    part.present = true;
    part.classic = *bytes;
    const uint32_t size = static_cast<uint32_t>(part.classic.size());
    part.headerLength = u16(part.classic, 0);
    if (p == net && part.headerLength > size) part.headerLength = size;
    part.headerPart = part.headerLength;
    if (p == tre) {
      uint32_t firstSection = std::min(size, 1024u);
      for (uint32_t field : {0x21u, 0x29u, 0x31u, 0x4au, 0x58u, 0x66u})
        firstSection = std::min(firstSection, u32(part.classic, field));
      part.headerPart = std::max(part.headerPart, firstSection);
    }
    if (p == rgn) part.headerPart = std::max(part.headerPart, u32(part.classic, 21));
    part.header.assign(part.classic.begin(), part.classic.begin() + part.headerPart);
    if (p == net && part.headerLength != u16(part.classic, 0)) {
      part.header[0] = static_cast<uint8_t>(part.headerLength);
      part.header[1] = static_cast<uint8_t>(part.headerLength >> 8);
    }
    part.headerStart = at;
    at += part.headerPart;
  }
  for (PartLayout& part : layout) {
    if (!part.present) continue;
    part.dataStart = at;
    at += static_cast<uint32_t>(part.classic.size()) - part.headerPart;
  }
  return layout;
}

uint32_t sizeOf(const Layout& layout) {
  uint32_t size = 63;
  for (const PartLayout& part : layout) size += static_cast<uint32_t>(part.classic.size());
  return size;
}

// Checks one offset that was relocated: 0 stays 0; any other value moves by
// the displacement of the part's data, and where it pointed into the data
// of the classic subfile it points at the same bytes in the GMP.
void expectRelocated(const Bytes& gmp, uint32_t gmpAt, const PartLayout& part, uint32_t classicValue,
                     const std::string& what) {
  SCOPED_TRACE(what);
  const uint32_t value = u32(gmp, gmpAt);
  if (classicValue == 0) {
    EXPECT_EQ(value, 0u);
    return;
  }
  EXPECT_EQ(value, classicValue + (part.dataStart - part.headerPart));
  const uint32_t size = static_cast<uint32_t>(part.classic.size());
  if (classicValue < part.headerPart || classicValue >= size) return;
  const uint32_t count = std::min(16u, size - classicValue);
  ASSERT_LE(static_cast<uint64_t>(value) + count, gmp.size());
  EXPECT_TRUE(std::equal(part.classic.begin() + classicValue, part.classic.begin() + classicValue + count,
                         gmp.begin() + value));
}

// Checks one part and returns how many of its header fields were relocated:
// the header part is the classic one except for the relocated fields (and
// the offset in the RGN extra area), the data follows unchanged except for
// the offsets in the DEM level records.
int expectPart(const Bytes& gmp, int p, const PartLayout& part) {
  SCOPED_TRACE(partTypes[p]);
  const uint32_t size = static_cast<uint32_t>(part.classic.size());
  std::vector<bool> changed(size, false);  // positions in the classic subfile
  int relocated = 0;
  auto relocate = [&](uint32_t at, const std::string& what) {
    for (uint32_t i = 0; i < 4; ++i) changed[at + i] = true;
    const uint32_t gmpAt = at < part.headerPart ? part.headerStart + at : part.dataStart + (at - part.headerPart);
    expectRelocated(gmp, gmpAt, part, u32(part.classic, at), what);
  };
  for (const Field& field : partFields[p])
    if (part.headerLength >= field.minLength && field.offset + 4 <= part.headerPart) {
      relocate(field.offset, "field " + std::to_string(field.offset));
      ++relocated;
    }
  if (p == rgn && part.headerPart >= part.headerLength + 2) {
    // The extra area's own length decides: its offset at 2 from length 10 on.
    const uint32_t area = part.headerLength;
    if (u16(part.classic, area) >= 10 && area + 6 <= part.headerPart) relocate(area + 2, "extra area");
  }
  if (p == dem) {
    const uint32_t count = u16(part.classic, 25), recordSize = u16(part.classic, 31), records = u32(part.classic, 33);
    for (uint32_t level = 0; level < count; ++level) {
      const uint32_t record = records + level * recordSize;
      if (recordSize >= 36) relocate(record + 32, "level " + std::to_string(level) + " first offset");
      if (recordSize >= 40) relocate(record + 36, "level " + std::to_string(level) + " second offset");
    }
  }
  for (uint32_t i = 0; i < size; ++i) {
    if (changed[i]) continue;
    const uint8_t expected = i < part.headerPart ? part.header[i] : part.classic[i];
    const uint32_t at = i < part.headerPart ? part.headerStart + i : part.dataStart + (i - part.headerPart);
    if (gmp.at(at) != expected) {
      ADD_FAILURE() << "byte " << i << " of the part differs";
      break;
    }
  }
  return relocated;
}

// The whole GMP: size, header bytes, where each part starts, every part.
// Returns the number of relocated header fields per part.
std::array<int, partCount> expectGmp(const Bytes& gmp, const Layout& layout, const Bytes& treBytes) {
  std::array<int, partCount> relocated{};
  EXPECT_EQ(gmp.size(), sizeOf(layout));
  if (gmp.size() != sizeOf(layout)) return relocated;
  EXPECT_EQ(u16(gmp, 0), 53u);
  EXPECT_EQ(std::string(gmp.begin() + 2, gmp.begin() + 12), "GARMIN GMP");
  EXPECT_EQ(gmp[12], 1);
  EXPECT_EQ(gmp[13], 0);
  EXPECT_TRUE(std::equal(treBytes.begin() + 14, treBytes.begin() + 21, gmp.begin() + 14)) << "date of the TRE";
  EXPECT_EQ(u32(gmp, 21), 0u);
  EXPECT_EQ(u32(gmp, 49), 0u);
  EXPECT_EQ(std::string(gmp.begin() + 53, gmp.begin() + 61), "VukForge");
  EXPECT_EQ(u16(gmp, 61), 0u);
  for (int p = 0; p < partCount; ++p) {
    EXPECT_EQ(u32(gmp, gmpPartFields[p]), layout[p].present ? layout[p].headerStart : 0u) << partTypes[p];
    if (layout[p].present) relocated[p] = expectPart(gmp, p, layout[p]);
  }
  return relocated;
}

// Where the first block of the subfile of a type starts in an mkgmap image
// (its entries begin at 0x400; part 0 is the first entry of a subfile).
size_t subfileStart(const Bytes& image, const std::string& type) {
  const uint32_t blockSize = 1u << (image.at(0x61) + image.at(0x62));
  for (size_t entry = 0x400; entry + 512 <= image.size() && image[entry] == 1; entry += 512)
    if (std::memcmp(&image[entry + 9], type.data(), 3) == 0 && u16(image, entry + 0x10) == 0)
      return static_cast<size_t>(u16(image, entry + 0x20)) * blockSize;
  ADD_FAILURE() << "no " << type << " subfile";
  return 0;
}

// A fixture with a 16- or 32-bit value patched into one of its subfiles.
struct Patch {
  const char* type;
  uint32_t at;
  uint32_t value;
  int width;  // 2 or 4 bytes
};

Bytes patchedFixture(const std::string& fixture, std::initializer_list<Patch> patches) {
  Bytes bytes = vuktest::readFile(vuktest::dataPath(fixture));
  for (const Patch& patch : patches) {
    const size_t at = subfileStart(bytes, patch.type) + patch.at;
    for (int i = 0; i < patch.width; ++i) bytes.at(at + i) = static_cast<uint8_t>(patch.value >> (8 * i));
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Real maps.

struct FixtureCase {
  const char* name;
  const char* fixture;
  uint32_t selected;
  std::array<bool, partCount> parts;  // the parts the GMP holds
};

class NtMapFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(NtMapFixture, PartsFollowTheGmpHeaderWithTheirOffsetsRelocated) {
  const FixtureCase& c = GetParam();
  OpenImage image(vuktest::readFile(vuktest::dataPath(c.fixture)));
  ASSERT_TRUE(image.loaded);
  const Layout layout = expectedLayout(image, c.selected);
  for (int p = 0; p < partCount; ++p) EXPECT_EQ(layout[p].present, c.parts[p]) << partTypes[p];

  Converted result = convert(image, c.selected);
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(std::string(result.name.data(), 8), image.classicMap()->nameText());
  const std::array<int, partCount> relocated = expectGmp(result.gmp, layout, layout[tre].classic);
  // mkgmap's headers: TRE 188, RGN 125, LBL 196, NET 55, NOD 127, DEM 41 bytes.
  const std::array<int, partCount> fullHeaders = {9, 5, 13, 3, 4, 1};
  for (int p = 0; p < partCount; ++p)
    if (layout[p].present) {
      EXPECT_EQ(relocated[p], fullHeaders[p]) << partTypes[p];
    }
}

TEST_P(NtMapFixture, ReaderTakesTheGmpAsTheSameMapInNtFormat) {
  const FixtureCase& c = GetParam();
  OpenImage classic(vuktest::readFile(vuktest::dataPath(c.fixture)));
  ASSERT_TRUE(classic.loaded);
  Converted result = convert(classic, c.selected);
  ASSERT_TRUE(result.ok) << result.output;

  OpenImage nt(vuktest::ImageBuilder().add(std::string(result.name.data(), 8), "GMP", result.gmp).build().bytes);
  ASSERT_TRUE(nt.loaded);
  ASSERT_EQ(nt.file.maps.size(), 1u);
  const ImgMap& map = nt.file.maps[0];
  const ImgMap& before = *classic.classicMap();
  EXPECT_EQ(map.mapClass, vuk::classNt);
  EXPECT_EQ(map.mapNumber, before.mapNumber);
  EXPECT_EQ(nt.file.codePage(map), classic.file.codePage(before));
  const vuk::TreInfo* tre = nt.file.tre(map);
  const vuk::TreInfo* treBefore = classic.file.tre(before);
  ASSERT_NE(tre, nullptr);
  ASSERT_NE(treBefore, nullptr);
  EXPECT_EQ(tre->levelTable, treBefore->levelTable);
  EXPECT_EQ(std::memcmp(tre->header.data() + 0x15, treBefore->header.data() + 0x15, 12), 0) << "bounds";
  EXPECT_EQ(nt.file.hasNod(map), c.parts[nod]);
  EXPECT_EQ(nt.file.hasDem(map), c.parts[dem]);
  if (c.parts[dem]) {
    const vuk::DemInfo* dem = nt.file.dem(map);
    const vuk::DemInfo* demBefore = classic.file.dem(before);
    ASSERT_NE(dem, nullptr);
    ASSERT_NE(demBefore, nullptr);
    EXPECT_EQ(dem->recordCount, demBefore->recordCount);
    EXPECT_EQ(dem->recordSize, demBefore->recordSize);
    ASSERT_FALSE(dem->firstRecord.empty());
    EXPECT_EQ(std::memcmp(dem->firstRecord.data(), demBefore->firstRecord.data(), 32), 0);
  }
}

constexpr std::array<bool, partCount> routable = {true, true, true, true, true, false};
constexpr std::array<bool, partCount> routableWithDem = {true, true, true, true, true, true};
constexpr std::array<bool, partCount> withoutRouting = {true, true, true, true, false, false};

INSTANTIATE_TEST_SUITE_P(
    Maps, NtMapFixture,
    testing::Values(FixtureCase{"Map1252", "map1252.img", allKinds, routable},
                    FixtureCase{"Map1252b", "map1252b.img", allKinds, routable},
                    FixtureCase{"Map1252WithoutRouting", "map1252.img", withoutNodAndDem, withoutRouting},
                    FixtureCase{"MapDem", "mapdem.img", allKinds, routableWithDem},
                    FixtureCase{"MapDemWithoutRoutingAndDem", "mapdem.img", withoutNodAndDem, withoutRouting},
                    // A DEM of more than 240 blocks, read through two entries.
                    FixtureCase{"MapBigDem", "mapbigdem.img", allKinds, routableWithDem},
                    FixtureCase{"MapBigDemWithoutRoutingAndDem", "mapbigdem.img", withoutNodAndDem, withoutRouting},
                    FixtureCase{"Map1252TreRgnLblOnly", "map1252.img",
                                (1u << vuk::kindTre) | (1u << vuk::kindRgn) | (1u << vuk::kindLbl),
                                {true, true, true, false, false, false}}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

TEST(NtMap, TreHeaderPartReachesTheFirstSection) {
  // mkgmap writes its licence text between the 188-byte TRE header and the
  // zoom-level table, the first section, at 597 (0x21).
  OpenImage image(vuktest::readFile(vuktest::dataPath("map1252.img")));
  ASSERT_TRUE(image.loaded);
  const Bytes treBytes = *image.subfile(vuk::kindTre);
  ASSERT_EQ(u16(treBytes, 0), 188u);
  ASSERT_EQ(u32(treBytes, 0x21), 597u);
  const std::string text = "Map data (c) OpenStreetMap";
  ASSERT_EQ(std::string(treBytes.begin() + 188, treBytes.begin() + 188 + text.size()), text);

  Converted result = convert(image);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(u32(result.gmp, 25), 63u);
  EXPECT_EQ(u32(result.gmp, 29), 63u + 597u) << "the RGN header follows the free text";
  EXPECT_EQ(std::string(result.gmp.begin() + 63 + 188, result.gmp.begin() + 63 + 188 + text.size()), text);
  EXPECT_TRUE(std::equal(treBytes.begin() + 188, treBytes.begin() + 597, result.gmp.begin() + 63 + 188));
}

TEST(NtMap, ZeroOffsetsStayZero) {
  // mkgmap leaves the RGN sections at 29, 57, 85 and 113 and the TRE product
  // section (174) empty.
  OpenImage image(vuktest::readFile(vuktest::dataPath("map1252.img")));
  ASSERT_TRUE(image.loaded);
  const Bytes rgnBytes = *image.subfile(vuk::kindRgn);
  const Bytes treBytes = *image.subfile(vuk::kindTre);
  Converted result = convert(image);
  ASSERT_TRUE(result.ok);
  const uint32_t rgnStart = u32(result.gmp, 29);
  for (uint32_t at : {29u, 57u, 85u, 113u}) {
    ASSERT_EQ(u32(rgnBytes, at), 0u) << at;
    EXPECT_EQ(u32(result.gmp, rgnStart + at), 0u) << at;
  }
  ASSERT_EQ(u32(treBytes, 174), 0u);
  EXPECT_EQ(u32(result.gmp, 63 + 174), 0u);
  // The RGN data offset beside them moved.
  EXPECT_NE(u32(result.gmp, rgnStart + 21), u32(rgnBytes, 21));
}

// ---------------------------------------------------------------------------
// The exact header limits, on copies of real maps with a patched header.

struct LimitCase {
  const char* name;
  const char* fixture;
  Patch patch;
  const char* output;  // nullptr: the conversion succeeds
  int part;
  int relocated;       // header fields relocated when it succeeds
};

class NtMapLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(NtMapLimit, HeaderLengthDecidesAcceptanceAndRelocatedFields) {
  const LimitCase& c = GetParam();
  OpenImage image(patchedFixture(c.fixture, {c.patch}));
  ASSERT_TRUE(image.loaded);
  Converted result = convert(image);
  if (c.output != nullptr) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.output, c.output);
    EXPECT_TRUE(result.gmp.empty());
    return;
  }
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(result.output, "");
  const Layout layout = expectedLayout(image, allKinds);
  const std::array<int, partCount> relocated = expectGmp(result.gmp, layout, layout[tre].classic);
  EXPECT_EQ(relocated[c.part], c.relocated);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, NtMapLimit,
    testing::Values(
        LimitCase{"Tre211", "map1252.img", {"TRE", 0, 211, 2}, nullptr, tre, 10},
        LimitCase{"Tre212", "map1252.img", {"TRE", 0, 212, 2}, "Unknown TRE header format.\n", tre, 0},
        LimitCase{"Rgn125", "map1252.img", {"RGN", 0, 125, 2}, nullptr, rgn, 5},
        LimitCase{"Rgn126", "map1252.img", {"RGN", 0, 126, 2}, "Unknown RGN header format.\n", rgn, 0},
        LimitCase{"Lbl493", "map1252.img", {"LBL", 0, 493, 2}, nullptr, lbl, 35},
        LimitCase{"Lbl498", "map1252.img", {"LBL", 0, 498, 2}, nullptr, lbl, 36},
        LimitCase{"Lbl499", "map1252.img", {"LBL", 0, 499, 2}, "Unknown LBL header format.\n", lbl, 0},
        LimitCase{"Net48", "map1252.img", {"NET", 0, 48, 2}, nullptr, net, 2},
        LimitCase{"Net100", "map1252.img", {"NET", 0, 100, 2}, nullptr, net, 6},
        LimitCase{"Net101", "map1252.img", {"NET", 0, 101, 2}, "Unknown NET header format.\n", net, 0},
        // A NET header longer than its subfile is cut to it: 587 is too long.
        LimitCase{"NetBeyond", "map1252.img", {"NET", 0, 600, 2}, "Unknown NET header format.\n", net, 0},
        LimitCase{"Nod127", "map1252.img", {"NOD", 0, 127, 2}, nullptr, nod, 4},
        LimitCase{"Nod128", "map1252.img", {"NOD", 0, 128, 2}, "Unknown NOD header format.\n", nod, 0},
        LimitCase{"Nod70", "map1252.img", {"NOD", 0, 70, 2}, nullptr, nod, 3},
        LimitCase{"Dem37", "mapdem.img", {"DEM", 0, 37, 2}, nullptr, dem, 1},
        LimitCase{"Dem36", "mapdem.img", {"DEM", 0, 36, 2}, "", dem, 0},
        LimitCase{"Dem41", "mapdem.img", {"DEM", 0, 41, 2}, nullptr, dem, 1},
        LimitCase{"Dem42", "mapdem.img", {"DEM", 0, 42, 2}, "Unknown DEM header format.\n", dem, 0},
        // The level records: their first offset from 36 bytes on, both from 40.
        LimitCase{"DemRecord35", "mapdem.img", {"DEM", 31, 35, 2}, nullptr, dem, 1},
        LimitCase{"DemRecord36", "mapdem.img", {"DEM", 31, 36, 2}, nullptr, dem, 1},
        LimitCase{"DemRecord39", "mapdem.img", {"DEM", 31, 39, 2}, nullptr, dem, 1},
        LimitCase{"DemRecord40", "mapdem.img", {"DEM", 31, 40, 2}, nullptr, dem, 1},
        LimitCase{"DemRecord61", "mapdem.img", {"DEM", 31, 61, 2}, "", dem, 0}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(NtMap, DemLevelRecordOffsetsPointAtTheSameBytes) {
  // mapdem.img: two level records of 60 bytes; both offsets of each record
  // move with the DEM data (checked byte by byte in expectPart).
  OpenImage image(vuktest::readFile(vuktest::dataPath("mapdem.img")));
  ASSERT_TRUE(image.loaded);
  const Bytes demBytes = *image.subfile(vuk::kindDem);
  ASSERT_EQ(u16(demBytes, 25), 2u);
  ASSERT_EQ(u16(demBytes, 31), 60u);
  Converted result = convert(image);
  ASSERT_TRUE(result.ok);
  const Layout layout = expectedLayout(image, allKinds);
  expectGmp(result.gmp, layout, layout[tre].classic);
  // Follow the records from the relocated header in the GMP.
  const PartLayout& part = layout[dem];
  const uint32_t records = u32(result.gmp, part.headerStart + 33);
  for (uint32_t level = 0; level < 2; ++level) {
    const uint32_t classicRecord = u32(demBytes, 33) + level * 60;
    for (uint32_t at : {32u, 36u}) {
      const uint32_t before = u32(demBytes, classicRecord + at);
      const uint32_t after = u32(result.gmp, records + level * 60 + at);
      ASSERT_NE(before, 0u);
      ASSERT_LT(before + 16, demBytes.size());
      EXPECT_TRUE(std::equal(demBytes.begin() + before, demBytes.begin() + before + 16, result.gmp.begin() + after));
    }
  }
}

// ---------------------------------------------------------------------------
// Crafted maps: a TRE of 188 bytes (its zoom-level table right behind it) and
// one more part.

Bytes craftedMapImage(const std::string& type, const Bytes& part) {
  return vuktest::ImageBuilder().add("00000001", "TRE", vuktest::treBytes(1)).add("00000001", type, part).build().bytes;
}

// An RGN of 125 header bytes whose data starts areaBytes later: the extra
// area holds its own length and an offset into the RGN data.
Bytes rgnWithArea(uint32_t areaBytes, uint16_t areaLength) {
  const uint32_t dataStart = 125 + areaBytes;
  Bytes b = vuktest::patternBytes(dataStart + 64);
  std::fill(b.begin(), b.begin() + dataStart, 0);
  vuktest::putU16(b, 0, 125);
  vuktest::putText(b, 2, "GARMIN RGN");
  vuktest::putU32(b, 21, dataStart);
  vuktest::putU32(b, 25, 64);
  if (areaBytes >= 2) vuktest::putU16(b, 125, areaLength);
  if (areaBytes >= 6) vuktest::putU32(b, 127, dataStart + 8);
  return b;
}

struct AreaCase {
  const char* name;
  uint32_t areaBytes;
  uint16_t areaLength;
  const char* output;  // nullptr: succeeds
  bool relocated;
};

class NtMapRgnArea : public testing::TestWithParam<AreaCase> {};

TEST_P(NtMapRgnArea, ExtraAreaTravelsWithTheRgnHeader) {
  const AreaCase& c = GetParam();
  OpenImage image(craftedMapImage("RGN", rgnWithArea(c.areaBytes, c.areaLength)));
  ASSERT_TRUE(image.loaded);
  Converted result = convert(image);
  if (c.output != nullptr) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.output, c.output);
    return;
  }
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(result.output, "");
  const Layout layout = expectedLayout(image, allKinds);
  EXPECT_EQ(layout[rgn].headerPart, 125 + c.areaBytes);
  expectGmp(result.gmp, layout, layout[tre].classic);
  if (c.areaBytes >= 6) {
    const uint32_t classicOffset = 125 + c.areaBytes + 8;
    const uint32_t offset = u32(result.gmp, layout[rgn].headerStart + 127);
    EXPECT_EQ(offset != classicOffset, c.relocated);
    if (c.relocated) {
      EXPECT_EQ(offset, layout[rgn].dataStart + 8);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, NtMapRgnArea,
    testing::Values(AreaCase{"None", 0, 0, nullptr, false},  // data right behind the header
                    AreaCase{"OneByte", 1, 0, nullptr, false},  // too short to hold a length
                    AreaCase{"Length9", 16, 9, nullptr, false},
                    AreaCase{"Length10", 16, 10, nullptr, true},
                    AreaCase{"Length14", 16, 14, nullptr, true},
                    AreaCase{"Length15", 16, 15, "Unknown RGN_EXT header format.\n", false},
                    AreaCase{"LongerThanItself", 8, 12, "", false}),
    [](const testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.name); });

TEST(NtMap, NetHeaderLongerThanItsSubfileIsCutToIt) {
  // An 80-byte NET whose header claims 90 bytes: the whole subfile becomes
  // its header part, with the length field set to 80, so the offsets up to
  // the one at 67 (needing 75 bytes) move and the one at 76 does not.
  Bytes b(80, 0);
  vuktest::putU16(b, 0, 90);
  vuktest::putText(b, 2, "GARMIN NET");
  for (uint32_t at : {21u, 30u, 39u, 67u, 76u}) vuktest::putU32(b, at, at + 1);
  OpenImage image(craftedMapImage("NET", b));
  ASSERT_TRUE(image.loaded);
  Converted result = convert(image);
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(result.output, "");
  const Layout layout = expectedLayout(image, allKinds);
  ASSERT_EQ(layout[net].headerPart, 80u);
  EXPECT_EQ(u16(result.gmp, layout[net].headerStart), 80u);
  EXPECT_EQ(expectGmp(result.gmp, layout, layout[tre].classic)[net], 4);
  EXPECT_EQ(u32(result.gmp, layout[net].headerStart + 76), 77u);
}

// ---------------------------------------------------------------------------
// Maps the conversion refuses without a message: nothing is taken from beyond
// a subfile's bytes.

Bytes treOnly(uint16_t headerLength, uint32_t size) {
  Bytes b(size, 0);
  vuktest::putU16(b, 0, headerLength);
  vuktest::putText(b, 2, "GARMIN TRE");
  vuktest::putU32(b, 0x21, 190);  // zoom-level table
  vuktest::putU32(b, 0x25, 4);
  return vuktest::ImageBuilder().add("00000001", "TRE", b).build().bytes;
}

Bytes lblClaiming(uint16_t headerLength) {
  Bytes b = vuktest::lblBytes(1252);  // 200 bytes
  vuktest::putU16(b, 0, headerLength);
  return craftedMapImage("LBL", b);
}

Bytes nodClaiming(uint16_t headerLength) {
  Bytes b(100, 0);
  vuktest::putU16(b, 0, headerLength);
  vuktest::putText(b, 2, "GARMIN NOD");
  return craftedMapImage("NOD", b);
}

struct RefusedCase {
  const char* name;
  Bytes (*image)();
  uint32_t selected;
};

class NtMapRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(NtMapRefused, FailsWithoutMessage) {
  OpenImage image(GetParam().image());
  ASSERT_TRUE(image.loaded);
  ASSERT_NE(image.classicMap(), nullptr);
  Converted result = convert(image, GetParam().selected);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(result.gmp.empty());
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, NtMapRefused,
    testing::Values(
        RefusedCase{"TreHeaderBeyondSubfile", [] { return treOnly(205, 200); }, allKinds},
        RefusedCase{"LblHeaderBeyondSubfile", [] { return lblClaiming(250); }, allKinds},
        RefusedCase{"NodHeaderBeyondSubfile", [] { return nodClaiming(127); }, allKinds},
        RefusedCase{"RgnDataBeyondSubfile",
                    [] { return patchedFixture("map1252.img", {{"RGN", 21, 5000, 4}}); }, allKinds},
        RefusedCase{"DemRecordsBeyondSubfile",
                    [] { return patchedFixture("mapdem.img", {{"DEM", 33, 5900, 4}}); }, allKinds},
        RefusedCase{"DemRecordsInsideTheHeader",
                    [] { return patchedFixture("mapdem.img", {{"DEM", 33, 8, 4}}); }, allKinds},
        RefusedCase{"TreNotSelected", [] { return vuktest::readFile(vuktest::dataPath("map1252.img")); },
                    allKinds & ~(1u << vuk::kindTre)}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(NtMap, TreHeaderWithinItsSubfileIsTaken) {
  // The counterpart of TreHeaderBeyondSubfile: the same TRE claiming 200.
  OpenImage image(treOnly(200, 200));
  ASSERT_TRUE(image.loaded);
  Converted result = convert(image);
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(result.gmp.size(), 263u);
  EXPECT_EQ(u32(result.gmp, 29), 0u);
}

TEST(NtMap, ReadErrorNamesTheInput) {
  const Bytes bytes = vuktest::readFile(vuktest::dataPath("map1252.img"));
  OpenImage image(bytes);
  ASSERT_TRUE(image.loaded);
  // The file loses its NOD blocks after it was loaded.
  image.source = vuk::FileSource();
  vuktest::writeFile(image.file.path, Bytes(bytes.begin(), bytes.begin() + subfileStart(bytes, "NOD")));
  ASSERT_EQ(vuktest::messageOf(image.source.open(image.file.path)), "");
  Converted result = convert(image);
  EXPECT_FALSE(result.ok);
  const std::string line = "Read error, file " + image.file.path + ".\n";
  EXPECT_EQ(result.output, line + line);
}

}  // namespace

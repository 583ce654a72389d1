// The facts of a MapSource package: the area and numbers of its maps, the
// data they carry, the code page, the product's IDs and its name.
#include <gtest/gtest.h>

#include "mapsource/mapset_summary.h"
#include "mapsource_inputs.h"

namespace {

using vuktest::Bytes;
using vuktest::craftedTre;
using vuktest::ImageBuilder;
using vuktest::PackageInputs;
using vuktest::units;
using vuktest::Levels;

TEST(MapsetSummary, BoundsReadAsSigned24BitUnits) {
  struct Case {
    uint32_t north, east, south, west;
    int32_t n, e, s, w;
  };
  // Values above 0x800000 have 0x1000000 taken off: 0x800001 becomes -8388607 and 0xffffff becomes
  // -1. Only 0x800000 itself depends on which edge it is.
  const Case cases[] = {
      {0x000010, 0x000020, 0x000005, 0x000001, 16, 32, 5, 1},
      // 0x800000 is +180 degrees as north or east, -180 as south or west.
      {0x800000, 0x800000, 0x800000, 0x800000, 8388608, 8388608, -8388608, -8388608},
      {0x800001, 0xffffff, 0x7fffff, 0xfffffe, -8388607, -1, 8388607, -2},
  };
  for (const Case& c : cases) {
    vuk::TreInfo tre;
    tre.header = craftedTre(1, 0, 0, 0, 0);
    // The bounds are four fields of three bytes from 0x15 on, in the order north, east, south,
    // west. They are written over the crafted zeros so that the exact bit patterns reach
    // mapBounds().
    vuktest::putU24(tre.header, 0x15, static_cast<int32_t>(c.north));
    vuktest::putU24(tre.header, 0x18, static_cast<int32_t>(c.east));
    vuktest::putU24(tre.header, 0x1b, static_cast<int32_t>(c.south));
    vuktest::putU24(tre.header, 0x1e, static_cast<int32_t>(c.west));
    const vuk::MapBounds b = vuk::mapBounds(tre);
    EXPECT_EQ(b.north, c.n) << std::hex << c.north;
    EXPECT_EQ(b.east, c.e) << std::hex << c.east;
    EXPECT_EQ(b.south, c.s) << std::hex << c.south;
    EXPECT_EQ(b.west, c.w) << std::hex << c.west;
  }
}

// A container of maps that have only an LBL with the given code pages.
Bytes codePageMaps(const std::vector<uint16_t>& codePages) {
  ImageBuilder builder;
  for (size_t i = 0; i < codePages.size(); ++i) {
    char name[32];
    // The index makes every name different and eight characters long, such as CP000002, so each
    // LBL belongs to a map of its own.
    std::snprintf(name, sizeof name, "CP%06zu", i);
    builder.add(name, "LBL", vuktest::lblBytes(codePages[i]));
  }
  return builder.build().bytes;
}

TEST(MapsetSummary, CodePageOfThePackage) {
  std::vector<uint16_t> twentyOne;
  for (uint16_t cp = 1000; cp < 1020; ++cp) twentyOne.push_back(cp);
  // Twenty different values come first, once each. The three 2000s would win if they were counted,
  // so the expected 1000 shows that the list of values is full by then and the tie goes to the
  // first.
  twentyOne.insert(twentyOne.end(), {2000, 2000, 2000});
  struct Case {
    const char* what;
    std::vector<std::vector<uint16_t>> inputs;
    uint32_t option;
    uint32_t expected;
    std::string output;
  };
  // The counts run across all inputs: 1250 wins with one map in each container against a single
  // 1252. The message appears only when different values were met and no option was given.
  const Case cases[] = {
      {"no code page at all", {{}}, 0, 1252, ""},
      {"one value", {{1250, 1250}}, 0, 1250, ""},
      {"the most frequent", {{1252, 1250}, {1250}}, 0, 1250, "Multiple Code Pages, using 1250.\n"},
      {"a tie goes to the first met", {{1250, 1252}, {1252, 1250}}, 0, 1250, "Multiple Code Pages, using 1250.\n"},
      {"a twenty-first value is not counted", {twentyOne}, 0, 1000, "Multiple Code Pages, using 1000.\n"},
      {"-c decides without a message", {{1252, 1250}}, 1251, 1251, ""},
  };
  for (const Case& c : cases) {
    PackageInputs inputs;
    // An input without pages still gets one map, with code page 0. The expected 1252 shows that 0
    // is not taken as a value but leads to the default.
    for (const auto& pages : c.inputs) inputs.add(pages.empty() ? codePageMaps({0}) : codePageMaps(pages));
    vuk::Messages sink;
    EXPECT_EQ(vuk::choosePackageCodePage(inputs.inputs(), c.option, sink), c.expected) << c.what;
    EXPECT_EQ(sink.text(), c.output) << c.what;
  }
}

TEST(MapsetSummary, AreaNumbersAndDataOfTheMapsInTheArea) {
  PackageInputs inputs;
  inputs.add(ImageBuilder()
                 .add("00000007", "TRE",
                      craftedTre(7, units(10), units(20), units(5), units(15), {{0x83, 16}, {2, 18}, {1, 20}, {0, 24}}))
                 .add("00000007", "RGN", Bytes(64, 0))
                 .build()
                 .bytes);
  // The second container holds a map with routing data and one with number 0 and a DEM. The latter
  // takes part in the area and data flags but not in the numbers.
  inputs.add(ImageBuilder()
                 .add("00000003", "TRE", craftedTre(3, units(-1), units(-2), units(-10), units(-20)))
                 .add("00000003", "NOD", Bytes(64, 0))
                 .add("NONUMBER", "TRE", craftedTre(0, units(1), units(1), units(0), units(0)))
                 .add("NONUMBER", "DEM", Bytes(64, 0))
                 .build()
                 .bytes);

  // One summary goes through all inputs, and each call widens the area and adds to the counts and
  // flags already there.
  vuk::MapsetSummary all;
  for (const auto& input : inputs.inputs()) vuk::collectMapsetSummary(input, all);
  EXPECT_EQ(all.north, units(10));
  EXPECT_EQ(all.east, units(20));
  EXPECT_EQ(all.south, units(-10));
  EXPECT_EQ(all.west, units(-20));
  EXPECT_EQ(all.numberedMapCount, 2u);
  // The map with number 0 is left out here; otherwise the lowest number would be 0 and the count
  // 3.
  EXPECT_EQ(all.minMapNumber, 3u);
  EXPECT_EQ(all.maxMapNumber, 7u);
  // Map 7 has both values at the start of its table: 16 bits in the entry marked 0x83 and 18 bits
  // in the next one.
  EXPECT_EQ(all.previewBits, 16);
  EXPECT_EQ(all.minDetailBits, 18);
  EXPECT_TRUE(all.hasRouting);
  EXPECT_TRUE(all.needsExtendedTdb);
  // Both DEM flags can be set at once: one map has a DEM and the others do not. Such a package is
  // mixed, and allHaveDem() must not hold for it.
  EXPECT_TRUE(all.someHaveDem);
  EXPECT_TRUE(all.someLackDem);
  EXPECT_FALSE(all.hasNtMaps);

  // Maps outside the area count for nothing.
  inputs.map(1, "00000003").outOfArea = true;
  inputs.map(1, "NONUMBER").outOfArea = true;
  // A new summary is needed, as collecting only adds; the first one would keep its wider area and
  // its flags.
  vuk::MapsetSummary inArea;
  for (const auto& input : inputs.inputs()) vuk::collectMapsetSummary(input, inArea);
  EXPECT_EQ(inArea.south, units(5));
  EXPECT_EQ(inArea.west, units(15));
  EXPECT_EQ(inArea.numberedMapCount, 1u);
  EXPECT_FALSE(inArea.hasRouting);
  EXPECT_FALSE(inArea.needsExtendedTdb);
  EXPECT_FALSE(inArea.someHaveDem);

  // The empty DEM the split added makes a map one with DEM data.
  inputs.map(0, "00000007").addedDemSize = 101;
  vuk::MapsetSummary added;
  vuk::collectMapsetSummary(inputs.inputs()[0], added);
  EXPECT_TRUE(added.allHaveDem());
  EXPECT_TRUE(added.needsExtendedTdb);
}

TEST(MapsetSummary, GmpMapsAreNtMapsWithRouting) {
  PackageInputs inputs;
  // The image has just the GMP entry and no separate NOD or DEM, yet all three flags are expected.
  inputs.add(ImageBuilder().add("I0000001", "GMP", vuktest::gmpBytes(1, false, false)).build().bytes);
  vuk::MapsetSummary summary;
  vuk::collectMapsetSummary(inputs.inputs()[0], summary);
  EXPECT_TRUE(summary.hasNtMaps);
  EXPECT_TRUE(summary.hasRouting);
  EXPECT_TRUE(summary.needsExtendedTdb);
}

TEST(MapsetSummary, PreviewBitsKeptBetween8And18) {
  struct Case {
    const char* what;
    Levels levels;
    uint8_t expected;
  };
  // The value comes from the first entry of the table, so 17 wins over the 24 of the last level.
  // It is then held within 8 to 18, and 18 also serves when no table is there.
  const Case cases[] = {
      {"no map with TRE information", {}, 18},
      {"6 bits", {{0, 6}}, 8},
      {"8 bits", {{0, 8}}, 8},
      {"17 bits", {{0x81, 17}, {0, 24}}, 17},
      {"20 bits", {{0, 20}}, 18},
  };
  for (const Case& c : cases) {
    PackageInputs inputs;
    ImageBuilder builder;
    // The LBL keeps a map in the container even in the case without a TRE.
    builder.add("00000001", "LBL", vuktest::lblBytes(1252));
    if (!c.levels.empty()) builder.add("00000001", "TRE", craftedTre(1, 10, 10, 0, 0, c.levels));
    inputs.add(builder.build().bytes);
    vuk::MapSourceSettings settings;
    // The ID and the name are set because the container has no MPS to supply them, and without
    // them summarizeMapset() returns nothing.
    settings.familyId = 1;
    settings.mapsetName = "X";
    vuk::Messages sink;
    auto summary = vuk::summarizeMapset(inputs.inputs(), settings, sink);
    ASSERT_TRUE(summary) << sink.text();
    EXPECT_EQ(summary->previewBits, c.expected) << c.what;
  }
}

// The product ID stands before the family ID, as in the record itself, so {3, 4321, "FAMILY"} is
// PID 3 and FID 4321.
struct Product {
  uint16_t productId, familyId;
  std::string name;
};

// A container of one map and an MPS with the given 'F' records and, when
// not empty, a 'V' record.
Bytes productInput(const std::vector<Product>& products, const std::string& versionName) {
  Bytes mps;
  for (const Product& p : products) vuktest::appendProductRecord(mps, p.productId, p.familyId, p.name);
  if (!versionName.empty()) vuktest::append(mps, vuktest::mapsetRecord(versionName));
  ImageBuilder builder;
  builder.add("00000001", "TRE", craftedTre(1, 10, 10, 0, 0));
  // Without records the MPS is left out altogether, so an empty product list and an empty version
  // name mean a container with no product data at all.
  if (!mps.empty()) builder.add("MAKEGMAP", "MPS", mps);
  return builder.build().bytes;
}

TEST(MapsetSummary, ProductIdsAndName) {
  // The longest name accepted and the first one too long, for both ways a name can come in.
  const std::string long497(497, 'n');
  const std::string long498(498, 'n');
  struct Case {
    const char* what;
    std::vector<std::vector<Product>> products;  // per input
    std::string versionName;                     // of the first input
    uint32_t optionFid, optionPid;
    std::string optionName;
    bool ok;
    uint32_t fid, pid;
    std::string name;
    std::string output;
    uint32_t warnings;
  };
  // An ID option of 0 means not given, and the run stops only when both IDs end up 0, so PID 5
  // with FID 0 passes. Records are counted, not compared: two equal ones are still multiple
  // products. The name is taken from -m, then from a single 'F' record, then from 'V'. A name that
  // is too long is dropped from -m but cut in an 'F' record.
  const Case cases[] = {
      {"IDs and name from the one 'F' record", {{{3, 4321, "FAMILY"}}}, "SET", 0, 0, "", true, 4321, 3, "FAMILY", "",
       0},
      {"-f and -m win", {{{3, 4321, "FAMILY"}}}, "", 77, 1, "OPTION", true, 77, 1, "OPTION", "", 0},
      {"-f with FID 0 passes", {{}}, "SET", 0, 5, "", true, 0, 5, "SET", "", 0},
      {"no IDs at all", {{}}, "SET", 0, 0, "", false, 0, 0, "", "FID missing, creating TDB aborted.\n", 0},
      {"an 'F' record with FID and PID 0", {{{0, 0, "ZERO"}}}, "", 0, 0, "", false, 0, 0, "",
       "FID missing, creating TDB aborted.\n", 0},
      {"two 'F' records without -f, even equal ones",
       {{{1, 4321, "FAMILY"}}, {{1, 4321, "FAMILY"}}},
       "SET",
       0,
       0,
       "",
       false,
       0,
       0,
       "",
       "Multiple products in img, creating TDB aborted, try opion -f.\n",
       0},
      {"two 'F' records with -f: a warning, the name from 'V'",
       {{{1, 4321, "FAMILY"}, {2, 4322, "OTHER"}}},
       "SET",
       9,
       1,
       "",
       true,
       9,
       1,
       "SET",
       "== Warning: Multiple products in img.\n",
       1},
      {"an -m text of 497 characters", {{{1, 4321, "FAMILY"}}}, "", 0, 0, long497, true, 4321, 1, long497, "", 0},
      {"an -m text of 498 characters is ignored", {{{1, 4321, "FAMILY"}}}, "", 0, 0, long498, true, 4321, 1,
       "FAMILY", "", 0},
      {"an empty 'F' name falls back to 'V'", {{{1, 4321, ""}}}, "SET", 0, 0, "", true, 4321, 1, "SET", "", 0},
      {"a long 'F' name is cut to 497 characters", {{{1, 4321, long498 + "xyz"}}}, "", 0, 0, "", true, 4321, 1,
       long497, "", 0},
      {"no name anywhere", {{{1, 4321, ""}}}, "", 0, 0, "", false, 4321, 1, "",
       "Mapset name missing, creating TDB aborted.\n", 0},
  };
  for (const Case& c : cases) {
    PackageInputs inputs;
    // Only the first input gets the 'V' record, so the cases with two inputs have just one set
    // name.
    for (size_t i = 0; i < c.products.size(); ++i) inputs.add(productInput(c.products[i], i == 0 ? c.versionName : ""));
    vuk::MapSourceSettings settings;
    settings.familyId = c.optionFid;
    settings.productId = c.optionPid;
    settings.mapsetName = c.optionName;
    vuk::Messages sink;
    auto summary = vuk::summarizeMapset(inputs.inputs(), settings, sink);
    EXPECT_EQ(summary.has_value(), c.ok) << c.what;
    EXPECT_EQ(sink.text(), c.output) << c.what;
    // The messages that end in "aborted" are not counted as warnings; only the text for several
    // products with -f is.
    EXPECT_EQ(sink.warningCount(), c.warnings) << c.what;
    // For failed cases there is no summary, and the IDs and name given in the table are not
    // checked.
    if (!summary) continue;
    EXPECT_EQ(summary->familyId, c.fid) << c.what;
    EXPECT_EQ(summary->productId, c.pid) << c.what;
    EXPECT_EQ(summary->packageName, c.name) << c.what;
  }
}

TEST(MapsetSummary, NameOfAnFRecordMustEndInsideIt) {
  // 'F' payload: PID, FID and "ABC" without its zero byte; 'V' names the set.
  Bytes mps;
  // 0xe1, 0x10 is 0x10e1, which is 4321. The name runs to the last byte of the payload, so reading
  // on for its zero byte would run into the next record.
  vuktest::appendRecord(mps, 'F', {1, 0, 0xe1, 0x10, 'A', 'B', 'C'});
  vuktest::append(mps, vuktest::mapsetRecord("SET"));
  PackageInputs inputs;
  inputs.add(ImageBuilder().add("00000001", "TRE", craftedTre(1, 10, 10, 0, 0)).add("MAKEGMAP", "MPS", mps).build().bytes);
  vuk::Messages sink;
  auto summary = vuk::summarizeMapset(inputs.inputs(), vuk::MapSourceSettings{}, sink);
  ASSERT_TRUE(summary) << sink.text();
  // The IDs of the record still count; only its unfinished name is passed over in favour of the
  // 'V' name.
  EXPECT_EQ(summary->familyId, 4321u);
  EXPECT_EQ(summary->packageName, "SET");
}

TEST(MapsetSummary, MarineSetsTheExtendedLayout) {
  PackageInputs inputs;
  inputs.add(productInput({{1, 4321, "FAMILY"}}, ""));
  vuk::MapSourceSettings settings;
  vuk::Messages sink;
  // The 'F' record supplies IDs and name, so there is a summary to look into. This first call
  // shows that the package alone does not ask for the extended layout, so the later true comes
  // from the marine setting.
  EXPECT_FALSE(vuk::summarizeMapset(inputs.inputs(), settings, sink)->needsExtendedTdb);
  settings.marine = true;
  auto marine = vuk::summarizeMapset(inputs.inputs(), settings, sink);
  EXPECT_TRUE(marine->marine);
  EXPECT_TRUE(marine->needsExtendedTdb);
}

}  // namespace

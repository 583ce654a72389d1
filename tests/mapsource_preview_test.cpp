// The preview map source and the empty DEM files: the text checked line by
// line against values worked out here from the rules (degrees per map unit,
// widening by half a resolution step, limits), the DEM byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "mapsource/empty_dem.h"
#include "mapsource/preview_source.h"
#include "mapsource_inputs.h"

namespace {

using vuktest::Bytes;
using vuktest::craftedTre;
using vuktest::ImageBuilder;
using vuktest::PackageInputs;
using vuktest::units;
using vuktest::Levels;

// A full circle is 2^24 map units, so one unit is about 0.0000215 degrees and 0x800000 units are
// 180 degrees.
constexpr double unitDegrees = 360.0 / 16777216.0;
// Half a map unit in degrees, about 0.0000107. With seven printed decimals, a limit that left it
// out would show in the text.
constexpr double c = 180.0 / 16777216.0;

// At 16 bits a step is 360 / 65536, about 0.0054932 degrees; at 18 bits it is about 0.0013733.
double step(unsigned bits) { return 360.0 / std::pow(2.0, bits); }
// Moves the edge outward by half a step, then keeps it one step and half a unit short of the pole.
// At 18 bits the limit is about 89.9986160, on both sides of the equator.
double north(double x, unsigned bits) {
  const double u = step(bits), limit = 90 - (u + c);
  return std::clamp(x + u / 2, -limit, limit);
}
double south(double x, unsigned bits) {
  const double u = step(bits), limit = 90 - (u + c);
  return std::clamp(x - u / 2, -limit, limit);
}
// An edge beyond the limit on either side becomes the positive limit, since -180 and 180 are the
// same meridian. At 18 bits, -180 is widened to about -179.9993134, which is below -b, and so
// gives 179.9986160.
double east(double x, unsigned bits) {
  const double u = step(bits), b = 180 - (u + c);
  x += u / 2;
  return x > b || x < -b ? b : x;
}
// Mirrors east(), except that c is taken off the step here and added there. This limit therefore
// lies one map unit further out: about 179.9986374 against 179.9986160 at 18 bits.
double west(double x, unsigned bits) {
  const double u = step(bits), w = 180 - (u - c);
  x -= u / 2;
  return x < -w || x > w ? -w : x;
}

std::string data0(double s, double w, double n, double e) {
  char line[200];
  // The corners run south-east, south-west, north-west, north-east, each as latitude then
  // longitude. The sscanf patterns further down rely on this order to pick out single edges.
  std::snprintf(line, sizeof line, "Data0=(%1.7lf,%1.7lf),(%1.7lf,%1.7lf),(%1.7lf,%1.7lf),(%1.7lf,%1.7lf)\n", s, e, s, w,
                n, w, n, e);
  return line;
}

// One rectangle of one piece, as the source has it.
std::string polygon(const std::string& type, const std::string& label, double s, double w, double n, double e) {
  return "[POLYGON]\n" + type + "\n" + label + "\n" + data0(s, w, n, e) + "[END]\n";
}

// Splits at the line ends and drops them. Text after the last line end is left out, so an unclosed
// last line would not be seen by the callers.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) result.push_back(text.substr(at, end - at));
  return result;
}

// The longitudes where the pieces of the polygons of a source begin and end.
std::vector<std::pair<double, double>> pieces(const std::string& text) {
  std::vector<std::pair<double, double>> result;
  for (const std::string& line : lines(text)) {
    double s, hi, lo, n;
    // East comes from the first corner, west from the second, and the latitude of the third proves
    // that there is more than one point. A preview point has a single pair, yields two values and
    // is skipped. Fields read with %*f do not count towards the 4.
    if (std::sscanf(line.c_str(), "Data0=(%lf,%lf),(%*f,%lf),(%lf,", &s, &hi, &lo, &n) == 4) result.emplace_back(lo, hi);
  }
  return result;
}

// A map's rectangle labelled x.
const vuk::PreviewObject labelled{.type = 0x4a, .label = "x"};

TEST(PreviewSource, PreviewMapNumber) {
  struct Case {
    std::vector<uint32_t> numbers;
    uint32_t expected;
  };
  // The ordinary results are the highest number with its low eleven bits set: 1500 gives 2047,
  // 3046 gives 4095. The fallback 99999999 is expected once the numbers span 2047 or more (3047 -
  // 1000), when the result would be a map's own number (2047), and when there are no numbers.
  const Case cases[] = {
      {{1000, 1500}, 2047},     {{1000, 3046}, 4095},     {{1000, 3047}, 99999999},
      {{1000, 4000}, 99999999}, {{2047}, 99999999},       {{}, 99999999},
      {{43210001, 43210002}, 43210751},
  };
  for (const Case& k : cases) {
    // The summary is filled by hand, so the rule for the number is tested without building any
    // image. Without numbers it keeps its default values.
    vuk::MapsetSummary summary;
    for (uint32_t n : k.numbers) {
      ++summary.numberedMapCount;
      summary.minMapNumber = std::min(summary.minMapNumber, n);
      summary.maxMapNumber = std::max(summary.maxMapNumber, n);
    }
    EXPECT_EQ(vuk::choosePreviewMapNumber(summary), k.expected) << k.numbers.size();
  }
}

TEST(PreviewSource, WholeSourceOfTwoMaps) {
  PackageInputs inputs;
  // Two maps side by side that share the edge at 19.25 degrees. The first one's table starts at 16
  // bits, which is the resolution expected for the whole preview.
  inputs.add(ImageBuilder()
                 .add("00001000", "TRE",
                      craftedTre(1000, units(50.5), units(19.25), units(50.25), units(19), {{0x82, 16}, {1, 18}, {0, 20}}))
                 .add("00001500", "TRE", craftedTre(1500, units(50.5), units(19.5), units(50.25), units(19.25)))
                 .build()
                 .bytes);
  inputs.map(0, "00001000").description = "Roads";
  inputs.map(0, "00001500").description = "Rivers";
  vuk::MapSourceSettings settings;
  settings.familyId = 1;
  settings.mapsetName = "Set";
  vuk::Messages sink;
  auto summary = vuk::summarizeMapset(inputs.inputs(), settings, sink);
  ASSERT_TRUE(summary);
  // The number has to be in the summary before the source is built, because both ID lines print
  // it: 2047 in decimal and 7FF in hex.
  summary->previewMapNumber = vuk::choosePreviewMapNumber(*summary);
  const std::string source = vuk::buildPreviewSource(inputs.inputs(), *summary, settings);

  const unsigned bits = 16;
  // The degrees are computed back from whole map units. 50.5 degrees is not a whole number of
  // units, and the rounding would be visible in seven decimals.
  const double n = units(50.5) * unitDegrees, s = units(50.25) * unitDegrees;
  const double w0 = units(19) * unitDegrees, mid = units(19.25) * unitDegrees, e1 = units(19.5) * unitDegrees;
  char point[100];
  std::snprintf(point, sizeof point, "Data0=(%1.7lf,%1.7lf)\n", south(s, bits), west(w0, bits));
  // The text is compared as a whole, so the order of the sections and the blank line after each
  // one count too. Both rectangles widen the shared edge, so they overlap by one step, while the
  // background spans both maps from w0 to e1.
  const std::string expected =
      "[IMG ID]\n;ID=I00007FF\nID=00002047\nName=Preview Map\n;LBLcoding=9\n;CodePage=1252\nPreprocess=N\n"
      "Preview=Y\n;TreSize=511\n;RgnLimit=4000\nLevels=2\nLevel0=16\nLevel1=14\nZoom0=0\nZoom1=1\n[END-IMG ID]\n\n" +
      polygon("Type=0x4a", "Label=Roads~[0x1d]00001000", south(s, bits), west(w0, bits), north(n, bits),
              east(mid, bits)) +
      "\n" +
      polygon("Type=0x4a", "Label=Rivers~[0x1d]00001500", south(s, bits), west(mid, bits), north(n, bits),
              east(e1, bits)) +
      "\n[POI]\nType=0x0b00\nLabel=VukForge Preview\n" + point + "[END]\n\n" +
      polygon("Type=0x4b", "Background=Y", south(s, bits), west(w0, bits), north(n, bits), east(e1, bits)) + "\n";
  EXPECT_EQ(source, expected);
}

TEST(PreviewSource, WideAreasAreCutIntoPieces) {
  struct Case {
    const char* what;
    double west, east;
    vuk::PreviewLimit limit;
    bool limitMap;
    std::vector<double> widths;
  };
  // Edges as the box holds them: whole map units.
  auto deg = [](double d) { return units(d) * unitDegrees; };
  // The width after widening is 200 degrees plus one step, about 200.0013733, half a step for each
  // side.
  const double span = east(deg(100), 18) - west(deg(-100), 18);
  // -l keeps the box inside the limit box, widening may pass 178.5 then.
  const double wide = east(vuk::limitLonMax * unitDegrees, 18) - west(vuk::limitLonMin * unitDegrees, 18);
  const double narrow = east(deg(88), 18) - west(deg(-88), 18);
  // Without the 178 degree rule the width is divided evenly, about 66.667 degrees each. With it,
  // 200.0013733 becomes 178 and about 22.0013733. A width of 357 is more than two pieces of 178
  // (356), so there are three, 89.5, 178 and 89.5. The background is divided evenly even with -l
  // set.
  const Case cases[] = {
      {"a map without -l: three equal pieces", -100, 100, vuk::PreviewLimit::none, false, {span / 3, span / 3, span / 3}},
      {"a map with -l: 178 degrees and the rest", -100, 100, vuk::PreviewLimit::map, false, {178, span - 178}},
      {"the background with -l: three equal pieces", -100, 100, vuk::PreviewLimit::background, false,
       {span / 3, span / 3, span / 3}},
      {"a map of less than 178 degrees: one piece", -88, 88, vuk::PreviewLimit::map, false, {narrow}},
      {"a map of almost the whole earth with -L: 178 degrees in the middle", -179, 179, vuk::PreviewLimit::map, true,
       {(357 - 178) / 2.0, 178, (357 - 178) / 2.0}},
      {"the same with -l only: widened beyond 178.5", -179, 179, vuk::PreviewLimit::map, false,
       {(wide - 178) / 2, 178, (wide - 178) / 2}},
  };
  for (const Case& k : cases) {
    vuk::MapSourceSettings settings;
    settings.limitPreviewLongitude = k.limit != vuk::PreviewLimit::none;
    settings.limitMapLongitude = k.limitMap;
    vuk::PreviewMap map;
    // Must be the 18 bits used for the expected widths above, since the step depends on it.
    map.bits = 18;
    // The box is given as north, east, south, west, unlike the west, east order of the cases.
    vuk::addPreviewPolygon(map, labelled, {units(10), units(k.east), units(0), units(k.west)}, k.limit, settings);
    std::string out;
    vuk::appendPreviewObjects(out, map);
    const auto found = pieces(out);
    // Stops the test on a wrong count, because the loop below uses the same index for both lists.
    ASSERT_EQ(found.size(), k.widths.size()) << k.what << "\n" << out;
    for (size_t i = 0; i < found.size(); ++i) {
      // Both edges were rounded to seven decimals, each by up to 0.5e-7, so their difference can
      // be off by 1e-7. The tolerance leaves a little room above that.
      EXPECT_NEAR(found[i].second - found[i].first, k.widths[i], 2e-7) << k.what << " piece " << i;
      if (i > 0) {
        // Exact equality is right here: both numbers are read from printed text, and neighbouring
        // pieces must print the same longitude, or there would be a gap or an overlap.
        EXPECT_EQ(found[i].first, found[i - 1].second) << k.what;
      }
    }
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n") << k.what;
  }
}

TEST(PreviewSource, EdgesWidenedByHalfAStep) {
  vuk::MapSourceSettings settings;
  // North at 0 degrees, west at -180 (0x800000).
  vuk::PreviewMap map;
  map.bits = 18;
  vuk::addPreviewPolygon(map, labelled, {0, 0, units(-1), -8388608}, vuk::PreviewLimit::none, settings);
  std::string out;
  vuk::appendPreviewObjects(out, map);
  const auto found = pieces(out);
  ASSERT_FALSE(found.empty());
  // Widening takes -180 beyond the limit, so the west edge ends at the limit of west(), about
  // -179.9986374, and does not wrap to the eastern side.
  EXPECT_NEAR(found.front().first, -(180 - (360.0 / (1 << 18) - c)), 1e-7);
  double n = 0;
  ASSERT_EQ(std::sscanf(lines(out).at(3).c_str(), "Data0=(%*f,%*f),(%*f,%*f),(%lf", &n), 1);
  EXPECT_NEAR(n, 360.0 / (1 << 19), 1e-7);
  // The same half step as it is printed. The bracket before it ties the match to a latitude, as
  // longitudes follow a comma.
  EXPECT_NE(out.find("(0.0006866,"), std::string::npos) << out;
}

TEST(PreviewSource, LimitBoxOfMinusL) {
  PackageInputs inputs;
  // The map reaches beyond the limits of 89.5 and 178.5 on all four sides, so each edge has to be
  // cut back.
  inputs.add(ImageBuilder()
                 .add("00000001", "TRE", craftedTre(1, units(89.9), units(179.9), units(-89.9), units(-179.9), {{0, 18}}))
                 .build()
                 .bytes);
  vuk::MapSourceSettings settings;
  settings.familyId = 1;
  settings.mapsetName = "Set";
  settings.limitPreviewLongitude = settings.limitMapLongitude = true;
  vuk::Messages sink;
  auto summary = vuk::summarizeMapset(inputs.inputs(), settings, sink);
  ASSERT_TRUE(summary);
  const std::string source = vuk::buildPreviewSource(inputs.inputs(), *summary, settings);
  for (const std::string& line : lines(source)) {
    // rfind with position 0 only tests whether the line begins with this text.
    if (line.rfind("Data0=", 0) != 0) continue;
    double v[8];
    const int got = std::sscanf(line.c_str(), "Data0=(%lf,%lf),(%lf,%lf),(%lf,%lf),(%lf,%lf)", &v[0], &v[1], &v[2], &v[3],
                                &v[4], &v[5], &v[6], &v[7]);
    // A rectangle gives eight values and the preview point two. The loop goes by the number read,
    // so it does not touch unset entries of v.
    ASSERT_GE(got, 2) << line;
    for (int i = 0; i < got; i += 2) {
      // There is no tolerance, so the limit must hold after the widening by half a step, not just
      // before it.
      EXPECT_LE(std::fabs(v[i]), 89.5) << line;
      EXPECT_LE(std::fabs(v[i + 1]), 178.5) << line;
    }
  }
  // The preview point: the box's south-west corner, limited.
  EXPECT_NE(source.find("[POI]\nType=0x0b00\nLabel=VukForge Preview\nData0=(-89.5000000,-178.5000000)\n"),
            std::string::npos)
      << source;
}

TEST(PreviewSource, ControlBytesInLabelsBecomeBlanks) {
  PackageInputs inputs;
  inputs.add(ImageBuilder().add("00000001", "TRE", craftedTre(1, units(1), units(1), 0, 0)).build().bytes);
  vuk::PackagedMap& map = inputs.map(0, "00000001");
  // If the line ends were kept, this description would open a polygon of its own in the source and
  // give it the type of the background.
  map.description = "Roads\r\n[POLYGON]\nType=0x4b\x1f";
  map.outputStem = "0000\n123";
  vuk::MapSourceSettings settings;
  settings.familyId = 1;
  settings.mapsetName = "Set";
  vuk::Messages sink;
  auto summary = vuk::summarizeMapset(inputs.inputs(), settings, sink);
  ASSERT_TRUE(summary);
  const std::string source = vuk::buildPreviewSource(inputs.inputs(), *summary, settings);
  const auto all = lines(source);
  // The two sections are the map's rectangle and the background, and the one type line is the
  // background's. Had the label been split into lines, the counts would be 3 and 2.
  EXPECT_EQ(std::count(all.begin(), all.end(), "[POLYGON]"), 2);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Type=0x4b"), 1);
  // Each control byte becomes one blank, with no merging: \r\n leaves two blanks and the closing
  // \x1f one before the tilde. The output stem is treated the same way.
  EXPECT_NE(std::find(all.begin(), all.end(), "Label=Roads  [POLYGON] Type=0x4b ~[0x1d]0000 123"), all.end()) << source;
  EXPECT_EQ(vuk::previewText("Roads"), "Roads");
  // Where char is signed this byte is negative, so a bare check for values below the blank would
  // wrongly replace it.
  EXPECT_EQ(vuk::previewText("\xc9tang"), "\xc9tang");  // letters of the code page stay
}

// An empty DEM written out from the layout tables.
Bytes expectedDem(int32_t n, int32_t e, int32_t s, int32_t w, const Bytes& date, uint32_t levels) {
  // The size is 37 bytes of header, then 4 bytes of data and a 60-byte record for each level. Two
  // levels have data at 37 and 41, records at 45 and 105, and end at 165.
  Bytes d(64 * levels + 37, 0);
  auto put16 = [&](size_t at, uint32_t v) { vuktest::putU16(d, at, v); };
  auto put32 = [&](size_t at, uint32_t v) { vuktest::putU32(d, at, v); };
  put16(0, 37);
  vuktest::putText(d, 2, "GARMIN DEM");
  d[12] = 1;
  // The date must be exactly seven bytes, filling 14 to 20; the next field starts at 21.
  std::copy(date.begin(), date.end(), d.begin() + 14);
  put32(21, 1);
  put16(25, levels);
  put16(31, 60);
  put32(33, 37 + 4 * levels);
  for (uint32_t i = 0; i < levels; ++i) {
    put32(37 + 4 * i, 0x02000000);
    const size_t r = 37 + 4 * levels + 60 * i;
    d[r + 1] = static_cast<uint8_t>(i);
    put32(r + 2, 64);
    put32(r + 6, 64);
    put32(r + 10, 2);
    put32(r + 14, 2);
    put16(r + 28, 16);
    put16(r + 30, 4);
    // Start and end of this level's four data bytes. For the second of two levels these are 41 and
    // 45, and 45 is also where the records begin.
    put32(r + 32, 37 + 4 * i);
    put32(r + 36, 41 + 4 * i);
    // Map units have 24 bits and the file holds them in the upper part of 32. Shifting as unsigned
    // keeps negative values well defined: -1 becomes 0xffffff00.
    put32(r + 40, static_cast<uint32_t>(w) << 8);
    put32(r + 44, static_cast<uint32_t>(n) << 8);
    // Unsigned subtraction wraps to the right height across the equator: for 16 and -16, 0x1000 -
    // 0xfffff000 is 0x2000, which is 32 units shifted by 8.
    put32(r + 48, (static_cast<uint32_t>(n) << 8) - (static_cast<uint32_t>(s) << 8));
    put32(r + 52, (static_cast<uint32_t>(e) << 8) - (static_cast<uint32_t>(w) << 8));
  }
  return d;
}

TEST(EmptyDem, LayoutAndLevelCount) {
  // The year comes first with its low byte in front: 0x07e5 is 2021.
  const vuk::HeaderDate date{0xe5, 0x07, 3, 4, 5, 6, 7};
  const Bytes dateBytes(date.begin(), date.end());
  for (uint32_t levels : {1u, 2u, 5u}) {
    const Bytes dem = vuk::buildEmptyDem({units(50), units(20), units(-10), units(-30)}, date, levels);
    EXPECT_EQ(dem.size(), vuk::emptyDemSize(levels));
    EXPECT_EQ(dem, expectedDem(units(50), units(20), units(-10), units(-30), dateBytes, levels)) << levels;
  }
  EXPECT_EQ(vuk::emptyDemSize(1), 101u);

  struct Case {
    Levels levels;
    uint32_t expected;
  };
  // Read together, the cases count the entries from the last one with bit 0x80 to the end, so
  // {0,18}, {0x81,20}, {0,24} gives 2. Without such an entry the whole table counts, and a table
  // that does not end with level 0 gives 0.
  const Case cases[] = {
      {{}, 0},
      {{{0, 24}}, 1},
      {{{2, 18}, {1, 20}, {0, 24}}, 3},
      {{{0x83, 16}, {2, 18}, {1, 20}, {0, 24}}, 4},
      {{{0, 18}, {0x81, 20}, {0, 24}}, 2},
      {{{0, 20}, {0x81, 22}}, 0},
  };
  for (const Case& k : cases) {
    vuk::TreInfo tre;
    for (const auto& [level, bits] : k.levels) tre.levelTable.insert(tre.levelTable.end(), {level, bits, 1, 0});
    EXPECT_EQ(vuk::demLevelCount(tre), k.expected) << k.levels.size();
  }
  vuk::TreInfo shortTable;
  // Three bytes are less than one four-byte entry, so nothing may be counted although they begin
  // like a valid level 0.
  shortTable.levelTable = {0, 24, 1};
  EXPECT_EQ(vuk::demLevelCount(shortTable), 0u);

  vuk::TreInfo tre;
  tre.header = craftedTre(1, 0, 0, 0, 0);
  // The date read from a map's header and the one made from a run time must come out as the same
  // seven bytes.
  EXPECT_EQ(vuk::treDate(tre), date);
  EXPECT_EQ(vuk::headerDate(vuk::RunTime{2021, 3, 4, 5, 6, 7}), date);
}

TEST(PreviewSource, PreviewDemOnlyWhenEveryMapHasDem) {
  struct Case {
    const char* what;
    bool secondHasDem;
    bool demWritten;
  };
  const Case cases[] = {{"every map with DEM", true, true}, {"mixed", false, false}};
  for (const Case& k : cases) {
    ImageBuilder builder;
    builder.add("00001000", "TRE", craftedTre(1000, units(2), units(2), units(1), units(1)))
        .add("00001000", "DEM", Bytes(64, 0))
        .add("00001001", "TRE", craftedTre(1001, units(3), units(3), units(2), units(2)));
    if (k.secondHasDem) builder.add("00001001", "DEM", Bytes(64, 0));
    PackageInputs inputs;
    inputs.add(builder.build().bytes);
    vuk::MapSourceSettings settings;
    settings.familyId = 1;
    settings.mapsetName = "Set";
    // Each case gets its own directory, so the DEM written by the first case cannot turn up in the
    // listing of the second.
    vuktest::TempDir out;
    settings.outputPath = out.path();
    vuk::Messages sink;
    auto summary = vuk::summarizeMapset(inputs.inputs(), settings, sink);
    ASSERT_TRUE(summary);
    vuk::RunContext context{sink, vuk::RunTime{2024, 12, 31, 23, 59, 58}, {}};
    ASSERT_TRUE(vuk::writePreviewSource(inputs.inputs(), *summary, settings, "mapset", context)) << sink.text();
    // Only the .mp and .img files are announced, in this order; the DEM is written without a
    // message.
    EXPECT_EQ(sink.text(), "Write file mapset.mp\nWrite file mapset.img\n");
    EXPECT_EQ(summary->previewMapNumber, 2047u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
      names.push_back(entry.path().filename().string());
    // A directory listing has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    if (!k.demWritten) {
      EXPECT_EQ(names, (std::vector<std::string>{"mapset.img", "mapset.mp"})) << k.what;
      continue;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"00002047.DEM", "mapset.img", "mapset.mp"})) << k.what;
    // The box is the union of both maps, from 1 to 3 degrees each way. The date is that of the
    // run, with 0x07e8 for 2024, not the one in the maps' headers.
    EXPECT_EQ(vuktest::readFile(out.file("00002047.DEM")),
              expectedDem(units(3), units(3), units(1), units(1), {0xe8, 0x07, 12, 31, 23, 59, 58}, 1));
  }
}

}  // namespace

// The settings of -w as the command line gives them: enums for the modes,
// absent values for options not given.
#include <gtest/gtest.h>

#include <functional>

#include "cli/command_line.h"
#include "cli/command_settings.h"

namespace {

using vuk::ModifySettings;

// The vector is taken by value, so adding the input file name leaves the case table alone. The
// parse result is checked with EXPECT, as the ASSERT macros do not compile in a function that
// returns a value; after a failed parse the checks still run on whatever was set.
ModifySettings settingsOf(std::vector<std::string> args) {
  args.push_back("x.img");
  vuk::RunOptions options;
  std::vector<std::string> inputs;
  vuk::Messages sink;
  EXPECT_EQ(vuk::parseCommandLine(args, options, inputs, sink), 0) << sink.text();
  return vuk::modifySettingsOf(options);
}

TEST(ModifySettings, FromTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const ModifySettings&)> check;
  };
  const Case cases[] = {
      {"Nothing", {"-w"},
       [](const ModifySettings& s) {
         EXPECT_FALSE(s.filter.wantsAny());
         EXPECT_FALSE(s.versionGiven());
         EXPECT_FALSE(s.mpsChangeGiven());
         EXPECT_FALSE(s.treChangeGiven());
         EXPECT_FALSE(s.typFixGiven());
         EXPECT_FALSE(s.anyEditGiven());
         EXPECT_EQ(s.mapIdMode, vuk::MapIdMode::none);
         EXPECT_EQ(s.labelCase, vuk::LabelCase::unchanged);
       }},
      {"FilterFamilyOnly", {"-w", "-f", "4321"},
       [](const ModifySettings& s) {
         EXPECT_EQ(s.filter.familyId, 4321u);
         EXPECT_FALSE(s.filter.productId);
         EXPECT_FALSE(s.anyEditGiven());
       }},
      {"FilterBoth", {"-w", "-f", "0,7"},
       [](const ModifySettings& s) {
         // Family 0 counts as given in a filter, whereas a 0 in -y leaves its setting absent.
         EXPECT_EQ(s.filter.familyId, 0u);
         EXPECT_EQ(s.filter.productId, 7u);
       }},
      {"VersionWithoutFlag", {"-w", "-c", "2.10"},
       [](const ModifySettings& s) {
         // The part behind the dot is a whole number: 2.10 is minor version 10, not 1.
         EXPECT_EQ(s.versionMajor, 2);
         EXPECT_EQ(s.versionMinor, 10);
         EXPECT_FALSE(s.mapSourceFlag);
         EXPECT_FALSE(s.productCode);
       }},
      {"FlagAndCode", {"-w", "-c", ".,3,XY"},
       [](const ModifySettings& s) {
         // A lone dot in the version's place leaves the version absent, while the flag and code
         // behind it are still read.
         EXPECT_FALSE(s.versionMajor);
         EXPECT_EQ(s.mapSourceFlag, 3);
         // Stops this check before the next line would dereference an absent code. XY is filled up
         // with ten spaces to 12 characters, and the length is passed because the text is not
         // taken to end in a zero.
         ASSERT_TRUE(s.productCode);
         EXPECT_EQ(std::string(s.productCode->data(), 12), "XY          ");
       }},
      {"TreParametersAndTransparency", {"-w", "-q", "1,2,3", "-n", "-p", "0"},
       [](const ModifySettings& s) {
         EXPECT_EQ(s.treParameters[2], 3);
         // Three values leave the fourth absent, so it can be told from a fourth value of 0.
         EXPECT_FALSE(s.treParameters[3]);
         EXPECT_EQ(s.transparency, vuk::Transparency::opaque);
         EXPECT_EQ(s.priority, 0);
       }},
      {"MapIdSubtract", {"-w", "-e", "-7"},
       [](const ModifySettings& s) {
         // The sign ends up in the mode, and the value holds only the magnitude.
         EXPECT_EQ(s.mapIdMode, vuk::MapIdMode::subtract);
         EXPECT_EQ(s.mapIdValue, 7u);
       }},
      {"MpsIds", {"-w", "-z", "12"},
       [](const ModifySettings& s) {
         EXPECT_EQ(s.mpsFamilyId, 12u);
         EXPECT_FALSE(s.mpsProductId);
       }},
      {"TypFixProductOnly", {"-w", "-y", "0,5"},
       [](const ModifySettings& s) {
         EXPECT_FALSE(s.typFamilyId);
         EXPECT_EQ(s.typProductId, 5u);
         EXPECT_FALSE(s.typCodePage);
       }},
      {"TypFixZerosOnly", {"-w", "-y", "0,0,0"},
       [](const ModifySettings& s) {
         // Zeros ask for no TYP correction, yet the option itself still counts as an edit, so the
         // two queries differ here.
         EXPECT_FALSE(s.typFixGiven());
         EXPECT_TRUE(s.anyEditGiven());
       }},
      {"EmptyMapsetName", {"-w", "-m", ""}, [](const ModifySettings& s) { EXPECT_EQ(s.mapsetName, ""); }},
      {"WordStart", {"-w", "-1"}, [](const ModifySettings& s) { EXPECT_EQ(s.labelCase, vuk::LabelCase::wordStart); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(settingsOf(c.args));
  }
}

}  // namespace

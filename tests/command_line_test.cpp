// Unit checks of the command line parser: the options it fills, its result
// and everything it prints.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/run_options.h"
#include "cli/usage.h"
#include "io/messages.h"
#include "test_support.h"

namespace {

using Args = std::vector<std::string>;

// The result starts at -1, which is neither the 0 the accepted cases expect nor the 1 the refused
// ones do, so a Parsed that was never filled passes in neither.
struct Parsed {
  int result = -1;
  vuk::RunOptions options;
  std::vector<std::string> inputs;
  // Holds what the parser wrote to its Messages, so the tests compare text in memory and need not
  // capture the console.
  std::string output;
};

// Each call starts from fresh options, an empty input list and its own message sink, so no case
// sees what an earlier one set. The arguments come without a program name: the first element is
// already parsed, and an empty list means a call without arguments.
Parsed parse(const Args& args) {
  Parsed parsed;
  vuk::Messages sink;
  parsed.result = vuk::parseCommandLine(args, parsed.options, parsed.inputs, sink);
  parsed.output = sink.text();
  return parsed;
}

// The usage texts are checked line by line against the hand-written texts in
// usage_test.cpp; here they only frame the messages.
std::string usageText(char usage) {
  // The text is produced by the same functions the program prints with, so a reworded usage does
  // not break the refused cases; only a wrong choice of usage or a wrong order does.
  vuk::Messages sink;
  if (usage == '*') {
    // Command 0 asks for the general usage. It is also the value RunOptions::command holds when no
    // command was given, as the NoCommand case checks.
    vuk::printUsage(0, sink);
  } else if (usage == '?') {
    vuk::printFullHelp(sink);
  } else if (usage != '-') {
    // Any other character goes through unchanged. That covers the command letters and also 'i',
    // whose help the InformationHelp cases expect although -i alone selects no command.
    vuk::printUsage(usage, sink);
  }
  // For '-' nothing was printed, so this is the empty string and a refused case can add it to its
  // message without a special branch.
  return sink.text();
}

// Returns the stored characters with their padding, so the expected texts have to spell out the
// blanks: "ABC" comes back as ABC and nine spaces, 12 characters in all. An empty but given code
// is 12 spaces, which stays distinct from "none" for a code that was not given.
std::string productCode(const vuk::RunOptions& o) {
  const auto& code = o.version.productCode;
  return code ? std::string(code->begin(), code->end()) : "none";
}

using Bytes = std::array<std::optional<uint8_t>, 4>;

// "none", or the IDs as given: "FID,PID" or "FID" (Product ID 1).
std::string idsOf(const std::optional<vuk::IdPair>& ids) {
  // An absent pair and a pair of zeros must not look alike, hence a word here and not "0".
  if (!ids) return "none";
  // A Product ID left out must have been filled with 1. Any other value yields "wrong", a text no
  // case expects, so the default is checked by each case that gives a Family ID alone. For -f 5
  // the result is "5", not "5,1".
  if (!ids->productIdGiven) return ids->productId == 1 ? std::to_string(ids->familyId) : "wrong";
  return std::to_string(ids->familyId) + "," + std::to_string(ids->productId);
}

// The values -y corrects, "-" for those it leaves; "none" without -y.
std::string typOf(const vuk::RunOptions& o) {
  // "none" means that no correction was recorded, while "-,-,-" means that -y was given but
  // changes nothing, as with -y 0,0,0. The -x cases depend on the difference, since even -y 0,0
  // excludes -x.
  if (!o.typCorrection) return "none";
  // An unset value becomes "-" so that it cannot be confused with a correction to 0. The type
  // std::string is spelled out for the second branch because both branches of the conditional need
  // a common type that the lambda returns.
  auto value = [](const std::optional<uint32_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  const vuk::TypCorrection& c = *o.typCorrection;
  // What a zero means depends on how many values follow -y, and the cases pin each form. Alone, 0
  // is a Family ID to write: "0,-,-". With two values, 4,0 writes Product ID 0, but 0,3 leaves the
  // Family ID. With three, 4,0,0 leaves the Product ID and writes code page 0, giving "4,-,0",
  // while 0,0,0 writes nothing.
  return value(c.familyId) + "," + value(c.productId) + "," + value(c.codePage);
}

// Accepted command lines: result 0, nothing printed, the fields checked.
struct AcceptedCase {
  // Used as the last part of the gtest name, so it must be unique within the list and consist of
  // letters, digits and underscores.
  std::string name;
  Args args;
  // Sees only the options. The input names are not passed on, so cases about names and their order
  // need a test of their own, like those at the end of the file.
  std::function<void(const vuk::RunOptions&)> check;
};

// To cover a new option, add an entry here; the tests take their parameters from this list and
// need no other change. Entries that test a repeated option have a partner among the refused
// cases, and both should be changed together.
std::vector<AcceptedCase> acceptedCases() {
  using O = const vuk::RunOptions&;
  // Some values count as not given, so the option may come again: -c 0 for -S, -p 255 for -w, and
  // -f or -y with 0,0. A lone zero after -f or -y does count, and repeating it is refused. The -q
  // of -w may be repeated, and the later list replaces the earlier one whole: after 9,8,7,255 and
  // then 5,6,7 the fourth value is unset, not 255.
  return {
      {"Defaults", {"a.img"},
       [](O o) {
         // An input name is given because an empty argument list is refused with the general
         // usage. The optional values must be empty, not zero, since 0 is a valid priority.
         EXPECT_FALSE(o.priority);
         EXPECT_FALSE(o.mapsetFilesName);
         EXPECT_FALSE(o.version.any());
         EXPECT_EQ(idsOf(o.ids), "none");
         EXPECT_EQ(typOf(o), "none");
       }},
      {"JoinSelected", {"-j"}, [](O o) { EXPECT_EQ(o.command, 'j'); }},
      {"MapSourceSelected", {"-S"}, [](O o) { EXPECT_EQ(o.command, 'S'); }},
      {"SplitSelected", {"-is"}, [](O o) { EXPECT_EQ(o.command, 's'); EXPECT_TRUE(o.infoReport); }},
      {"FamilySelected", {"-G"}, [](O o) { EXPECT_EQ(o.command, 'G'); }},
      {"SubfilesSelected", {"-g", "-t"}, [](O o) { EXPECT_EQ(o.command, 'g'); EXPECT_TRUE(o.writeSplitList); }},
      {"EmptyMapsSelected", {"-vk"}, [](O o) { EXPECT_EQ(o.command, 'k'); EXPECT_TRUE(o.verbose); }},
      {"WriteSelected", {"-w"}, [](O o) { EXPECT_EQ(o.command, 'w'); }},
      {"NoCommand", {"-iv"}, [](O o) { EXPECT_EQ(o.command, 0); EXPECT_TRUE(o.infoReport); }},
      {"BlockSizeOne", {"-j", "-b", "1"}, [](O o) { EXPECT_EQ(o.blockSizeKb, 1u); }},
      {"BlockSizeLargest", {"-j", "-b", "1024"}, [](O o) { EXPECT_EQ(o.blockSizeKb, 1024u); }},
      {"MapIdAdd", {"-w", "-e", "+5"},
       [](O o) { EXPECT_EQ(o.mapIdMode, vuk::MapIdMode::add); EXPECT_EQ(o.mapId, 5u); }},
      {"MapIdSubtract", {"-w", "-e", "-7"},
       [](O o) { EXPECT_EQ(o.mapIdMode, vuk::MapIdMode::subtract); EXPECT_EQ(o.mapId, 7u); }},
      {"MapIdSet", {"-w", "-e", "99999999"},
       [](O o) { EXPECT_EQ(o.mapIdMode, vuk::MapIdMode::set); EXPECT_EQ(o.mapId, 99999999u); }},
      {"VersionFlagAndCode", {"-j", "-c", "2.10,1,ABC"},
       [](O o) {
         // The part behind the dot is a whole number, not a decimal fraction: 2.10 gives minor 10,
         // so it differs from 2.1.
         EXPECT_EQ(o.version.major, 2);
         EXPECT_EQ(o.version.minor, 10);
         EXPECT_EQ(o.version.mapSourceFlag, 1);
         EXPECT_EQ(productCode(o), "ABC         ");
       }},
      {"VersionCodeOnly", {"-w", "-c", ".,,XY"},
       [](O o) {
         // A dot without digits leaves both version numbers unset, and the empty place between the
         // commas leaves the flag unset, so only the code would be changed.
         EXPECT_FALSE(o.version.major);
         EXPECT_FALSE(o.version.minor);
         EXPECT_FALSE(o.version.mapSourceFlag);
         EXPECT_EQ(productCode(o), "XY          ");
       }},
      {"VersionOnly", {"-j", "-c", "3.4"},
       [](O o) {
         // Without a comma neither flag nor code is touched; the code must be absent here, not 12
         // blanks.
         EXPECT_EQ(o.version.major, 3);
         EXPECT_EQ(o.version.minor, 4);
         EXPECT_FALSE(o.version.mapSourceFlag);
         EXPECT_EQ(productCode(o), "none");
       }},
      {"VersionFlagOnly", {"-j", "-c", ".,7"},
       [](O o) {
         // The flag may end the argument if it has a value. Compare the refused "2.10," and ".,",
         // where nothing follows the comma.
         EXPECT_FALSE(o.version.major);
         EXPECT_EQ(o.version.mapSourceFlag, 7);
         EXPECT_EQ(productCode(o), "none");
       }},
      {"VersionFlagAndCodeNoVersion", {"-j", "-c", ".,255,Q"},
       [](O o) {
         // 255 is the largest flag that fits a byte; the refused cases try 256.
         EXPECT_FALSE(o.version.minor);
         EXPECT_EQ(o.version.mapSourceFlag, 255);
         EXPECT_EQ(productCode(o), "Q           ");
       }},
      {"VersionEmptyFlagWithCode", {"-w", "-c", "1.2,,P_Z"},
       [](O o) {
         // An empty flag is accepted here because a code follows it. The code also shows that an
         // underscore is allowed, while the refused cases turn down lower case letters.
         EXPECT_EQ(o.version.minor, 2);
         EXPECT_FALSE(o.version.mapSourceFlag);
         EXPECT_EQ(productCode(o), "P_Z         ");
       }},
      {"VersionEmptyCodeIsBlank", {"-j", "-c", "1.2,3,"},
       [](O o) { EXPECT_EQ(o.version.mapSourceFlag, 3); EXPECT_EQ(productCode(o), std::string(12, ' ')); }},
      {"VersionLongCodeCut", {"-j", "-c", "1.2,3,ABCDEFGHIJKLMNOPQ"},
       [](O o) { EXPECT_EQ(productCode(o), "ABCDEFGHIJKL"); }},
      {"MapsetCodePage", {"-S", "-c", "65535"}, [](O o) { EXPECT_EQ(o.mapsetCodePage, 65535u); }},
      {"FamilyIdAlone", {"-j", "-f", "5"}, [](O o) { EXPECT_EQ(idsOf(o.ids), "5"); }},
      {"FamilyAndProductId", {"-S", "-f", "65535,0"}, [](O o) { EXPECT_EQ(idsOf(o.ids), "65535,0"); }},
      {"MpsIds", {"-w", "-z", "7,2"}, [](O o) { EXPECT_EQ(idsOf(o.mpsIds), "7,2"); EXPECT_EQ(idsOf(o.ids), "none"); }},
      {"MpsFamilyIdAlone", {"-w", "-z", "7"}, [](O o) { EXPECT_EQ(idsOf(o.mpsIds), "7"); }},
      {"TreThreeValues", {"-w", "-q", "1,2,3"}, [](O o) { EXPECT_EQ(o.treParameters, (Bytes{1, 2, 3, {}})); }},
      {"TreSecondReplacesFirst", {"-w", "-q", "9,8,7,255", "-q", "5,6,7"},
       [](O o) { EXPECT_EQ(o.treParameters, (Bytes{5, 6, 7, {}})); }},
      {"TreFourValues", {"-w", "-q", "0,1,2,3"}, [](O o) { EXPECT_EQ(o.treParameters, (Bytes{0, 1, 2, 3})); }},
      // Each form of -y, and the values it corrects.
      {"TypCodePageOnly", {"-w", "-y", "0,0,1252"}, [](O o) { EXPECT_EQ(typOf(o), "-,-,1252"); }},
      {"TypFamilyIdAlone", {"-w", "-y", "5"}, [](O o) { EXPECT_EQ(typOf(o), "5,-,-"); }},
      {"TypZeroFamilyIdAlone", {"-w", "-y", "0"}, [](O o) { EXPECT_EQ(typOf(o), "0,-,-"); }},
      {"TypProductIdOnly", {"-w", "-y", "0,3"}, [](O o) { EXPECT_EQ(typOf(o), "-,3,-"); }},
      {"TypZeroProductId", {"-w", "-y", "4,0"}, [](O o) { EXPECT_EQ(typOf(o), "4,0,-"); }},
      {"TypAllThree", {"-w", "-y", "4,3,65535"}, [](O o) { EXPECT_EQ(typOf(o), "4,3,65535"); }},
      {"TypZeroCodePage", {"-w", "-y", "4,0,0"}, [](O o) { EXPECT_EQ(typOf(o), "4,-,0"); }},
      {"TypZerosCorrectNothing", {"-w", "-y", "0,0,0"}, [](O o) { EXPECT_EQ(typOf(o), "-,-,-"); }},
      {"Priority", {"-w", "-p", "0"}, [](O o) { EXPECT_EQ(o.priority, 0); }},
      {"PriorityNone", {"-w", "-p", "255"}, [](O o) { EXPECT_FALSE(o.priority); }},
      {"PreviewLimit", {"-S", "-l"},
       [](O o) {
         // With -S the small letter limits the preview alone, so the map limit must stay off.
         EXPECT_TRUE(o.limitPreviewLongitude);
         EXPECT_FALSE(o.limitMapLongitude);
       }},
      {"MapLimit", {"-S", "-L"},
       [](O o) {
         // The capital letter includes the effect of the small one, so both limits are expected.
         EXPECT_TRUE(o.limitPreviewLongitude);
         EXPECT_TRUE(o.limitMapLongitude);
       }},
      {"MapSourceFlags", {"-S", "-3qrth"},
       [](O o) {
         // One argument carries five flags. With -S neither q nor r takes a value, whereas with -w
         // both do, so the parser must know the command before it can tell whether the next
         // argument belongs to an option.
         EXPECT_TRUE(o.tdbVersion3);
         EXPECT_TRUE(o.addEmptyDem);
         EXPECT_TRUE(o.marineTdb);
         EXPECT_TRUE(o.writeSplitList);
         EXPECT_TRUE(o.shortHeader);
       }},
      {"JoinFlags", {"-j", "-qzx", "-a", "-h", "-n"},
       [](O o) {
         // Joined letters and separate arguments add to the same options. Here -n stands without a
         // value; after -S it would need a name.
         EXPECT_TRUE(o.noDem);
         EXPECT_TRUE(o.noRouting);
         EXPECT_TRUE(o.convertToNt);
         EXPECT_TRUE(o.noMpsSubfile);
         EXPECT_TRUE(o.useOtherData);
         EXPECT_TRUE(o.shortHeader);
         EXPECT_EQ(o.mpsFileName, vuk::MpsFileName::mapSource);
       }},
      {"FamilySplitBluechart", {"-G", "-l"}, [](O o) { EXPECT_EQ(o.mpsFileName, vuk::MpsFileName::blueChart); }},
      {"SplitTypOnly", {"-s", "-x"}, [](O o) { EXPECT_TRUE(o.typOnly); EXPECT_FALSE(o.noMpsSubfile); }},
      {"WriteFlags", {"-w", "-htx"},
       [](O o) {
         // The same letters are read by the rules of the selected command. The shortHeader field,
         // set in the -S and -j cases that include h, must stay false for -w.
         EXPECT_TRUE(o.refreshHeaderDate);
         EXPECT_FALSE(o.shortHeader);
         EXPECT_EQ(o.transparency, vuk::Transparency::transparent);
         EXPECT_TRUE(o.replaceTyp);
       }},
      {"NonTransparent", {"-w", "-n"}, [](O o) { EXPECT_EQ(o.transparency, vuk::Transparency::opaque); }},
      {"UpperCase", {"-w", "-L"},
       [](O o) { EXPECT_EQ(o.labelCase, vuk::LabelCase::upper); EXPECT_FALSE(o.limitMapLongitude); }},
      {"LowerCase", {"-w", "-l"}, [](O o) { EXPECT_EQ(o.labelCase, vuk::LabelCase::lower); }},
      {"FirstUpper", {"-w", "-1"}, [](O o) { EXPECT_EQ(o.labelCase, vuk::LabelCase::wordStart); }},
      {"ArgumentsInWordOrder", {"-s", "-mo", "a", "b", "c.img"},
       [](O o) {
         // Both options stand in one word and take their values from the following arguments in
         // the order of their letters: m takes "a", o takes "b". What remains, c.img, is an input
         // name.
         EXPECT_EQ(o.mapsetName, "a");
         EXPECT_EQ(o.outputName, "b");
       }},
      {"MapName", {"-w", "-r", "Roads"}, [](O o) { EXPECT_EQ(o.newMapName, "Roads"); }},
      {"MapsetFilesName", {"-S", "-n", "europe"}, [](O o) { EXPECT_EQ(o.mapsetFilesName, "europe"); }},
      {"EmptyMapsetFilesName", {"-S", "-n", ""}, [](O o) { EXPECT_EQ(o.mapsetFilesName, "mapset"); }},
      {"EmptyOutputName", {"-s", "-o", ""}, [](O o) { EXPECT_EQ(o.outputName, ""); }},
      {"ZeroCodePageNotGiven", {"-S", "-c", "0", "-c", "437"}, [](O o) { EXPECT_EQ(o.mapsetCodePage, 437u); }},
      {"ZeroCodePageAlone", {"-S", "-c", "0"}, [](O o) { EXPECT_FALSE(o.mapsetCodePage); }},
      {"PriorityNoneNotGiven", {"-w", "-p", "255", "-p", "3"}, [](O o) { EXPECT_EQ(o.priority, 3); }},
      {"PartSize", {"-j", "-p", "4000"}, [](O o) { EXPECT_EQ(o.partSizeMib, 4000u); EXPECT_FALSE(o.priority); }},
      {"SmallestPartSize", {"-j", "-p", "8"}, [](O o) { EXPECT_EQ(o.partSizeMib, 8u); }},
      {"ZeroIdsNotGiven", {"-j", "-f", "0,0", "-f", "9"}, [](O o) { EXPECT_EQ(idsOf(o.ids), "9"); }},
      {"ZeroTypValuesNotGiven", {"-w", "-y", "0,0", "-y", "6"}, [](O o) { EXPECT_EQ(typOf(o), "6,-,-"); }},
  };
}

// gtest finds this overload through the namespace of AcceptedCase, so it has to stay beside the
// struct. Without it a failure would show the raw bytes of the case.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

// A parameterized suite is bound to one parameter type, so accepted and refused cases each have
// their own class although neither adds anything to the base.
class CommandLineAccepted : public testing::TestWithParam<AcceptedCase> {};

// The result and the empty output are checked for each case in one place, so the entries of the
// list hold only what is special to them.
TEST_P(CommandLineAccepted, FillsOptions) {
  const AcceptedCase& c = GetParam();
  Parsed parsed = parse(c.args);
  // These are EXPECT and not ASSERT, so the check of the options still runs after a wrong result
  // and one run shows everything that differs.
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.output, "");
  c.check(parsed.options);
}

// The last argument names each test after its case, for example
// Options/CommandLineAccepted.FillsOptions/BlockSizeOne, instead of by an index that would shift
// whenever an entry is inserted.
INSTANTIATE_TEST_SUITE_P(Options, CommandLineAccepted, testing::ValuesIn(acceptedCases()),
                         [](const testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

// Refused command lines: the text before the usage, the usage ('-' none,
// '*' general, '?' full help, else that command's), the text after it.
struct RefusedCase {
  std::string name;
  Args args;
  // Printed ahead of the usage. Messages about a wrong command, option or value mostly stand here.
  std::string before;
  // The characters '-', '*' and '?' are reserved by usageText; anything else is passed on as a
  // command letter.
  char usage;
  // Printed behind the usage, where the messages about missing or repeated values stand.
  std::string after;
};

// The entries follow a pattern that a new option should fit. A malformed value gives its message
// alone, with no usage. A missing or repeated value gives the general usage first and the message
// last; -o differs and shows the usage of its command. A letter the command does not know gives
// the message first, then that command's usage. A forbidden character in the name for -n is
// treated like a missing value, not like a malformed one.
std::vector<RefusedCase> refusedCases() {
  // Several numbers are chosen to catch a careless conversion. 4294967297 is 2^32 + 1 and
  // 18446744073709551617 is 2^64 + 1; cut to 32 or 64 bits both become 1, a valid block size, so
  // they are refused only if overflow is noticed. Part sizes 7 and 1048577 lie one step outside
  // the range named in the message. For -e the sign is taken off before the rest is read, so -x1
  // is reported as x1 and a lone + as an empty text.
  return {
      {"NoArguments", {}, "", '*', ""},
      {"JoinHelp", {"-j?"}, "", 'j', ""},
      {"HelpInsideCommand", {"-S", "-i?"}, "", 'S', ""},
      {"InformationHelp", {"-i?"}, "", 'i', ""},
      {"InformationHelpAfterVerbose", {"-vi?"}, "", 'i', ""},
      {"FullHelp", {"-?"}, "", '?', ""},
      {"FullHelpAfterVerbose", {"-iv?"}, "", '?', ""},
      {"WrongCommand", {"-x"}, "Wrong command -x\n", '*', ""},
      {"OutputBeforeCommand", {"-o", "x"}, "Wrong command -o\n", '*', ""},
      {"OptionNotOfWrite", {"-w", "-o", "x"}, "Wrong option -o for command -w\n", 'w', ""},
      {"SecondCommand", {"-j", "-s"}, "Wrong option -s for command -j\n", 'j', ""},
      {"OptionNotOfSubfiles", {"-g", "-h"}, "Wrong option -h for command -g\n", 'g', ""},
      {"OptionNotOfMapSource", {"a.img", "-S", "-x"}, "Wrong option -x for command -S\n", 'S', ""},
      {"ListFileMissing", {"-@"}, "", '*', "File list missing, opion -@.\n"},
      {"BlockSizeMissing", {"-j", "-b"}, "", '*', "Size missing, opion -b.\n"},
      {"BlockSizeTwice", {"-j", "-b", "2", "-b", "4"}, "", '*', "Multiple option -b.\n"},
      {"BlockSizeTooLarge", {"-j", "-b", "2048"}, "Wrong block size 2048.\n", '-', ""},
      {"BlockSizeNotPower", {"-j", "-b", "3"}, "Wrong block size 3.\n", '-', ""},
      {"BlockSizeZero", {"-j", "-b", "0"}, "Wrong block size 0.\n", '-', ""},
      {"BlockSizeTrailing", {"-j", "-b", "4k"}, "Wrong block size 4k.\n", '-', ""},
      {"BlockSizeSign", {"-j", "-b", "+4"}, "Wrong block size +4.\n", '-', ""},
      {"BlockSizeWraps32", {"-j", "-b", "4294967297"}, "Wrong block size 4294967297.\n", '-', ""},
      {"BlockSizeWraps64", {"-j", "-b", "18446744073709551617"}, "Wrong block size 18446744073709551617.\n", '-', ""},
      {"BlockSizeHuge", {"-j", "-b", "100000000000000000000000000001"},
       "Wrong block size 100000000000000000000000000001.\n", '-', ""},
      {"VersionMissing", {"-j", "-c"}, "", '*', "Version number missing, opion -c.\n"},
      {"VersionTwice", {"-w", "-c", "1.2", "-c", "1.3"}, "", '*', "Multiple option -c.\n"},
      {"VersionEmptyFlag", {"-j", "-c", "2.10,"}, "Wrong version number.\n", '-', ""},
      {"VersionEmpty", {"-j", "-c", ""}, "Wrong version number.\n", '-', ""},
      {"VersionThreeParts", {"-j", "-c", "1.2.3"}, "Wrong version number.\n", '-', ""},
      {"VersionByteTooLarge", {"-j", "-c", "256.1"}, "Wrong version number.\n", '-', ""},
      {"VersionFlagTooLarge", {"-j", "-c", "1.1,256"}, "Wrong version number.\n", '-', ""},
      {"VersionLowerCaseCode", {"-j", "-c", "1.2,3,abc"}, "Wrong version number.\n", '-', ""},
      {"VersionTooLong", {"-j", "-c", "1.2,3,ABCDEFGHIJKLMNOPQRS"}, "Wrong version number.\n", '-', ""},
      {"VersionNoCode", {"-j", "-c", ".,"}, "Wrong version number.\n", '-', ""},
      {"VersionNoMinor", {"-j", "-c", "1"}, "Wrong version number.\n", '-', ""},
      {"CodePageMissing", {"-S", "-c"}, "", '*', "CodePage missing, opion -c.\n"},
      {"CodePageTwice", {"-S", "-c", "1250", "-c", "1252"}, "", '*', "Multiple option -c.\n"},
      {"CodePageTooLarge", {"-S", "-c", "65536"}, "Wrong CodePage 65536.\n", '-', ""},
      {"MapIdMissing", {"-w", "-e"}, "", '*', "ID number missing, opion -e.\n"},
      {"MapIdTwice", {"-w", "-e", "5", "-e", "6"}, "", '*', "Multiple option -e.\n"},
      {"MapIdZero", {"-w", "-e", "0"}, "Wrong map ID number 0.\n", '-', ""},
      {"MapIdTooLarge", {"-w", "-e", "100000000"}, "Wrong map ID number 100000000.\n", '-', ""},
      {"MapIdSignAlone", {"-w", "-e", "+"}, "Wrong map ID number .\n", '-', ""},
      {"MapIdBehindSign", {"-w", "-e", "-x1"}, "Wrong map ID number x1.\n", '-', ""},
      {"FamilyIdMissing", {"-j", "-f"}, "", '*', "ID missing, opion -f.\n"},
      {"FamilyIdTwice", {"-j", "-f", "1", "-f", "2"}, "", '*', "Multiple option -f.\n"},
      {"ZeroFamilyIdAloneTwice", {"-j", "-f", "0", "-f", "2"}, "", '*', "Multiple option -f.\n"},
      {"FamilyIdTooLarge", {"-j", "-f", "65536"}, "Wrong Family ID.\n", '-', ""},
      {"FamilyIdHuge", {"-S", "-f", "99999999999999999999999999"}, "Wrong Family ID.\n", '-', ""},
      {"ProductIdTooLarge", {"-j", "-f", "1,65536"}, "Wrong Family ID or Product ID.\n", '-', ""},
      {"FamilyIdThreeNumbers", {"-w", "-f", "1,2,3"}, "Wrong Family ID or Product ID.\n", '-', ""},
      {"FamilyIdNotNumber", {"-j", "-f", "x"}, "Wrong Family ID or Product ID.\n", '-', ""},
      {"FamilyIdSeparator", {"-j", "-f", "1;2"}, "Wrong Family ID or Product ID.\n", '-', ""},
      {"MpsIdsMissing", {"-w", "-z"}, "", '*', "Number missing, opion -z.\n"},
      {"MpsIdsTwice", {"-w", "-z", "0,1", "-z", "2"}, "", '*', "Multiple option -z.\n"},
      {"MpsFamilyIdTooLarge", {"-w", "-z", "70000"}, "Wrong Family ID.\n", '-', ""},
      {"MpsIdsTrailingComma", {"-w", "-z", "1,"}, "Wrong Family ID or Product ID.\n", '-', ""},
      {"TreMissing", {"-w", "-q"}, "", '*', "Missing parameters, opion -q.\n"},
      {"TreTwoValues", {"-w", "-q", "1,2"}, "Wrong parameters TRE 1,2.\n", '-', ""},
      {"TreTrailingComma", {"-w", "-q", "1,2,3,"}, "Wrong parameters TRE 1,2,3,.\n", '-', ""},
      {"TreFiveValues", {"-w", "-q", "1,2,3,4,5"}, "Wrong parameters TRE 1,2,3,4,5.\n", '-', ""},
      {"TreValueTooLarge", {"-w", "-q", "1,2,256"}, "Wrong parameters TRE 1,2,256.\n", '-', ""},
      {"TypMissing", {"-w", "-y"}, "", '*', "ID missing, opion -y.\n"},
      {"TypTwice", {"-w", "-y", "1", "-y", "2"}, "", '*', "Multiple option -y.\n"},
      {"ZeroTypFamilyIdAloneTwice", {"-w", "-y", "0", "-y", "2"}, "", '*', "Multiple option -y.\n"},
      {"ReplaceAfterTypOfZeros", {"-w", "-y", "0,0", "-x"}, "", '*', "Excluding options -x and -y.\n"},
      {"TypAfterReplace", {"-w", "-x", "-y", "1"}, "", '*', "Excluding options -x and -y.\n"},
      {"ReplaceAfterTyp", {"-w", "-y", "1", "-x"}, "", '*', "Excluding options -x and -y.\n"},
      {"TypFourNumbers", {"-w", "-y", "1,2,3,4"}, "Wrong parameters for TYP file.\n", '-', ""},
      {"TypSeparator", {"-w", "-y", "1;2"}, "Wrong parameters for TYP file.\n", '-', ""},
      {"TypFamilyIdTooLarge", {"-w", "-y", "65536"}, "Wrong Family ID.\n", '-', ""},
      {"TypProductIdTooLarge", {"-w", "-y", "1,65536"}, "Wrong Family ID or Product ID.\n", '-', ""},
      {"TypCodePageTooLarge", {"-w", "-y", "1,2,65536"}, "Wrong CodePage.\n", '-', ""},
      {"PriorityMissing", {"-w", "-p"}, "", '*', "Priority missing, opion -p.\n"},
      {"PriorityTwice", {"-w", "-p", "3", "-p", "4"}, "", '*', "Multiple option -p.\n"},
      {"PriorityTooLarge", {"-w", "-p", "256"}, "Wrong priority 256.\n", '-', ""},
      {"PartSizeMissing", {"-j", "-p"}, "", '*', "Size missing, opion -p.\n"},
      {"PartSizeTwice", {"-j", "-p", "8", "-p", "9"}, "", '*', "Multiple option -p.\n"},
      {"PartSizeTooSmall", {"-j", "-p", "7"}, "Wrong part size 7, from 8 to 1048576 MiB.\n", '-', ""},
      {"PartSizeTooLarge", {"-j", "-p", "1048577"}, "Wrong part size 1048577, from 8 to 1048576 MiB.\n", '-', ""},
      {"PartSizeNotNumber", {"-j", "-p", "4G"}, "Wrong part size 4G, from 8 to 1048576 MiB.\n", '-', ""},
      {"PartSizeNotOfSplit", {"-s", "-p", "8"}, "Wrong option -p for command -s\n", 's', ""},
      {"MapsetNameMissing", {"-j", "-m"}, "", '*', "Name missing, opion -m.\n"},
      {"MapsetNameTwice", {"-s", "-m", "", "-m", "b"}, "", '*', "Multiple option -m.\n"},
      {"MapNameMissing", {"-w", "-r"}, "", '*', "Name missing, opion -r.\n"},
      {"MapNameTwice", {"-w", "-r", "a", "-r", "b"}, "", '*', "Multiple option -r.\n"},
      {"FilesNameMissing", {"-S", "-n"}, "", '*', "Name missing, opion -n.\n"},
      {"FilesNameTwice", {"-S", "-n", "", "-n", "b"}, "", '*', "Multiple option -n.\n"},
      {"FilesNameAsterisk", {"-S", "-n", "a*b"}, "", '*', "Wrong charactes in file name: a*b\n"},
      {"FilesNameTab", {"-S", "-n", "a\tb"}, "", '*', "Wrong charactes in file name: a\tb\n"},
      {"FilesNameSlash", {"-S", "-n", "a/b"}, "", '*', "Wrong charactes in file name: a/b\n"},
      {"OutputNameMissing", {"-j", "-o"}, "", 'j', "Name missing, opion -o.\n"},
      {"OutputNameTwice", {"-k", "-o", "a", "-o", "b"}, "", 'k', "Multiple option -o.\n"},
  };
}

// An overload of its own is needed because gtest chooses by the exact case type.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class CommandLineRefused : public testing::TestWithParam<RefusedCase> {};

// Only the result and the text are compared; what the options hold after a refusal is not checked
// here.
TEST_P(CommandLineRefused, PrintsMessages) {
  const RefusedCase& c = GetParam();
  // The three parts are joined in the order they must appear, so a message printed on the wrong
  // side of the usage fails even if each text is right.
  const std::string expected = c.before + usageText(c.usage) + c.after;
  Parsed parsed = parse(c.args);
  EXPECT_EQ(parsed.result, 1);
  // Compares the whole output, so an extra line or a missing line feed fails too.
  EXPECT_EQ(parsed.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Errors, CommandLineRefused, testing::ValuesIn(refusedCases()),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// Options may stand between names, and no command is needed for the call to succeed.
TEST(CommandLine, NamesAndOptionsMixed) {
  Parsed parsed = parse({"a.img", "-", "-v", "b.img", "-i", "c.img"});
  EXPECT_EQ(parsed.result, 0);
  // The lone "-" is neither a name nor an error; it leaves no trace in the result.
  EXPECT_EQ(parsed.inputs, (std::vector<std::string>{"a.img", "b.img", "c.img"}));
  // Names are reported from the moment -v has been read. Because a.img stands ahead of it, only
  // b.img and c.img are announced, although all three are taken.
  EXPECT_EQ(parsed.output, "Input file: b.img.\nInput file: c.img.\n");
}

// The names in the list take the place of -@ and its value, between the names ahead of them and
// those behind, so the order of the inputs is that of the command line.
TEST(CommandLine, ListFileNamesJoinAtTheirPlace) {
  vuktest::TempDir dir;
  const std::string list = dir.file("list.txt");
  // Each line tests a rule: empty lines and lines of blanks give no name, nor does the line with
  // only the control characters 1 and 2; tabs, spaces and a carriage return are cut from both
  // ends; the two bytes of a UTF-8 é are kept as they are; the last line has no line feed.
  vuktest::writeText(list, "\n\ta.img\n   \n\t b.img \r\n\n  \xC3\xA9.img\t\n\x01\x02\n\t\tlast.img");
  Parsed parsed = parse({"first.img", "-v", "-@", list, "after.img"});
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.inputs,
            (std::vector<std::string>{"first.img", "a.img", "b.img", "\xC3\xA9.img", "last.img", "after.img"}));
  // Names from the list are announced like those given directly. The first.img stands ahead of -v
  // and is therefore missing here.
  EXPECT_EQ(parsed.output,
            "Input file: a.img.\n"
            "Input file: b.img.\n"
            "Input file: \xC3\xA9.img.\n"
            "Input file: last.img.\n"
            "Input file: after.img.\n");
}

// A path of any length is one name, trimmed at both ends; the last line
// needs no line feed.
TEST(CommandLine, LongListLineIsOneName) {
  vuktest::TempDir dir;
  const std::string list = dir.file("list.txt");
  // 2000 + 1 + 2000 + 4 gives 4005 characters, enough to show a line buffer of a common fixed
  // size, which would cut the name or split it in two.
  const std::string longPath = std::string(2000, 'd') + "/" + std::string(2000, 'A') + ".img";
  // Blanks at both ends and a carriage return surround the long name, so trimming is tested at
  // full length. A second name follows to show that reading goes on at the right place.
  vuktest::writeText(list, "  " + longPath + " \t\r\nb.img");
  Parsed parsed = parse({"-@", list});
  EXPECT_EQ(parsed.result, 0);
  // Without -v the names are taken silently.
  EXPECT_EQ(parsed.output, "");
  // Has to be an ASSERT: the lines below index the vector, and with fewer than two names they
  // would read past its end.
  ASSERT_EQ(parsed.inputs.size(), 2u);
  EXPECT_EQ(parsed.inputs[0], longPath);
  EXPECT_EQ(parsed.inputs[1], "b.img");
}

// Covers both ways a list can fail: a file that does not exist cannot be opened, while a folder
// can be opened on systems other than Windows and fails only when it is read.
TEST(CommandLine, UnreadableListFiles) {
  vuktest::TempDir dir;
  struct Case {
    std::string path;
    std::string output;
  };
  // The paths depend on the temporary folder and are known only once the test runs, so this is a
  // loop and not a parameterized suite.
  const std::vector<Case> cases = {
      {dir.file("none.txt"), "File list open error, file: " + dir.file("none.txt") + ".\n"},
      // Windows opens no folder as a file.
      {dir.path(), std::string(vuktest::onWindows ? "File list open error" : "File list read error") +
                       ", file: " + dir.path() + ".\n"},
  };
  for (const Case& c : cases) {
    // Adds the path to any failure in this round, which would otherwise not say which case it came
    // from.
    SCOPED_TRACE(c.path);
    Parsed parsed = parse({"-j", "-@", c.path, "a.img"});
    EXPECT_EQ(parsed.result, 1);
    // The message is the whole output: unlike a missing list name, an unreadable list brings no
    // usage.
    EXPECT_EQ(parsed.output, c.output);
    // Parsing stops at the list, so a.img behind it must not have been taken.
    EXPECT_TRUE(parsed.inputs.empty());
  }
}

}  // namespace

// End-to-end checks of the usage and help texts and of the command line
// errors as the tool prints them: the whole output and the exit code.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Pieces of expected text are joined into whole screens, paired with command lines in a table, and
// compared with what the built tool prints. commandUsage builds the help of a single command and
// fullHelp the help of all of them from the same synopsis and option strings, so an edit to one
// piece changes both expectations. usageCases ties arguments, exit code and text together, and the
// parameterized test runs the tool once for each entry. The general usage below spells its
// synopses out again, so a changed synopsis has to be edited here as well as in its piece.
const std::string kGeneralUsage =
    "usage:\n"
    "\n"
    "Information about files (-i):\n"
    "  vuk -i [-v] [-J] file...\n"
    "\n"
    "Join maps (-j):\n"
    "  vuk -j [-v] [-i] [-a] [-b block] [-c no.no[,ms[,prod]]] [-f FID[,PID]]\n"
    "         [-h] [-l|-n] [-m map] [-o output_file] [-q]\n"
    "         [-x] [-z] file...\n"
    "\n"
    "Split maps for Mapsource (-S):\n"
    "  vuk -S [-v] [-i] [-c CodePage] [-f FID[,PID]] [-h] [-m map] [-L]\n"
    "         [-l] [-n name] [-o path] [-q] [-r] [-t] [-3] file...\n"
    "\n"
    "Split maps for BaseCamp (-B):\n"
    "  vuk -B [-v] [-i] [-c CodePage] [-f FID[,PID]] [-h] [-m map] [-L]\n"
    "         [-l] [-n name] [-o path] [-q] [-r] [-3] file...\n"
    "\n"
    "Split maps (-s):\n"
    "  vuk -s [-v] [-i] [-h] [-m map] [-o path] [-t] [-x] file.img...\n"
    "\n"
    "Split mapsets by FID(-G):\n"
    "  vuk -G [-v] [-i] [-h] [-l|-n] [-o path] file.img...\n"
    "\n"
    "Split into subfiles (-g):\n"
    "  vuk -g [-v] [-i] [-o path] [-t] file.img...\n"
    "\n"
    "Split into empty maps (-k):\n"
    "  vuk -k [-v] [-i] [-o path] file.img...\n"
    "\n"
    "Write changes into oryginal files (-w):\n"
    "  vuk -w [-i] [-v] [-c no.no[,ms[,prod]]] [-e [+|-]map_id] [-f FID[,PID]] \n"
    "         [-h] [-L|-l|-1] [-m map] [-n|-t] [-q t1,t2,t3[,t4]] [-p priority]\n"
    "         [-r name] [-x] [-y FID[,PID[,CP]]] [-z FID[,PID]] file...\n"
    "\n"
    "Use command with -? to get dscription of its options, example:\n"
    "  vuk -j?\n"
    "\n"
    "You can provide input file list using option -@ list.txt.\n"
    "\n";

// Written out whole, yet equal to what commandUsage gives for kEmptyMapsSynopsis and
// kEmptyMapsOptions. The case for -k? compares with this text and fullHelp uses the pieces, so a
// change to the options of -k belongs in both places.
const std::string kSplitEmptyMapsUsage =
    "\n"
    "Split into empty maps (-k):\n"
    "  vuk -k [-v] [-i] [-o path] file.img...\n"
    "\n"
    "\t-i - information\n"
    "\t-v - verbose\n"
    "\n"
    "\t-o - output path\n"
    "\n"
    "You can provide input file list using option -@ list.txt.\n"
    "\n";

// Not built by commandUsage: this option list has no -i line and no blank line after -v, so
// kOptionHead does not fit it. fullHelp repeats the same lines without the closing hint.
const std::string kInformationUsage =
    "\n"
    "Information about files (-i):\n"
    "  vuk -i [-v] [-J] file...\n"
    "\n"
    "\t-v - verbose\n"
    "\t-J - report as JSON\n"
    "\n"
    "You can provide input file list using option -@ list.txt.\n"
    "\n";

// Pieces of the command usages: the title and synopsis lines, then the
// options that follow the common head of every option list.
const std::string kOptionHead = "\n\t-i - information\n\t-v - verbose\n\n";
// The leading newline makes the blank line between the last option and the hint, so option strings
// end with a single newline.
const std::string kTail = "\nYou can provide input file list using option -@ list.txt.\n\n";

const std::string kJoinSynopsis =
    "Join maps (-j):\n"
    "  vuk -j [-v] [-i] [-a] [-b block] [-c no.no[,ms[,prod]]] [-f FID[,PID]]\n"
    "         [-h] [-l|-n] [-m map] [-o output_file] [-q]\n"
    "         [-x] [-z] file...\n";
const std::string kJoinOptions =
    "\t-a - use other data\n"
    "\t-b - block size kB\n"
    "\t-c - map version, Mapsource flag, product code in header\n"
    "\t-f - Family ID and Product ID\n"
    "\t-h - short header img\n"
    "\t-l - use name BLUCHART.MPS\n"
    "\t-m - mapset name\n"
    "\t-n - use name MAPSOURC.MPS\n"
    "\t-o - output file name\n"
    "\t-p - parts of at most SIZE MiB\n"
    "\t-q - map without autorouting and DEM data\n"
    "\t-x - do not create MPS subfile\n"
    "\t-z - convert int NT-like format\n";

const std::string kMapSourceSynopsis =
    "Split maps for Mapsource (-S):\n"
    "  vuk -S [-v] [-i] [-c CodePage] [-f FID[,PID]] [-h] [-m map] [-L]\n"
    "         [-l] [-n name] [-o path] [-q] [-r] [-t] [-3] file...\n";
// Close to kBundleOptions but not shared with it: only this list has -t, and -n is worded
// differently.
const std::string kMapSourceOptions =
    "\t-c - CodePage for mapset\n"
    "\t-f - Family ID and Product ID\n"
    "\t-h - short header img\n"
    "\t-L - limit map longitude to 178.5\n"
    "\t-l - limit longitude in preview map to 178.5\n"
    "\t-m - mapset name\n"
    "\t-n - mapset files name\n"
    "\t-o - output path\n"
    "\t-q - add empty DEM\n"
    "\t-r - create TDB for marine map\n"
    "\t-t - create split.lst\n"
    "\t-3 - create TDB version 3, if possible\n";

const std::string kSplitSynopsis =
    "Split maps (-s):\n"
    "  vuk -s [-v] [-i] [-h] [-m map] [-o path] [-t] [-x] file.img...\n";
const std::string kBundleSynopsis =
    "Split maps for BaseCamp (-B):\n"
    "  vuk -B [-v] [-i] [-c CodePage] [-f FID[,PID]] [-h] [-m map] [-L]\n"
    "         [-l] [-n name] [-o path] [-q] [-r] [-3] file...\n";
const std::string kBundleOptions =
    "\t-c - CodePage for mapset\n"
    "\t-f - Family ID and Product ID\n"
    "\t-h - short header img\n"
    "\t-L - limit map longitude to 178.5\n"
    "\t-l - limit longitude in preview map to 178.5\n"
    "\t-m - mapset name\n"
    "\t-n - bundle name\n"
    "\t-o - output path\n"
    "\t-q - add empty DEM\n"
    "\t-r - create TDB for marine map\n"
    "\t-3 - create TDB version 3, if possible\n";
// Belongs to kSplitSynopsis, which stands before the bundle pieces. The order of these definitions
// does not matter; fullHelp sets the order of the blocks.
const std::string kSplitOptions =
    "\t-h - short header img\n"
    "\t-m - mapset name\n"
    "\t-o - output path\n"
    "\t-t - create split.lst\n"
    "\t-x - save TYP files only\n";

const std::string kFamilySynopsis =
    "Split mapsets by FID(-G):\n"
    "  vuk -G [-v] [-i] [-h] [-l|-n] [-o path] file.img...\n";
const std::string kFamilyOptions =
    "\t-h - short header img\n"
    "\t-l - use name BLUCHART.MPS\n"
    "\t-n - use name MAPSOURC.MPS\n"
    "\t-o - output path\n";

const std::string kSubfilesSynopsis =
    "Split into subfiles (-g):\n"
    "  vuk -g [-v] [-i] [-o path] [-t] file.img...\n";
const std::string kSubfilesOptions =
    "\t-o - output path\n"
    "\t-t - create split.lst\n";

const std::string kEmptyMapsSynopsis =
    "Split into empty maps (-k):\n"
    "  vuk -k [-v] [-i] [-o path] file.img...\n";
const std::string kEmptyMapsOptions = "\t-o - output path\n";

// The blank before the first line break of the synopsis is part of the expected text, here and in
// kGeneralUsage. An editor that strips trailing blanks inside strings would make the comparison
// fail.
const std::string kWriteSynopsis =
    "Write changes into oryginal files (-w):\n"
    "  vuk -w [-i] [-v] [-c no.no[,ms[,prod]]] [-e [+|-]map_id] [-f FID[,PID]] \n"
    "         [-h] [-L|-l|-1] [-m map] [-n|-t] [-q t1,t2,t3[,t4]] [-p priority]\n"
    "         [-r name] [-x] [-y FID[,PID[,CP]]] [-z FID[,PID]] file...\n";
// Letters are explained per command: -h refreshes the header date here but means a short header
// for -j, and -q and -n differ in the same way. That is why only -i and -v sit in the common head.
const std::string kWriteOptions =
    "\t-c - map version, mapsource flag, product code in header\n"
    "\t-e - new map ID number\n"
    "\t-f - Family ID and Product ID\n"
    "\t-h - refresh header date\n"
    "\t-L - upper case labels\n"
    "\t-l - lower case labels\n"
    "\t-m - mapset name\n"
    "\t-n - non-transparent map\n"
    "\t-p - map priority\n"
    "\t-q - parameters TRE\n"
    "\t-r - map name\n"
    "\t-t - transparent map\n"
    "\t-x - repleace TYP file in img file\n"
    "\t-y - correct TYP Family ID, Product ID and CodePage\n"
    "\t-z - change Family ID, Product ID in *.MPS\n"
    "\t-1 - first character upper case in labels\n";

// The leading newline sets a blank line before the title. The synopsis ends its own last line, and
// kOptionHead then adds a blank line, the two common options and another blank line.
std::string commandUsage(const std::string& synopsis, const std::string& options) {
  return "\n" + synopsis + kOptionHead + options + kTail;
}

// Differs from a chain of commandUsage results in that kTail comes once, after the last block. The
// parentheses around the first block are needed: without them the opening literal would be added
// to the literal "\n", and two character arrays cannot be added. Each block's own leading newline
// separates it from the one before.
std::string fullHelp() {
  return "usage:\n"
         "\n"
         "Information about files (-i):\n"
         "  vuk -i [-v] [-J] file...\n"
         "\n"
         "\t-v - verbose\n"
         "\t-J - report as JSON\n" +
         ("\n" + kJoinSynopsis + kOptionHead + kJoinOptions) +
         ("\n" + kMapSourceSynopsis + kOptionHead + kMapSourceOptions) +
         ("\n" + kBundleSynopsis + kOptionHead + kBundleOptions) +
         ("\n" + kSplitSynopsis + kOptionHead + kSplitOptions) +
         ("\n" + kFamilySynopsis + kOptionHead + kFamilyOptions) +
         ("\n" + kSubfilesSynopsis + kOptionHead + kSubfilesOptions) +
         ("\n" + kEmptyMapsSynopsis + kOptionHead + kEmptyMapsOptions) +
         ("\n" + kWriteSynopsis + kOptionHead + kWriteOptions) + kTail;
}

// The name becomes the end of the test's name, so it must be unique in the table and made of
// letters, digits or underscores, as GoogleTest demands.
struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  int exitCode;
  std::string output;  // everything behind the banner
};

// The place of the message depends on the error. A wrong option or command is reported before the
// usage, a missing value after it, and a wrong value without any usage. For example, -j -b expects
// the general usage and then the message, while -s -o expects the usage of -s first. In the last
// case block size 3 is refused and nothing is expected about a.img.
std::vector<UsageCase> usageCases() {
  const std::string joinUsage = commandUsage(kJoinSynopsis, kJoinOptions);
  const std::string writeUsage = commandUsage(kWriteSynopsis, kWriteOptions);
  return {
      {"NoArguments", {}, 1, kGeneralUsage},
      {"JoinHelp", {"-j?"}, 1, joinUsage},
      {"MapSourceHelp", {"-S", "-?"}, 1, commandUsage(kMapSourceSynopsis, kMapSourceOptions)},
      {"SplitHelp", {"-s?"}, 1, commandUsage(kSplitSynopsis, kSplitOptions)},
      {"BundleHelp", {"-B?"}, 1, commandUsage(kBundleSynopsis, kBundleOptions)},
      {"FamilyHelp", {"-G?"}, 1, commandUsage(kFamilySynopsis, kFamilyOptions)},
      {"SubfilesHelp", {"-g?"}, 1, commandUsage(kSubfilesSynopsis, kSubfilesOptions)},
      {"EmptyMapsHelp", {"-k?"}, 1, kSplitEmptyMapsUsage},
      {"WriteHelp", {"-w?"}, 1, writeUsage},
      {"InformationHelp", {"-i?"}, 1, kInformationUsage},
      {"FullHelp", {"-?"}, 1, fullHelp()},
      {"OptionNotOfWrite", {"-w", "-o", "x"}, 1, "Wrong option -o for command -w\n" + writeUsage},
      {"SecondCommand", {"-j", "-s"}, 1, "Wrong option -s for command -j\n" + joinUsage},
      {"WrongCommand", {"-x"}, 1, "Wrong command -x\n" + kGeneralUsage},
      {"MissingBlockSize", {"-j", "-b"}, 1, kGeneralUsage + "Size missing, opion -b.\n"},
      {"MissingOutputName", {"-s", "-o"}, 1,
       commandUsage(kSplitSynopsis, kSplitOptions) + "Name missing, opion -o.\n"},
      {"WrongBlockSize", {"-j", "-b", "3", "a.img"}, 1, "Wrong block size 3.\n"},
  };
}

// GoogleTest finds this through the namespace of UsageCase, so it must stay beside the struct.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageTest : public testing::TestWithParam<UsageCase> {};

// Error messages are expected on standard output too, since result.output holds nothing else.
// EXPECT rather than ASSERT lets a failed text comparison still report the exit code.
TEST_P(UsageTest, PrintsWholeText) {
  const UsageCase& c = GetParam();
  vuktest::RunResult result = vuktest::runVuk(c.args);
  EXPECT_EQ(result.output, vuktest::banner() + c.output);
  EXPECT_EQ(result.exitCode, c.exitCode);
}

// The lambda replaces the index GoogleTest would append, giving names such as
// Texts/UsageTest.PrintsWholeText/JoinHelp that a test filter can pick.
INSTANTIATE_TEST_SUITE_P(Texts, UsageTest, testing::ValuesIn(usageCases()),
                         [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

}  // namespace

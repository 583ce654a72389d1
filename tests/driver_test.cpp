// The run as a whole: what is printed and which exit code ends it when
// inputs are missing, cannot be loaded, or no command was given.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vuktest::banner;
using vuktest::dataPath;
using vuktest::runVuk;

const std::string nothingToDo = "Nothing to do, use command -j, -s, -S, -g, -G, -w.\n";

// The general usage ends with these lines.
const std::string usageTail =
    "Use command with -? to get dscription of its options, example:\n"
    "  vuk -j?\n"
    "\n"
    "You can provide input file list using option -@ list.txt.\n"
    "\n";

TEST(Driver, OptionsWithoutInputs) {
  auto run = runVuk({"-j", "-o", "out.img"});
  EXPECT_EQ(run.exitCode, 3);
  ASSERT_GT(run.output.size(), usageTail.size());
  EXPECT_EQ(run.output.substr(0, banner().size() + 7), banner() + "usage:\n");
  EXPECT_TRUE(run.output.ends_with(usageTail + "Input files missing.\n")) << run.output;
}

TEST(Driver, ValidInputWithoutCommand) {
  std::string map = dataPath("gmapsupp2.img");
  auto run = runVuk({map, map});
  EXPECT_EQ(run.output, banner() + nothingToDo);
  EXPECT_EQ(run.exitCode, 0);
  // -v names each input seen after it.
  auto verbose = runVuk({map, "-v", map});
  EXPECT_EQ(verbose.output, banner() + "Input file: " + map + ".\n" + nothingToDo);
}

TEST(Driver, EveryRealFileLoads) {
  for (const char* name : {"map1252.img", "map1252b.img", "map6bit.img", "mapdem.img", "mapbigdem.img",
                           "mapblock2k.img", "gmapsupp2.img", "gmapsupp2-xor5a.img", "gmapsupp-typ.img",
                           "fixidx.img", "index/fixidx_mdr.img", "fixstyle.typ"}) {
    auto run = runVuk({dataPath(name)});
    EXPECT_EQ(run.output, banner() + nothingToDo) << name;
    EXPECT_EQ(run.exitCode, 0) << name;
  }
}

TEST(Driver, InputsAreLoadedBeforeTheCommandChecksItsOptions) {
  vuktest::TempDir dir;
  std::string map = dataPath("gmapsupp2.img");
  vuktest::writeText(dir.file("bad.img"), std::string(4096, 'x'));
  // Join without an output name: inputs load first, then the refusal.
  auto join = runVuk({"-j", map});
  EXPECT_EQ(join.output, banner() + "Output file name missing.\n");
  EXPECT_EQ(join.exitCode, 3);
  auto joinBad = runVuk({"-j", map, dir.file("bad.img")});
  EXPECT_EQ(joinBad.output, banner() + "Wrong header (DSKIMG GARMIN), file " + dir.file("bad.img") + ".\n");
  EXPECT_EQ(joinBad.exitCode, 2);
  // -f only selects maps for -w; it changes nothing.
  auto write = runVuk({"-w", "-f", "4321", map});
  EXPECT_EQ(write.output, banner() + "No changes for option -w.\n");
  EXPECT_EQ(write.exitCode, 3);
}

TEST(Driver, ListFileNamesJoinTheInputs) {
  vuktest::TempDir dir;
  std::string map = dataPath("gmapsupp2.img");
  vuktest::writeText(dir.file("list.txt"), "\n\t" + map + "  \r\n\n" + dir.file("missing.img") + "\n");
  auto run = runVuk({"-v", "-@", dir.file("list.txt")});
  EXPECT_EQ(run.output, banner() + "Input file: " + map + ".\nInput file: " + dir.file("missing.img") +
                            ".\nOpen error, file " + dir.file("missing.img") + ".\n");
  EXPECT_EQ(run.exitCode, 2);
}

}  // namespace

namespace {

// Only regular files (and block devices) are inputs: a FIFO would make the
// run wait for a writer forever.
TEST(Driver, InputThatIsNoRegularFileIsRefused) {
  vuktest::TempDir dir;
  const std::string fifo = dir.file("pipe.img");
  if (!vuktest::makeFifo(fifo)) GTEST_SKIP() << "no named pipes here";
  for (const std::string& path : {fifo, dir.path()}) {
    const auto run = runVuk({"-i", path});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, banner() + "Open error, file " + path + ".\n");
  }
}

// A report that could not be written is a failure, said on standard error.
TEST(Driver, OutputThatCannotBeWrittenFails) {
  VUK_SKIP_ON_WINDOWS("no device that takes no byte on Windows");
  vuktest::TempDir dir;
  const std::string command = std::string(VUK_BINARY) + " -i " + dataPath("gmapsupp2.img") + " >/dev/full 2>" +
                              dir.file("err.txt");
  EXPECT_EQ(vuktest::shellExitCode(command), 4);
  const auto err = vuktest::readFile(dir.file("err.txt"));
  EXPECT_EQ(std::string(err.begin(), err.end()), "Write error, standard output.\n");
}

}  // namespace

namespace {

// Sets an environment variable for the runs made while it lives.

// Every file a run left in its folder, by name; the run's date in the
// header of an image is blanked, with the checksum byte it changes.
std::map<std::string, std::vector<uint8_t>> writtenFiles(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::vector<uint8_t> bytes = vuktest::readFile(entry.path().string());
    if (entry.path().extension() == ".img" && bytes.size() >= 512)
      for (size_t at : {0x0a, 0x0b, 0x0f, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f}) bytes[at] = 0;
    files.emplace(entry.path().filename().string(), std::move(bytes));
  }
  return files;
}

// The ways of dividing work between threads (VUK_THREADS) and the heap left
// as the C library sets it up (VUK_HEAP_SETUP=0) print the same and write
// the same files as the default: a report and a join written behind, an NT
// join, a split of one image (written behind) and of several (whole images
// on both threads), families.
TEST(Driver, ThreadAndHeapSettingsChangeNothingButSpeed) {
  const std::vector<std::vector<std::string>> commands = {
      {"-i", "-j", "-o", "joined.img", "gmapsupp2.img", "map1252.img", "fixstyle.typ"},
      {"-j", "-z", "-o", "nt.img", "map1252.img", "mapdem.img"},
      {"-s", "-v", "map1252.img", "gmapsupp2.img"},
      {"-G", "gmapsupp2.img"},
  };
  struct Setting {
    const char* name;
    const char* value;
  };
  const Setting settings[] = {{"VUK_THREADS", "1"}, {"VUK_THREADS", "2"}, {"VUK_HEAP_SETUP", "0"}};
  const char* inputs[] = {"gmapsupp2.img", "map1252.img", "mapdem.img", "fixstyle.typ"};
  for (const auto& command : commands) {
    std::vector<vuktest::TempDir> dirs(1 + std::size(settings));
    for (const auto& dir : dirs)
      for (const char* input : inputs) std::filesystem::copy_file(dataPath(input), dir.file(input));
    const auto before = writtenFiles(dirs[0].path());
    const auto plain = runVuk(command, dirs[0].path());
    const std::string line = command[0] + " " + command.back();
    EXPECT_EQ(plain.exitCode, 0) << line << "\n" << plain.output;
    const auto plainFiles = writtenFiles(dirs[0].path());
    EXPECT_GT(plainFiles.size(), before.size()) << line;
    for (size_t i = 0; i < std::size(settings); ++i) {
      const vuktest::EnvironmentSetting set(settings[i].name, settings[i].value);
      const auto run = runVuk(command, dirs[i + 1].path());
      const std::string what = line + " with " + settings[i].name + "=" + settings[i].value;
      EXPECT_EQ(run.exitCode, plain.exitCode) << what;
      EXPECT_EQ(run.output, plain.output) << what;
      EXPECT_TRUE(writtenFiles(dirs[i + 1].path()) == plainFiles) << what;
    }
  }
}

// A write that fails says the same with either thread setting: the
// message, the system's reason on standard error and the exit code.
TEST(Driver, FailedWriteSaysTheSameWithEitherThreadSetting) {
  VUK_SKIP_ON_WINDOWS("/dev/full is POSIX only");
  vuktest::TempDir dir;
  std::filesystem::copy_file(dataPath("gmapsupp2.img"), dir.file("gmapsupp2.img"));
  const std::vector<std::string> join = {"-j", "-o", "/dev/full", "gmapsupp2.img"};
  vuktest::RunResult runs[2];
  for (int i = 0; i < 2; ++i) {
    const vuktest::EnvironmentSetting set("VUK_THREADS", i == 0 ? "1" : "2");
    runs[i] = runVuk(join, dir.path());
  }
  EXPECT_EQ(runs[0].exitCode, 4);
  EXPECT_NE(runs[0].output.find("Write error, file /dev/full.\n"), std::string::npos) << runs[0].output;
  EXPECT_EQ(runs[0].errors, "vuk: /dev/full: No space left on device\n");
  EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
  EXPECT_EQ(runs[1].output, runs[0].output);
  EXPECT_EQ(runs[1].errors, runs[0].errors);
}

}  // namespace

// A writing command that had inputs but finds nothing in them to write says
// so in one line; one that was told why by a warning or by outputs that
// exist already does not add it.
TEST(Driver, CommandThatWritesNothingSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::string typ = dataPath("fid4322.typ");
  const std::string map = dataPath("map1252.img");
  const Case cases[] = {
      {{"-g", "-o", "out", typ}, "Nothing written: the input files hold nothing that -g writes.\n"},
      {{"-k", "-o", "out", typ}, "Nothing written: the input files hold nothing that -k writes.\n"},
      {{"-s", "-x", "-o", "out", map},
       "Split map " + map + ".\nNothing written: the input files hold nothing that -s writes.\n"},
      {{"-G", "-o", "out", map},
       "== Warning: no Family ID to split by in file " + map +
           ", nothing written.\n\nThere were warnings, result can be faulty.\n"},
  };
  for (const Case& c : cases) {
    vuktest::TempDir dir;
    std::filesystem::create_directory(dir.file("out"));
    const auto run = runVuk(c.args, dir.path());
    EXPECT_EQ(run.output, banner() + c.output);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
  }
}

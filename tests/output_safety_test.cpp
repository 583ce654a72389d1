// What every command owes the files around it, run end to end: no output
// replaces an input, an output that cannot be made fails the run, and a run
// ended by a signal leaves no temporary file behind.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "split_support.h"

namespace fs = std::filesystem;
using vuktest::filesIn;
using vuktest::textOf;

namespace {

class OutputSafety : public vuktest::SplitTest {
 protected:
  // Places a copy of the fixture at path (inside the test folder).
  void copyAs(const char* fixture, const std::string& path) {
    fs::copy_file(dir.file(fixture), dir.file(path), fs::copy_options::overwrite_existing);
  }
};

bool isTemporary(const std::string& name) { return name.size() > 4 && name.front() == '.' && name.ends_with(".tmp"); }

// An input under the name of a file that a command writes is never
// replaced: a file written only when new is passed over as existing, a
// file that is replaced otherwise is refused, and the run fails.
TEST_F(OutputSafety, NoCommandReplacesAnInput) {
  struct Case {
    const char* what;
    const char* fixture;
    std::string input;  // in the test folder
    std::vector<std::string> args;
    std::string line;  // printed for the input's name
    int exitCode;
  };
  const std::string refused = "Output file is one of the input files, file ";
  const std::string existing = "Output file already exist, file ";
  const Case cases[] = {
      {"-S install.bat", "gmapsupp2.img", "out/install.bat", {"-S", "-f", "4321", "-m", "Name"},
       refused + "out/install.bat.\n", 4},
      {"-S uninstall.bat", "gmapsupp2.img", "out/uninstall.bat", {"-S", "-f", "4321", "-m", "Name"},
       refused + "out/uninstall.bat.\n", 4},
      {"-S TDB", "gmapsupp2.img", "out/mapset.tdb", {"-S", "-f", "4321", "-m", "Name"},
       refused + "out/mapset.tdb.\n", 4},
      {"-S MDX", "gmapsupp2.img", "out/mapset.mdx", {"-S", "-f", "4321", "-m", "Name"},
       refused + "out/mapset.mdx.\n", 4},
      {"-S preview source", "gmapsupp2.img", "out/mapset.mp", {"-S", "-f", "4321", "-m", "Name"},
       refused + "out/mapset.mp.\n", 4},
      {"-s image", "map1252.img", "out/43210001.img", {"-s"}, existing + "out/43210001.img.\n", 0},
      {"-s -t split.lst", "map1252.img", "out/split.lst", {"-s", "-t"}, refused + "out/split.lst.\n", 4},
      {"-g subfile", "map1252.img", "out/43210001.TRE", {"-g"}, existing + "out/43210001.TRE.\n", 0},
      {"-G family", "gmapsupp2.img", "out/FAM_4321.img", {"-G"}, existing + "out/FAM_4321.img.\n", 0},
      {"-k template", "map1252.img", "out/43210001.mp", {"-k"}, refused + "out/43210001.mp.\n", 4},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    copyAs(c.fixture, c.input);
    const vuktest::Bytes before = vuktest::readFile(dir.file(c.input));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out", c.input});
    const auto r = run(args);
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.output;
    EXPECT_EQ(vuktest::readFile(dir.file(c.input)), before) << c.what;
    for (const std::string& name : filesIn(dir.file("out"))) EXPECT_FALSE(isTemporary(name)) << c.what;
  }
}

// A package file that would replace an input stops the package before any
// of its files is written; the maps were written before.
TEST_F(OutputSafety, PackageStopsBeforeItsFirstFile) {
  copyAs("gmapsupp2.img", "out/install.bat");
  const auto r = run({"-S", "-f", "4321", "-m", "Name", "-o", "out", "out/install.bat"});
  EXPECT_EQ(r.exitCode, 4);
  for (const std::string& name : filesIn(dir.file("out")))
    EXPECT_TRUE(name == "install.bat" || name.ends_with(".img")) << name;
}

// Without the immutable attribute or write permission, nothing can be made
// in the folder: every file is passed over with its message and the system's
// reason, and the run fails.
TEST_F(OutputSafety, LockedOutputFolderFailsTheRun) {
  const std::vector<std::string> cases[] = {
      {"-g", "-o", "out", "map1252.img"},
      {"-s", "-t", "-o", "out", "map1252.img"},
      {"-k", "-o", "out", "map1252.img"},
      {"-G", "-o", "out", "gmapsupp2.img"},
      {"-j", "-o", "out/j.img", "map1252.img"},
  };
  vuktest::LockedFolder locked(dir.file("out"));
  if (!locked.binds()) GTEST_SKIP() << "no way to lock a folder here";
  for (const std::vector<std::string>& args : cases) {
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 4) << args[0] << "\n" << r.output;
    EXPECT_NE(r.output.find("Create output file error, file out/"), std::string::npos) << args[0];
    // The system's reason, on a line of its own for each such message.
    size_t messages = 0, reasons = 0;
    for (size_t at = 0; (at = r.output.find("Create output file error", at)) != std::string::npos; ++at) ++messages;
    for (size_t at = 0; (at = r.errors.find("vuk: out/", at)) != std::string::npos; ++at) ++reasons;
    EXPECT_EQ(reasons, messages) << args[0] << ": " << r.errors;
    EXPECT_TRUE(filesIn(dir.file("out")).empty()) << args[0];
  }
}

// A folder that takes no new file is never written in place: an existing
// output keeps its bytes when the run cannot make its replacement.
TEST_F(OutputSafety, ExistingOutputInALockedFolderIsNotTruncated) {
  fs::create_directory(dir.file("ro"));
  vuktest::writeText(dir.file("ro/j.img"), "earlier join");
  vuktest::writeText(dir.file("ro/split.lst"), "earlier list\n");
  vuktest::Bytes cut = vuktest::readFile(dir.file("gmapsupp2.img"));
  cut.resize(28200);
  vuktest::writeFile(dir.file("cut.img"), cut);
  vuktest::LockedFolder locked(dir.file("ro"));
  if (!locked.binds()) GTEST_SKIP() << "no way to lock a folder here";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-j", "-o", "ro/j.img", "cut.img"},
                                               std::vector<std::string>{"-j", "-o", "ro/j.img", "map1252.img"},
                                               std::vector<std::string>{"-s", "-t", "-o", "ro", "map1252.img"}}) {
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 4) << args[3] << "\n" << r.output;
    EXPECT_EQ(textOf(dir.file("ro/j.img")), "earlier join");
    EXPECT_EQ(textOf(dir.file("ro/split.lst")), "earlier list\n");
  }
}

// A link planted in the output folder under the name of a file the run
// replaces is replaced itself; what it points to outside stays.
TEST_F(OutputSafety, LinkInTheOutputFolderIsNotFollowed) {
  VUK_SKIP_ON_WINDOWS("symbolic links need a privilege on Windows");
  fs::create_directory(dir.file("elsewhere"));
  vuktest::writeText(dir.file("elsewhere/precious.txt"), "keep me");
  for (const char* name : {"split.lst", "mapset.tdb", "install.bat", "43210001.mp"})
    fs::create_symlink("../elsewhere/precious.txt", dir.file(std::string("out/") + name));
  EXPECT_EQ(run({"-s", "-t", "-o", "out", "map1252.img"}).exitCode, 0);
  EXPECT_EQ(run({"-S", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img"}).exitCode, 0);
  EXPECT_EQ(run({"-k", "-o", "out", "map1252.img"}).exitCode, 0);
  EXPECT_EQ(textOf(dir.file("elsewhere/precious.txt")), "keep me");
  for (const char* name : {"split.lst", "mapset.tdb", "install.bat", "43210001.mp"})
    EXPECT_FALSE(fs::is_symlink(dir.file(std::string("out/") + name))) << name;
}

TEST_F(OutputSafety, SignalRemovesEveryTemporaryFile) {
  VUK_SKIP_ON_WINDOWS("signals are POSIX only");
  // Enough inputs that the lines after the output is made fill the pipe;
  // the last byte of each RGN differs, so that every copy's maps are maps
  // of their own that the join writes.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("m" + std::to_string(i) + ".img");
    copyAs("gmapsupp2.img", names.back());
    const vuktest::Image view = vuktest::Image::read(dir.file(names.back()));
    for (const vuktest::Entry& entry : view.entries) {
      if (entry.part != 0 || !entry.nameType.ends_with("RGN")) continue;
      const uint32_t last = entry.size - 1;
      vuktest::writeAt(dir.file(names.back()),
                       uint64_t{entry.blocks.at(last / view.blockSize)} * view.blockSize + last % view.blockSize,
                       {static_cast<uint8_t>(i)});
    }
  }
  struct Case {
    std::vector<std::string> args;
    std::string begun;  // printed once the output is made
    int signal;
  };
  std::vector<std::string> join = {"-j", "-v", "-o", "out/joined.img"};
  std::vector<std::string> split = {"-s", "-t", "-o", "out"};
  join.insert(join.end(), names.begin(), names.end());
  split.insert(split.end(), names.begin(), names.end());
  const Case cases[] = {
      {join, "Writing: indexes\n", SIGINT},
      {join, "Writing: indexes\n", SIGTERM},
      {split, "Split map m0.img.\n", SIGINT},
      {split, "Split map m0.img.\n", SIGTERM},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    vuktest::StalledRun running(c.args, dir.path());
    ASSERT_TRUE(running.readUntil(c.begun)) << running.log();
    ASSERT_TRUE(running.stalled());
    const std::vector<std::string> during = filesIn(dir.file("out"));
    EXPECT_TRUE(std::any_of(during.begin(), during.end(), isTemporary)) << c.args[0];
    EXPECT_EQ(running.endWith(c.signal), c.signal);
    // Each line was handed over whole as it was made: nothing waited in a
    // buffer of the process that the signal threw away.
    EXPECT_TRUE(running.log().starts_with(vuktest::banner())) << running.log();
    EXPECT_TRUE(running.log().ends_with("\n")) << running.log().substr(running.log().size() - 80);
    for (const std::string& name : filesIn(dir.file("out"))) EXPECT_FALSE(isTemporary(name)) << c.args[0] << name;
    EXPECT_FALSE(fs::exists(dir.file("out/joined.img")));
  }
}

}  // namespace

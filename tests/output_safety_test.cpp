// What every command owes the files around it, run end to end: no output
// replaces an input, an output that cannot be made fails the run, and a run
// ended by a signal leaves no temporary file behind.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "split_support.h"

namespace fs = std::filesystem;
using vuktest::filesIn;
using vuktest::textOf;

namespace {

class OutputSafety : public vuktest::FixtureTest {
 protected:
  // Places a copy of the fixture at path (inside the test folder).
  void copyAs(const char* fixture, const std::string& path) {
    fs::copy_file(dir.file(fixture), dir.file(path), fs::copy_options::overwrite_existing);
  }
};

bool isTemporary(const std::string& name) { return name.size() > 4 && name.front() == '.' && name.ends_with(".tmp"); }

// The numbers (from 1) of the openat calls in an strace log that match.
template <typename Match>
std::vector<int> openatCalls(const std::string& log, Match match) {
  std::vector<int> numbers;
  int calls = 0;
  std::istringstream lines(textOf(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" openat(") == std::string::npos) continue;
    ++calls;
    if (match(line)) numbers.push_back(calls);
  }
  return numbers;
}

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

// On a memory card's file system (FAT32, exFAT) a name is the same in any
// case, and through FUSE each spelling has an identity of its own: an
// output named like an input in another case is refused all the same,
// before anything is renamed, and one written only when new is passed over
// as existing. The card stays mounted and readable throughout.
using CardFormat = vuktest::FatFileSystem::Format;
class OutputSafetyOnACard : public OutputSafety, public testing::WithParamInterface<CardFormat> {};

TEST_P(OutputSafetyOnACard, NoCommandReplacesAnInputInAFolderThatFoldsCase) {
  VUK_SKIP_ON_WINDOWS("FUSE is POSIX only");
  vuktest::FatFileSystem card(dir.file("card"), GetParam());
  if (!card.mounted()) GTEST_SKIP() << card.reason();
  struct Case {
    const char* what;
    const char* fixture;
    std::string stored;  // the input's name on the card
    std::vector<std::string> args;
    std::string line;
    int exitCode;
  };
  const std::string refused = "Output file is one of the input files, file ";
  const std::string existing = "Output file already exist, file ";
  const std::vector<std::string> package = {"-S", "-f", "4321", "-m", "Name", "-o", "card"};
  auto with = [](std::vector<std::string> args, const std::string& more) {
    args.push_back(more);
    return args;
  };
  const Case cases[] = {
      {"-j", "gmapsupp2.img", "map.img", {"-j", "-o", "card/MAP.IMG", "card/map.img"}, refused + "card/MAP.IMG.\n", 4},
      {"-j, input in another case", "gmapsupp2.img", "map.img", {"-j", "-o", "card/map.img", "card/Map.Img"},
       refused + "card/map.img.\n", 4},
      {"-j, folder in another case", "gmapsupp2.img", "sub/map.img",
       {"-j", "-o", "card/SUB/MAP.IMG", "card/sub/map.img"}, refused + "card/SUB/MAP.IMG.\n", 4},
      {"-s -t split.lst", "map1252.img", "SPLIT.LST", {"-s", "-t", "-o", "card", "card/SPLIT.LST"},
       refused + "card/split.lst.\n", 4},
      {"-s image", "map1252.img", "43210001.IMG", {"-s", "-o", "card", "card/43210001.IMG"},
       existing + "card/43210001.img.\n", 0},
      {"-S install.bat", "gmapsupp2.img", "INSTALL.BAT", with(package, "card/INSTALL.BAT"),
       refused + "card/install.bat.\n", 4},
      {"-S TDB", "gmapsupp2.img", "MapSet.TDB", with(package, "card/MapSet.TDB"), refused + "card/mapset.tdb.\n", 4},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir.file("card"))) fs::remove_all(entry.path());
    fs::create_directory(dir.file("card/sub"));
    const vuktest::Bytes before = vuktest::readFile(dir.file(c.fixture));
    vuktest::writeFile(dir.file("card/" + c.stored), before);
    const auto r = run(c.args);
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.output;
    EXPECT_EQ(vuktest::readFile(dir.file("card/" + c.stored)), before) << c.what;
    for (const char* folder : {"card", "card/sub"})
      for (const std::string& name : filesIn(dir.file(folder))) EXPECT_FALSE(isTemporary(name)) << c.what << name;
  }
}

// A card offers no rename that refuses an existing name: two splits onto
// it at once, the first held at the plain rename that moves its image into
// place. The second run finds the name taken and says so; the first one's
// image is there, whole, and nothing else.
TEST_P(OutputSafetyOnACard, SecondRunToANameKeepsTheFirstOnesFile) {
  VUK_SKIP_ON_WINDOWS("FUSE is POSIX only");
  if (!vuktest::straceUsable()) GTEST_SKIP() << "strace cannot trace a run here";
  vuktest::FatFileSystem card(dir.file("card"), GetParam());
  if (!card.mounted()) GTEST_SKIP() << card.reason();
  ASSERT_EQ(run({"-s", "-o", "out", "map1252.img"}).exitCode, 0);
  const std::vector<std::string> split = {"-s", "-o", "card", "map1252.img"};
  const std::string log = dir.file("rename.log");
  vuktest::RunResult held;
  std::thread first([&] {
    held = vuktest::runVukTraced({"-e", "trace=rename", "-e", "inject=rename:delay_enter=1500000"}, split,
                                 dir.path(), log);
  });
  // strace writes the call as it enters it, before the delay.
  for (int i = 0; i < 1000 && (!fs::exists(log) || textOf(log).find("rename(") == std::string::npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto second = run(split);
  first.join();
  EXPECT_EQ(held.exitCode, 0) << held.output;
  EXPECT_EQ(held.output.find("already exist"), std::string::npos) << held.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("Output file already exist, file card/43210001.img.\n"), std::string::npos)
      << second.output;
  EXPECT_EQ(filesIn(dir.file("card")), std::vector<std::string>{"43210001.img"});
  const auto subfiles = [](const vuktest::Image& image) { return image.ofTypes({"TRE", "RGN", "LBL"}); };
  EXPECT_EQ(subfiles(vuktest::Image::read(dir.file("card/43210001.img"))), subfiles(outImage("43210001.img")));
}

// A signal as a split takes the name of its image on a card (creating it
// empty, for the rename to replace) waits until the image is in place: the
// run ends by the signal and leaves the whole image or none, never an
// empty file under its name, and no temporary file.
TEST_P(OutputSafetyOnACard, SignalAsTheNameIsTakenLeavesNoEmptyFile) {
  VUK_SKIP_ON_WINDOWS("FUSE is POSIX only");
  if (!vuktest::straceUsable()) GTEST_SKIP() << "strace cannot trace a run here";
  vuktest::FatFileSystem card(dir.file("card"), GetParam());
  if (!card.mounted()) GTEST_SKIP() << card.reason();
  const vuktest::EnvironmentSetting oneThread("VUK_THREADS", "1");
  const std::vector<std::string> split = {"-s", "-o", "card", "map1252.img"};
  const std::string log = dir.file("openat.log");
  ASSERT_EQ(vuktest::runVukTraced({"-e", "trace=openat"}, split, dir.path(), log).exitCode, 0);
  const std::vector<int> taking = openatCalls(log, [](const std::string& line) {
    return line.find("\"card/43210001.img\"") != std::string::npos && line.find("O_EXCL") != std::string::npos;
  });
  ASSERT_EQ(taking.size(), 1u) << textOf(log);
  fs::remove(dir.file("card/43210001.img"));
  const std::string inject = "inject=openat:signal=SIGINT:when=" + std::to_string(taking[0]);
  const auto r = vuktest::runVukTraced({"-e", "trace=openat", "-e", inject}, split, dir.path());
  EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.output;
  for (const std::string& name : filesIn(dir.file("card"))) {
    EXPECT_FALSE(isTemporary(name)) << name;
    EXPECT_GT(fs::file_size(dir.file("card/" + name)), 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, OutputSafetyOnACard, testing::Values(CardFormat::fat32, CardFormat::exfat),
                         [](const testing::TestParamInfo<CardFormat>& info) {
                           return info.param == CardFormat::fat32 ? "Fat32" : "Exfat";
                         });

// A signal right after a temporary file is made, at each one a split
// makes, leaves none of them behind.
TEST_F(OutputSafety, SignalAsATemporaryFileIsMadeLeavesNone) {
  VUK_SKIP_ON_WINDOWS("signals are POSIX only");
  if (!vuktest::straceUsable()) GTEST_SKIP() << "strace cannot trace a run here";
  // On one thread the system calls come in the same order every run.
  const vuktest::EnvironmentSetting oneThread("VUK_THREADS", "1");
  struct Case {
    std::vector<std::string> args;
    const char* signal;
    int number;
  };
  const Case cases[] = {
      {{"-s", "-t", "-o", "out", "gmapsupp2.img"}, "SIGINT", SIGINT},
      {{"-S", "-f", "4321", "-m", "Name", "-o", "out", "gmapsupp2.img"}, "SIGTERM", SIGTERM},
  };
  for (const Case& c : cases) {
    // Which of the run's openat calls make temporary files.
    fs::remove_all(dir.file("out"));
    const std::string log = dir.file("openat.log");
    ASSERT_EQ(vuktest::runVukTraced({"-e", "trace=openat"}, c.args, dir.path(), log).exitCode, 0);
    const std::vector<int> creating = openatCalls(log, [](const std::string& line) {
      return line.find(".tmp\"") != std::string::npos && line.find("O_CREAT") != std::string::npos;
    });
    EXPECT_GE(creating.size(), 3u) << c.args[0];
    for (int call : creating) {
      fs::remove_all(dir.file("out"));
      const std::string inject = "inject=openat:signal=" + std::string(c.signal) + ":when=" + std::to_string(call);
      const auto r = vuktest::runVukTraced({"-e", "trace=openat", "-e", inject}, c.args, dir.path());
      EXPECT_EQ(r.exitCode, 128 + c.number) << c.args[0] << " " << inject;
      for (const std::string& name : filesIn(dir.file("out"))) EXPECT_FALSE(isTemporary(name)) << inject << name;
    }
  }
}

// Two splits into one folder at once, the first held at the rename of its
// image: whichever comes second to the name leaves the other's file as it
// is and says so.
TEST_F(OutputSafety, SecondRunToANameKeepsTheFirstOnesFile) {
  VUK_SKIP_ON_WINDOWS("strace is POSIX only");
  if (!vuktest::straceUsable()) GTEST_SKIP() << "strace cannot trace a run here";
  const std::vector<std::string> split = {"-s", "-o", "out", "map1252.img"};
  vuktest::RunResult held;
  std::thread first([&] {
    held = vuktest::runVukTraced(
        {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:delay_enter=1500000"}, split,
        dir.path());
  });
  // Once its temporary file is there, the first run has found the name free.
  for (int i = 0; i < 1000; ++i) {
    const std::vector<std::string> names = filesIn(dir.file("out"));
    if (std::any_of(names.begin(), names.end(), isTemporary)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto second = run(split);
  const uint64_t madeBy = vuktest::fileIdentity(out("43210001.img"));
  first.join();
  const std::string told = "Output file already exist, file out/43210001.img.\n";
  EXPECT_EQ(held.exitCode, 0) << held.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  // One of the two was told, the other wrote the file; nothing replaced it
  // after the second run ended.
  EXPECT_NE(held.output.find(told) == std::string::npos, second.output.find(told) == std::string::npos)
      << held.output << second.output;
  EXPECT_EQ(vuktest::fileIdentity(out("43210001.img")), madeBy);
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"43210001.img"});
}

// A reading command waits while another run edits its input, then reads the
// edited file: an edit held at its first write with the file locked, and a
// join of that file started meanwhile.
TEST_F(OutputSafety, JoinWaitsForAnEditOfItsInput) {
  VUK_SKIP_ON_WINDOWS("strace is POSIX only");
  if (!vuktest::straceUsable()) GTEST_SKIP() << "strace cannot trace a run here";
  fs::copy_file(vuktest::dataPath("fixstyle2.typ"), dir.file("fixstyle2.typ"));
  const auto typOf = [](const vuktest::Image& image) { return image.ofTypes({"TYP"}); };
  const auto original = typOf(input("gmapsupp-typ.img"));
  vuktest::RunResult edit;
  std::thread editor([&] {
    edit = vuktest::runVukTraced({"-e", "trace=pwrite64", "-e", "inject=pwrite64:delay_enter=1500000:when=1"},
                                 {"-w", "-x", "gmapsupp-typ.img", "fixstyle2.typ"}, dir.path());
  });
  for (int i = 0; i < 1000 && !vuktest::HeldFileLock::heldElsewhere(dir.file("gmapsupp-typ.img")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto join = run({"-j", "-o", "out/j.img", "gmapsupp-typ.img"});
  editor.join();
  EXPECT_EQ(edit.exitCode, 0) << edit.output;
  EXPECT_EQ(join.exitCode, 0) << join.output;
  const auto edited = typOf(input("gmapsupp-typ.img"));
  EXPECT_NE(edited, original);
  EXPECT_EQ(typOf(outImage("j.img")), edited);
}

// A report and a split wait while the file is locked for an edit, and read
// what the edit left.
TEST_F(OutputSafety, ReadingCommandsWaitForTheFileToBeFree) {
  const std::vector<std::string> commands[] = {{"-i", "g.img"}, {"-s", "-o", "out", "g.img"}};
  for (const std::vector<std::string>& args : commands) {
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    copyAs("gmapsupp2.img", "g.img");
    vuktest::HeldFileLock held(dir.file("g.img"));
    if (!held.held()) GTEST_SKIP() << "no lock of the kind the tool takes can be held here";
    vuktest::RunResult waited;
    std::thread reader([&] { waited = run(args); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The "edit": the file now holds another map.
    vuktest::writeFile(dir.file("g.img"), vuktest::readFile(dir.file("map1252.img")));
    held.release();
    reader.join();
    const std::vector<std::string> written = filesIn(dir.file("out"));
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    const auto direct = run(args);
    EXPECT_EQ(waited.exitCode, 0) << args[0];
    EXPECT_EQ(waited.output, direct.output) << args[0];
    EXPECT_EQ(written, filesIn(dir.file("out"))) << args[0];
  }
}

// The locks of the inputs leave the run the files it needs to read them: a
// report of more inputs than the process may hold open.
TEST_F(OutputSafety, LocksLeaveFilesToReadTheInputs) {
  VUK_SKIP_ON_WINDOWS("resource limits are POSIX only");
  std::string names;
  for (int i = 0; i < 80; ++i) {
    const std::string name = "m" + std::to_string(i) + ".img";
    copyAs("map1252.img", name);
    names += " " + name;
  }
  const std::string report = "cd '" + dir.path() + "' && ulimit -n 64 && exec '" + vuktest::vukBinary() + "' -i" + names;
  EXPECT_EQ(vuktest::shellExitCode(report + " >/dev/null"), 0);
}

// Past the file size limit of the process a write fails as on a full disk:
// the message, the system's reason, exit 4 and no file left.
TEST_F(OutputSafety, FileSizeLimitFailsAsAFullDisk) {
  VUK_SKIP_ON_WINDOWS("file size limits are POSIX only");
  const auto r = vuktest::runVukWithFileLimit({"-j", "-o", "out/j.img", "gmapsupp2.img"}, dir.path(), 8192);
  EXPECT_EQ(r.exitCode, 4) << r.output;
  EXPECT_NE(r.output.find("Write error, file out/j.img.\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.errors, "vuk: out/j.img: File too large\n");
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

}  // namespace

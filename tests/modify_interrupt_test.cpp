// An in-place edit stopped at any one of its writes, by a signal or by a
// write that fails, leaves the file as it was or fully edited, never in
// between. strace stops the run: it counts the edit's writes, then injects
// the signal or the error at each of them in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "modify_support.h"

namespace {

using vuktest::Bytes;
using vuktest::output;
using vuktest::Workspace;

std::string readText(const std::string& path) {
  const Bytes bytes = vuktest::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool haveStrace() { return vuktest::shellExitCode("strace -V >/dev/null 2>&1") == 0; }

struct Edit {
  const char* name;
  const char* fixture;        // edited as x.img
  std::vector<std::string> args;  // x.img follows
};

// How each write is stopped.
enum class Stop { signal, failedWrite };

class InterruptedEdit : public testing::TestWithParam<std::tuple<Edit, Stop>> {};

// The run's command line under strace, with what it prints in out.txt.
// The leak checker of a sanitized build does not work under strace.
const std::string underStrace = "ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=pwrite64";

std::string traced(const Workspace& space, const Edit& edit, const std::string& inject, const std::string& log) {
  std::string command = "cd '" + space.folder() + "' && " + underStrace + " -o " + log;
  if (!inject.empty()) command += " -e inject=pwrite64:" + inject;
  command += " '" + vuktest::vukBinary() + "'";
  for (const std::string& arg : edit.args) command += " '" + arg + "'";
  return command + " x.img >out.txt 2>/dev/null";
}

TEST_P(InterruptedEdit, EveryWriteLeavesTheOldFileOrTheEditedOne) {
  VUK_SKIP_ON_WINDOWS("signals and strace are POSIX tools");
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  const auto& [edit, stop] = GetParam();
  Workspace space;
  space.copy("fixstyle2.typ");
  const Bytes old = vuktest::readFile(vuktest::dataPath(edit.fixture));

  // The reference: the edit as a run that nothing stops makes it, and its writes.
  space.put("x.img", old);
  ASSERT_EQ(vuktest::shellExitCode(traced(space, edit, "", "writes.log")), 0);
  const Bytes edited = space.read("x.img");
  ASSERT_NE(vuktest::differences(edited, old), "");
  std::ifstream log(space.path("writes.log"));
  int writes = 0;
  for (std::string line; std::getline(log, line);) writes += line.find("pwrite64(") != std::string::npos;
  ASSERT_GT(writes, 0);

  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
    const std::string when = ":when=" + std::to_string(n);
    space.put("x.img", old);
    if (stop == Stop::signal) {
      // The edit is completed, then the signal ends the run.
      EXPECT_EQ(vuktest::shellExitCode(traced(space, edit, "signal=SIGTERM" + when, "/dev/null")), 128 + 15);
      const Bytes after = space.read("x.img");
      EXPECT_EQ(vuktest::differences(after, vuktest::withDatesOf(edited, after)), "");
    } else {
      // The writes before the failed one are undone.
      EXPECT_EQ(vuktest::shellExitCode(traced(space, edit, "error=EIO" + when, "/dev/null")), 4);
      EXPECT_EQ(vuktest::differences(space.read("x.img"), old), "");
      const std::string printed = readText(space.path("out.txt"));
      EXPECT_NE(printed.find("Write error, file x.img.\n"), std::string::npos) << printed;
      EXPECT_EQ(printed.find("could not be put back"), std::string::npos) << printed;
    }
  }
}

const Edit edits[] = {
    {"TypReplacement", "gmapsupp-typ.img", {"-w", "-x", "fixstyle2.typ"}},
    {"MapIds", "gmapsupp2.img", {"-w", "-e", "+1"}},
    {"MapsetName", "gmapsupp2.img", {"-w", "-m", "Another set"}},
    {"LabelCase", "map1250.img", {"-w", "-l"}},
};

INSTANTIATE_TEST_SUITE_P(Edits, InterruptedEdit, testing::Combine(testing::ValuesIn(edits),
                                                                  testing::Values(Stop::signal, Stop::failedWrite)),
                         [](const testing::TestParamInfo<std::tuple<Edit, Stop>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Stop::signal ? "Signal" : "FailedWrite");
                         });

// When the undo fails too (every write from the second on fails), the run
// says that the file holds part of the change.
TEST(InterruptedEditUndo, AFailedUndoIsToldOf) {
  VUK_SKIP_ON_WINDOWS("strace is a POSIX tool");
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  Workspace space;
  space.copy("gmapsupp2.img", "x.img");
  const std::string command = "cd '" + space.folder() + "' && " + underStrace +
                              " -o /dev/null -e inject=pwrite64:error=EIO:when=2+ '" + vuktest::vukBinary() +
                              "' -w -e +1 x.img >out.txt 2>/dev/null";
  EXPECT_EQ(vuktest::shellExitCode(command), 4);
  EXPECT_EQ(readText(space.path("out.txt")),
            output("Write error, file x.img.\n"
                   "== Warning: file x.img could not be put back as it was, it holds part of the change.\n"));
}

}  // namespace

// Memory that runs out, at each allocation of a run in turn. For -w a file
// is the unit of work: the failure ends that file's edit, the next file is
// still edited, every file is left old or fully edited, and running out of
// memory never reads as a container without room. The split keeps every
// image it finished, whole, and lists what it kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "cli/driver.h"
#include "modify_support.h"
#include "split_support.h"

namespace {

using vuktest::AllocationFailure;
using vuktest::Bytes;
using vuktest::Workspace;

struct Edit {
  const char* name;
  const char* fixture;              // edited as a.img and b.img
  std::vector<std::string> args;    // the two files follow
  bool eachFileAUnit;               // false: one unit writes into both (a TYP file into its containers)
};

class EditOutOfMemory : public testing::TestWithParam<Edit> {};

bool same(const Bytes& actual, const Bytes& expected) { return actual == vuktest::withDatesOf(expected, actual); }

// The tool run in this process with the given allocation failing (0: none),
// as a run of the built tool would print and end. Whatever memory is left,
// the run closes every file it opened, and so releases every lock it took.
struct InProcessRun {
  int exitCode = -1;
  std::string output;
  uint64_t allocations = 0;  // made by the run
};
InProcessRun runFailing(const std::vector<std::string>& args, uint64_t failing) {
  InProcessRun run;
  const size_t openBefore = vuktest::openFileCount();
  run.output = vuktest::captureOutput([&] {
    AllocationFailure failure(failing);
    run.exitCode = vuk::runVuk(args);
    run.allocations = failure.count();
  });
  EXPECT_EQ(vuktest::openFileCount(), openBefore) << "files left open by the run\n" << run.output;
  return run;
}

TEST_P(EditOutOfMemory, EachFailedAllocationEndsOneUnitAndLeavesFilesWhole) {
  const Edit& edit = GetParam();
  Workspace space;
  const Bytes old = vuktest::readFile(vuktest::dataPath(edit.fixture));
  const std::string a = space.path("a.img"), b = space.path("b.img");
  std::vector<std::string> args = edit.args;
  for (std::string& arg : args)
    if (arg == "fixstyle2.typ") arg = space.path(arg);
  args.push_back(a);
  args.push_back(b);
  auto run = [&](uint64_t failing) {
    // New files each time: a lock that a failed run left behind (the count
    // of open files reports it) cannot hold up the next run.
    for (const char* name : {"a.img", "b.img", "fixstyle2.typ"}) std::filesystem::remove(space.path(name));
    space.copy("fixstyle2.typ");
    space.put("a.img", old);
    space.put("b.img", old);
    return runFailing(args, failing);
  };

  const InProcessRun whole = run(0);
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  const Bytes editedA = space.read("a.img"), editedB = space.read("b.img");
  ASSERT_FALSE(same(editedA, old));
  const std::string startsA = "Write: map file " + a + ".\n";
  const std::string startsB = "Write: map file " + b + ".\n";

  for (uint64_t failing = 1; failing <= whole.allocations; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(whole.allocations));
    const auto [exitCode, printed, allocations] = run(failing);
    const Bytes afterA = space.read("a.img"), afterB = space.read("b.img");
    EXPECT_TRUE(same(afterA, old) || same(afterA, editedA));
    EXPECT_TRUE(same(afterB, old) || same(afterB, editedB));
    EXPECT_EQ(printed.find("no place"), std::string::npos) << printed;
    if (exitCode == 0) continue;
    EXPECT_NE(printed.find("Out of memeory.\n"), std::string::npos) << printed;
    // Memory that ran out in the edits of the first file: the second is edited.
    if (edit.eachFileAUnit && printed.find(startsA) != std::string::npos && same(afterA, old)) {
      EXPECT_NE(printed.find(startsB), std::string::npos) << printed;
      EXPECT_TRUE(same(afterB, editedB)) << printed;
    }
  }
}

const Edit edits[] = {
    {"MapsetName", "gmapsupp2.img", {"-w", "-v", "-m", "Another set"}, true},
    {"MapIds", "gmapsupp2.img", {"-w", "-v", "-e", "+1"}, true},
    {"LabelCase", "map1252.img", {"-w", "-v", "-l"}, true},
    {"TypReplacement", "gmapsupp-typ.img", {"-w", "-v", "-x", "fixstyle2.typ"}, false},
};

INSTANTIATE_TEST_SUITE_P(Edits, EditOutOfMemory, testing::ValuesIn(edits),
                         [](const testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

TEST(SplitOutOfMemory, EachFailedAllocationKeepsTheImagesFinishedWholeAndListed) {
  vuktest::TempDir dir;
  const std::string input = dir.file("g.img"), out = dir.file("out");
  vuktest::writeFile(input, vuktest::readFile(vuktest::dataPath("gmapsupp-typ.img")));
  const std::vector<std::string> args{"-s", "-t", "-o", out, input};
  auto run = [&](uint64_t failing) {
    std::filesystem::remove_all(out);
    return runFailing(args, failing);
  };
  const InProcessRun whole = run(0);
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  std::map<std::string, Bytes> reference;
  for (const std::string& name : vuktest::filesIn(out)) reference[name] = vuktest::readFile(out + "/" + name);
  ASSERT_EQ(reference.size(), 5u);

  for (uint64_t failing = 1; failing <= whole.allocations; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(whole.allocations));
    const auto [exitCode, printed, allocations] = run(failing);
    if (exitCode == 0) continue;
    if (!std::filesystem::exists(out)) continue;
    std::string listed;
    for (const std::string& name : vuktest::filesIn(out)) {
      ASSERT_TRUE(reference.count(name)) << name << "\n" << printed;
      if (name == "split.lst") continue;
      // The checksum byte of an image follows its dates.
      const Bytes kept = vuktest::readFile(out + "/" + name);
      Bytes expected = vuktest::withDatesOf(reference[name], kept);
      if (name.ends_with(".img") && expected.size() == kept.size()) expected[0x0f] = kept[0x0f];
      EXPECT_EQ(vuktest::differences(kept, expected), "") << name << "\n" << printed;
      listed += name + "\n";
    }
    // Whatever split.lst was written lists every file kept.
    if (std::filesystem::exists(out + "/split.lst")) {
      std::string list = vuktest::textOf(out + "/split.lst");
      std::vector<std::string> names;
      for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
        names.push_back(list.substr(at, end - at));
      std::sort(names.begin(), names.end());
      std::string sorted;
      for (const std::string& name : names) sorted += name + "\n";
      EXPECT_EQ(sorted, listed) << printed;
    }
  }
}

// -j and -G: memory that runs out while the output is made fails the run,
// says "Out of memeory." once and leaves no unfinished file.
TEST(WriteOutOfMemory, EachFailedAllocationEndsTheOutputOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // the inputs follow, copied into the directory
    std::vector<const char*> inputs;
  };
  const Case cases[] = {
      {"join", {"-j", "-o", "out/o.img"}, {"map1252.img", "map1252b.img"}},
      {"family", {"-G", "-o", "out"}, {"gmapsupp2.img", "gmapsupp-2pid.img"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    vuktest::TempDir dir;
    std::vector<std::string> args = k.args;
    for (std::string& arg : args)
      if (arg.starts_with("out")) arg = dir.file(arg);
    for (const char* input : k.inputs) {
      args.push_back(dir.file(input));
      vuktest::writeFile(args.back(), vuktest::readFile(vuktest::dataPath(input)));
    }
    const std::string out = dir.file("out");
    auto run = [&](uint64_t failing) {
      std::filesystem::remove_all(out);
      std::filesystem::create_directory(out);
      return runFailing(args, failing);
    };
    const InProcessRun whole = run(0);
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    const std::vector<std::string> made = vuktest::filesIn(out);
    ASSERT_FALSE(made.empty());
    for (uint64_t failing = 1; failing <= whole.allocations; ++failing) {
      SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(whole.allocations));
      const auto [exitCode, printed, allocations] = run(failing);
      const std::vector<std::string> kept = vuktest::filesIn(out);
      if (exitCode == 0) continue;
      EXPECT_TRUE(exitCode == 2 || exitCode == 4) << exitCode << "\n" << printed;  // 2: while reading the inputs
      // Said once: never a failed run without the reason, never twice.
      const size_t first = printed.find("Out of memeory.\n");
      ASSERT_NE(first, std::string::npos) << printed;
      EXPECT_EQ(printed.find("Out of memeory.\n", first + 1), std::string::npos) << printed;
      for (const std::string& name : kept) EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
    }
  }
}

}  // namespace

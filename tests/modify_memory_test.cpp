// Memory that runs out while -w makes one edit of two files: each
// allocation of a run fails in turn. A file is the unit of work: the failure ends that file's edits, the
// next file is still edited, every file is left old or fully edited, and
// running out of memory never reads as a container without room.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "cli/driver.h"
#include "img/header_sector.h"
#include "modify_support.h"

namespace {

using vuktest::AllocationFailure;
using vuktest::Bytes;
using vuktest::Workspace;

namespace hs = vuk::headersector;

struct Edit {
  const char* name;
  const char* fixture;              // edited as a.img and b.img
  std::vector<std::string> args;    // the two files follow
  bool eachFileAUnit;               // false: one unit writes into both (a TYP file into its containers)
};

class EditOutOfMemory : public testing::TestWithParam<Edit> {};

// The edited file may carry other header dates than the reference run.
bool same(const Bytes& actual, Bytes expected) {
  if (expected.size() != actual.size()) return false;
  if (expected.size() >= 512) {
    for (uint32_t at : {hs::updateMonth, hs::updateYear}) expected[at] = actual[at];
    for (uint32_t at = hs::creationDate; at < hs::creationDate + 7; ++at) expected[at] = actual[at];
  }
  return actual == expected;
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
  auto run = [&](uint64_t failing, int& exitCode, uint64_t* allocations = nullptr) {
    // New files each time: a run that ran out of memory while it locked
    // its inputs leaves a lock behind in this process.
    for (const char* name : {"a.img", "b.img", "fixstyle2.typ"}) std::filesystem::remove(space.path(name));
    space.copy("fixstyle2.typ");
    space.put("a.img", old);
    space.put("b.img", old);
    return vuktest::captureOutput([&] {
      AllocationFailure failure(failing);
      exitCode = vuk::runVuk(args);
      if (allocations != nullptr) *allocations = failure.count();
    });
  };

  int exitCode = -1;
  uint64_t allocations = 0;
  const std::string whole = run(0, exitCode, &allocations);
  ASSERT_EQ(exitCode, 0) << whole;
  const Bytes editedA = space.read("a.img"), editedB = space.read("b.img");
  ASSERT_FALSE(same(editedA, old));
  const std::string startsA = "Write: map file " + a + ".\n";
  const std::string startsB = "Write: map file " + b + ".\n";

  for (uint64_t failing = 1; failing <= allocations; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(allocations));
    const std::string printed = run(failing, exitCode);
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

}  // namespace

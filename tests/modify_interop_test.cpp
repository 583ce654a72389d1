// A real reader takes the files -w changed: mkgmap builds a gmapsupp from
// them without error. Skipped where mkgmap is not installed.
#include <gtest/gtest.h>

#include "modify_support.h"

namespace {

using vuktest::Workspace;

TEST(ModifyInterop, MkgmapReadsEditedFiles) {
  if (!vuktest::haveMkgmap()) GTEST_SKIP() << "mkgmap is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> copies;  // fixture, name in the workspace
    std::vector<std::string> args;
    std::vector<std::string> inputs;  // of mkgmap
  };
  const Case cases[] = {
      {"HeaderMpsTreAndLabels",
       {"gmapsupp2.img", "g.img"},
       {"-w", "-h", "-c", "2.10,1,ABC", "-m", "A LONGER MAPSET NAME", "-r", "NEW PRODUCT", "-z", "4321,1", "-p", "30", "-t",
        "-q", "1,2,3", "-1", "g.img"},
       {"g.img"}},
      {"MapIds", {"mapid63240001.img", "m.img"}, {"-w", "-e", "12345678", "m.img"}, {"m.img"}},
      {"MapIdsOfAGmapsupp", {"gmapsupp2.img", "g.img"}, {"-w", "-e", "+1000", "g.img"}, {"g.img"}},
      {"TypGrownPastTheEnd", {"gmapsupp-typ.img", "g.img"}, {"-w", "-x", "fixstyle2.typ", "g.img"}, {"g.img"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace space;
    space.copy(c.copies[0], c.copies[1]);
    space.copy("fixstyle2.typ");
    auto r = space.run(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string log;
    EXPECT_TRUE(vuktest::mkgmapReads(space, c.inputs, log)) << log;
  }
}

}  // namespace

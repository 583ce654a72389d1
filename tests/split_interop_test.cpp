// A real reader takes what the split writes: mkgmap builds a gmapsupp from
// the one-map images of -s and -S (renamed subfiles and added empty DEM
// subfiles included) and from a family file of -G without error and
// carries every subfile over unchanged. Skipped where mkgmap is not
// installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "split_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::Image;

std::string mkgmapLog(const std::string& path) {
  const vuktest::Bytes text = vuktest::readFile(path);
  return std::string(text.begin(), text.end());
}

class SplitInterop : public vuktest::FixtureTest {
 protected:
  void SetUp() override {
    if (std::system("command -v mkgmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkgmap is not installed";
    FixtureTest::SetUp();
  }

  // Runs mkgmap on the inputs in the output folder; every subfile of each
  // input must come back unchanged.
  void expectMkgmapTakes(const std::vector<std::string>& inputs) {
    std::string command = "cd '" + dir.file("out") +
                          "' && mkgmap --no-tdbfile --family-id=4321 --product-id=1 --output-dir=gm --gmapsupp";
    for (const std::string& input : inputs) command += " '" + input + "'";
    command += " > mkgmap.log 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = mkgmapLog(out("mkgmap.log"));
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("SEVERE"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("Number of MapFailedExceptions: 0"), std::string::npos) << log;

    std::map<std::string, vuktest::Bytes> rebuilt;
    for (const auto& s : Image::read(out("gm/gmapsupp.img")).subfiles()) rebuilt[s.nameType] = s.data;
    size_t compared = 0;
    for (const std::string& input : inputs) {
      for (const auto& s : outImage(input).subfiles()) {
        if (s.nameType.substr(8) == "MPS") continue;  // mkgmap writes its own
        auto found = rebuilt.find(s.nameType);
        ASSERT_NE(found, rebuilt.end()) << s.nameType << " missing in mkgmap's output";
        EXPECT_EQ(found->second, s.data) << s.nameType;
        ++compared;
      }
    }
    EXPECT_GT(compared, 0u);
  }
};

TEST_F(SplitInterop, MkgmapTakesTheOneMapImages) {
  auto r = run({"-s", "-o", "out", "gmapsupp2.img", "mapdem.img", "map6bit.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectMkgmapTakes({"43210001.img", "43210002.img", "43210007.img", "43210009.img"});
}

TEST_F(SplitInterop, MkgmapTakesTheMapSourceImages) {
  auto r = run({"-S", "-q", "-f", "4321", "-m", "Interop", "-o", "out", "gmapsupp2.img", "mapdem.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(outImage("43210001.img").subfile("I2935511DEM").data.size(), 357u);
  expectMkgmapTakes({"43210001.img", "43210002.img", "43210007.img"});
}

TEST_F(SplitInterop, MkgmapTakesTheFamilyFile) {
  auto r = run({"-G", "-o", "out", "gmapsupp-typ.img"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectMkgmapTakes({"FAM_4321.img"});
}

}  // namespace

// Real readers take the joined file: mkgmap builds a gmapsupp from it
// without error and carries every subfile over unchanged; libgarmin decodes
// the objects of every map. Skipped where they are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "image_view.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Every subfile of a container by name and type.
std::map<std::string, Bytes> subfilesOf(const std::string& path) {
  std::map<std::string, Bytes> result;
  for (vuktest::Subfile& subfile : vuktest::Image::read(path).subfiles()) result[subfile.nameType] = std::move(subfile.data);
  return result;
}

TEST(JoinInterop, MkgmapTakesTheJoinedFileAsGmapsuppInput) {
  if (std::system("command -v mkgmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkgmap is not installed";
  vuktest::TempDir dir;
  for (const char* name : {"map1252.img", "map1252b.img", "fixstyle.typ", "mapdem.img"})
    fs::copy_file(vuktest::dataPath(name), dir.file(name));
  auto r = vuktest::runVuk({"-j", "-f", "4321,1", "-o", "joined.img", "map1252.img", "map1252b.img", "fixstyle.typ",
                            "mapdem.img"},
                           dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const std::string command = "cd '" + dir.path() +
                              "' && mkgmap --no-tdbfile --family-id=4321 --product-id=1 --output-dir=gm --gmapsupp "
                              "joined.img > mkgmap.log 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = [&] {
    Bytes text = vuktest::readFile(dir.file("mkgmap.log"));
    return std::string(text.begin(), text.end());
  }();
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("SEVERE"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find("Number of MapFailedExceptions: 0"), std::string::npos) << log;

  const auto joined = subfilesOf(dir.file("joined.img"));
  const auto rebuilt = subfilesOf(dir.file("gm/gmapsupp.img"));
  EXPECT_EQ(joined.size(), 18u);  // 5 + 5 + 6 subfiles of three maps, the TYP, the MPS
  for (const auto& [name, data] : joined) {
    auto found = rebuilt.find(name);
    ASSERT_NE(found, rebuilt.end()) << name << " missing in mkgmap's output";
    EXPECT_EQ(found->second, data) << name;
  }
}

// Two maps of one number from different builds: mkgmap takes both from the
// joined file, the second under its new number, each subfile as written.
TEST(JoinInterop, MkgmapTakesRenumberedMaps) {
  if (std::system("command -v mkgmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkgmap is not installed";
  vuktest::TempDir dir;
  fs::copy_file(vuktest::dataPath("map1252.img"), dir.file("a.img"));
  fs::copy_file(vuktest::dataPath("mapdem.img"), dir.file("b.img"));
  for (const char* name : {"a.img", "b.img"}) ASSERT_EQ(vuktest::runVuk({"-w", "-e", "55000001", name}, dir.path()).exitCode, 0);
  auto r = vuktest::runVuk({"-j", "-o", "ab.img", "a.img", "b.img"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const std::string command = "cd '" + dir.path() +
                              "' && mkgmap --no-tdbfile --output-dir=gm --gmapsupp ab.img > mkgmap.log 2>&1";
  const int status = std::system(command.c_str());
  const Bytes text = vuktest::readFile(dir.file("mkgmap.log"));
  const std::string log(text.begin(), text.end());
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("SEVERE"), std::string::npos) << log;
  EXPECT_NE(log.find("Number of MapFailedExceptions: 0"), std::string::npos) << log;

  const auto joined = subfilesOf(dir.file("ab.img"));
  const auto rebuilt = subfilesOf(dir.file("gm/gmapsupp.img"));
  size_t maps = 0;
  for (const auto& [name, data] : joined) {
    if (name.substr(8) == "MPS") continue;
    maps += name.substr(8) == "TRE";
    auto found = rebuilt.find(name);
    ASSERT_NE(found, rebuilt.end()) << name << " missing in mkgmap's output";
    EXPECT_EQ(found->second, data) << name;
  }
  EXPECT_EQ(maps, 2u);
  EXPECT_EQ(rebuilt.count("55000002DEM"), 1u);
}

// The lines of the libgarmin judge for an image, sorted, by map number.
std::map<std::string, std::vector<std::string>> objectsByMap(const std::string& image) {
  std::map<std::string, std::vector<std::string>> result;
  for (const std::string& line : vuktest::garminObjects({"maps", image})) {
    const size_t space = line.find(' ');
    result[line.substr(0, space)].push_back(line.substr(space));
  }
  for (auto& [map, lines] : result) std::sort(lines.begin(), lines.end());
  return result;
}

// libgarmin decodes the same objects for each map of the join, classic and
// NT, as from the map's input, the renumbered one under its new number.
TEST(JoinInterop, LibgarminDecodesEveryMapAsItsInput) {
  if (!vuktest::haveGarminJudge()) GTEST_SKIP() << "libgarmin is not installed (libgarmin-dev)";
  vuktest::TempDir dir;
  fs::copy_file(vuktest::dataPath("map1252.img"), dir.file("a.img"));
  fs::copy_file(vuktest::dataPath("mapdem.img"), dir.file("b.img"));
  for (const char* name : {"a.img", "b.img"}) ASSERT_EQ(vuktest::runVuk({"-w", "-e", "55000001", name}, dir.path()).exitCode, 0);
  const auto a = objectsByMap(dir.file("a.img"));
  const auto b = objectsByMap(dir.file("b.img"));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_FALSE(a.begin()->second.empty());
  ASSERT_FALSE(b.begin()->second.empty());
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-z"}}) {
    SCOPED_TRACE(options.empty() ? "classic" : "NT");
    std::vector<std::string> args{"-j", "-o", "ab.img"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"a.img", "b.img"});
    ASSERT_EQ(vuktest::runVuk(args, dir.path()).exitCode, 0);
    const auto joined = objectsByMap(dir.file("ab.img"));
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined.at("55000001"), a.at("55000001"));
    EXPECT_EQ(joined.at("55000002"), b.at("55000001"));
  }
}

}  // namespace

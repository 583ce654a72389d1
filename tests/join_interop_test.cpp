// A real reader takes the joined file: mkgmap builds a gmapsupp from it
// without error and carries every subfile over unchanged. Skipped where
// mkgmap is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint16_t u16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
uint32_t u32(const Bytes& b, size_t at) { return u16(b, at) | (static_cast<uint32_t>(u16(b, at + 2)) << 16); }

// Every subfile of a plain container by name and type, read through its
// block lists straight from the bytes.
std::map<std::string, Bytes> subfilesOf(const std::string& path) {
  const Bytes b = vuktest::readFile(path);
  const uint32_t blockSize = 512u << b.at(0x62);
  const uint32_t start = b.at(0x40) * 512u;
  const uint32_t headerLength = u32(b, start + 0x0c);
  std::map<std::string, Bytes> result;
  std::map<std::string, uint32_t> sizes;
  for (uint32_t at = start + 512; at + 512 <= headerLength; at += 512) {
    if (b.at(at) != 1) continue;
    const std::string name(b.begin() + at + 1, b.begin() + at + 12);
    if (b.at(at + 0x11) == 0) sizes[name] = u32(b, at + 0x0c);
    Bytes& data = result[name];
    for (uint32_t i = 0; i < 240 && u16(b, at + 0x20 + 2 * i) != 0xffff && data.size() < sizes[name]; ++i) {
      const size_t from = static_cast<size_t>(u16(b, at + 0x20 + 2 * i)) * blockSize;
      const size_t take = std::min<size_t>(blockSize, sizes[name] - data.size());
      data.insert(data.end(), b.begin() + from, b.begin() + from + take);
    }
  }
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

}  // namespace

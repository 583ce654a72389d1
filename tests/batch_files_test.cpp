// The batch files of a MapSource package run for real under Wine's cmd:
// install.bat writes the family or product keys with the package's files,
// uninstall.bat removes them, and a name made to inject a command runs
// nothing. Skipped where Wine is not installed.
//
// Booting a Wine prefix takes tens of seconds: the test command prepares
// one per build beforehand (VUK_WINE_PREFIX); run alone, the first test of
// this program prepares it outside the test.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct ShellResult {
  int exitCode = -1;
  std::string output;
};

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command in folder with no input; standard error is dropped
// (Wine talks there).
ShellResult shell(const std::string& folder, const std::string& command) {
  ShellResult result;
  const std::string line = "cd " + quoted(folder) + " && " + command + " </dev/null 2>/dev/null";
  std::FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool wineInstalled() { return shell("/", "command -v wine >/dev/null").exitCode == 0; }

// The key under which the batch files register on 64-bit Windows, which
// Wine's 64-bit cmd reports through PROCESSOR_ARCHITECTURE.
const std::string mapSourceKey = "HKLM\\SOFTWARE\\Wow6432Node\\Garmin\\MapSource\\";

using Values = std::map<std::string, std::string>;

// The values of a registry key and of every key below it, by the path
// below the key ("" for the key itself) and the value's name; empty when
// the key is missing. One query: every program Wine starts takes a while.
std::map<std::string, Values> registryTree(const std::string& key) {
  const ShellResult r = shell("/", "wine reg query " + quoted(key) + " /s");
  std::map<std::string, Values> tree;
  if (r.exitCode != 0) return tree;
  // A key's line names it from the root ("HKEY_LOCAL_MACHINE\..."); the
  // lines of its values follow: four blanks, the name, four blanks, the
  // type, four blanks, the data. Lines end with CR LF.
  const std::string root = "HKEY_LOCAL_MACHINE\\" + key.substr(key.find('\\') + 1);
  std::string current;
  size_t start = 0;
  while (start < r.output.size()) {
    size_t end = r.output.find('\n', start);
    if (end == std::string::npos) end = r.output.size();
    std::string line = r.output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(root, 0) == 0) {
      current = line.substr(std::min(line.size(), root.size() + 1));
      tree[current];
      continue;
    }
    if (line.rfind("    ", 0) != 0) continue;
    const size_t nameEnd = line.find("    ", 4);
    if (nameEnd == std::string::npos) continue;
    const size_t typeEnd = line.find("    ", nameEnd + 4);
    tree[current][line.substr(4, nameEnd - 4)] = typeEnd == std::string::npos ? std::string() : line.substr(typeEnd + 4);
  }
  return tree;
}

// A folder as Wine's programs see it: the root of the file system is drive
// Z:, and a folder ends with its separator as %~dp0 gives it.
std::string windowsFolder(const std::string& path) {
  std::string out = "Z:" + fs::absolute(path).lexically_normal().string();
  for (char& c : out)
    if (c == '/') c = '\\';
  if (out.back() != '\\') out += '\\';
  return out;
}

// Every file below folder whose name is name.
std::vector<std::string> filesNamed(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename() == name) found.push_back(entry.path().string());
  return found;
}

class BatchFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!wineInstalled()) return;
    setenv("WINEPREFIX", VUK_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    shell("/", quoted(VUK_WINE_PREFIX_TOOL) + " " + quoted(VUK_WINE_PREFIX));
    // Each batch file starts a process per registry change: with the
    // server kept between the programs, a package installs in seconds.
    shell("/", "wineserver -p60");
  }

  void SetUp() override {
    if (!wineInstalled()) GTEST_SKIP() << "wine is not installed";
  }

  // Makes the package of the input at source with these options in
  // work/pkg, with the overview image it compiles itself, and puts a
  // stand-in beside it for the index image that the index maker would make.
  static std::string package(const vuktest::TempDir& work, const std::string& source,
                             const std::vector<std::string>& options, const std::string& filesName) {
    const std::string input = fs::path(source).filename().string();
    if (!fs::exists(work.file(input))) fs::copy_file(source, work.file(input));
    std::vector<std::string> args{"-S"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", "pkg/", input});
    const vuktest::RunResult r = vuktest::runVuk(args, work.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string folder = work.file("pkg");
    EXPECT_TRUE(fs::is_regular_file(folder + "/" + filesName + ".img"));
    vuktest::writeText(folder + "/" + filesName + "_mdr.img", "index stand-in");
    return folder;
  }

  static ShellResult runBatch(const std::string& folder, const std::string& batch) {
    return shell(folder, "wine cmd /c " + batch);
  }
};

struct Registration {
  const char* what;
  bool ntMaps;  // the input is map1252.img joined into NT format
  std::vector<std::string> options;
  std::string familyKey;   // empty for a product without family
  std::string product;     // the key with Loc, Bmap and Tdb, below the family's
  std::map<std::string, std::string> familyValues;  // file names, in the package folder
  std::string id;                                   // the family's ID value
};

void PrintTo(const Registration& r, std::ostream* out) { *out << r.what; }

class BatchFilesInstall : public BatchFiles, public testing::WithParamInterface<Registration> {};

TEST_P(BatchFilesInstall, InstallWritesTheKeysAndUninstallRemovesThem) {
  const Registration& c = GetParam();
  vuktest::TempDir work;
  std::string source = vuktest::dataPath(c.familyValues.count("TYP") != 0 ? "gmapsupp-typ.img" : "map1252.img");
  if (c.ntMaps) {
    fs::copy_file(source, work.file("map1252.img"));
    ASSERT_EQ(vuktest::runVuk({"-j", "-z", "-o", "nt.img", "map1252.img"}, work.path()).exitCode, 0);
    source = work.file("nt.img");
  }
  const std::string folder = package(work, source, c.options, "mapset");
  const std::string windows = windowsFolder(folder);

  const ShellResult install = runBatch(folder, "install.bat");
  EXPECT_EQ(install.exitCode, 0) << install.output;
  const Values product{{"Loc", windows}, {"Bmap", windows + "mapset.img"}, {"Tdb", windows + "mapset.tdb"}};
  std::map<std::string, Values> expected;
  if (c.familyKey.empty()) {
    expected[""] = product;
  } else {
    Values& family = expected[""];
    family["ID"] = c.id;
    for (const auto& [name, file] : c.familyValues) family[name] = windows + file;
    expected[c.product] = product;
  }
  const std::string top = mapSourceKey + (c.familyKey.empty() ? c.product : c.familyKey);
  EXPECT_EQ(registryTree(top), expected);

  const ShellResult uninstall = runBatch(folder, "uninstall.bat");
  EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output;
  EXPECT_EQ(registryTree(top), (std::map<std::string, Values>{}));
}

// Each case has keys of its own, so that the cases may run side by side.
INSTANTIATE_TEST_SUITE_P(
    Packages, BatchFilesInstall,
    testing::Values(Registration{"a family with a TYP in the container",
                                 false,
                                 {"-f", "4321,3", "-m", "Batch Family"},
                                 "Families\\FAMILY_4321",
                                 "3",
                                 {{"IDX", "mapset.mdx"}, {"MDR", "mapset_mdr.img"}, {"TYP", "FIXSTYLE.TYP"}},
                                 "E110"},
                    Registration{"a family of NT maps",
                                 true,
                                 {"-f", "4392,2", "-m", "Batch NT"},
                                 "FamiliesNT\\FAMILY_4392",
                                 "2",
                                 {{"IDX", "mapset.mdx"}, {"MDR", "mapset_mdr.img"}},
                                 "2811"},
                    Registration{"a product without family",
                                 false,
                                 {"-f", "0,4393", "-m", "Batch Product"},
                                 "",
                                 "Products\\4393",
                                 {},
                                 ""}),
    [](const testing::TestParamInfo<Registration>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// A mapset name that would end the quoted text and run commands of its own:
// the banners show it with those characters replaced, the batch files run
// nothing but their own lines, and the keys name the package's files. As a
// name for the files the tool refuses it.
TEST_F(BatchFiles, InjectedNameRunsNothing) {
  const std::string injected = "Test\" & echo INJECTED > x.txt & rem \"";
  vuktest::TempDir work;
  fs::copy_file(vuktest::dataPath("map1252.img"), work.file("map1252.img"));
  const vuktest::RunResult refused = vuktest::runVuk({"-S", "-f", "4394,1", "-n", injected, "-o", "pkg/", "map1252.img"},
                                                     work.path());
  EXPECT_EQ(refused.output.find("Write file"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(work.file("pkg/install.bat")));

  const std::string folder = package(work, work.file("map1252.img"), {"-f", "4394,1", "-m", injected}, "mapset");
  const std::string windows = windowsFolder(folder);
  const ShellResult install = runBatch(folder, "install.bat");
  EXPECT_EQ(install.exitCode, 0) << install.output;
  EXPECT_NE(install.output.find("Map:  \"Test_ _ echo INJECTED _ x.txt _ rem _\""), std::string::npos)
      << install.output;
  const std::string family = mapSourceKey + "Families\\FAMILY_4394";
  EXPECT_EQ(registryTree(family)["1"],
            (Values{{"Loc", windows}, {"Bmap", windows + "mapset.img"}, {"Tdb", windows + "mapset.tdb"}}));
  const ShellResult uninstall = runBatch(folder, "uninstall.bat");
  EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output;
  EXPECT_NE(uninstall.output.find("Map:  \"Test_ _ echo INJECTED _ x.txt _ rem _\""), std::string::npos)
      << uninstall.output;
  EXPECT_EQ(registryTree(family), (std::map<std::string, Values>{}));

  EXPECT_EQ(filesNamed(work.path(), "x.txt"), std::vector<std::string>{});
}

}  // namespace

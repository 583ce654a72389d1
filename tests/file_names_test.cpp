// Names outside ASCII (German umlauts, Cyrillic, Chinese) for every name a
// run is given: an input, the output folder, a list file and the names in
// it. Such names open, are made and are printed exactly as given, and a name
// the tool derives from an input keeps the input's letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using vuktest::banner;
using vuktest::runVuk;
using vuktest::TempDir;

// A UTF-8 name as a path on every system (a plain string would be taken in
// the local code page where that is not UTF-8).
fs::path utf8Path(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Names {
  const char* label;
  std::string input;   // without ".img"
  std::string folder;  // the output folder
  std::string list;    // the list file
};

void PrintTo(const Names& names, std::ostream* out) { *out << names.label; }

const std::vector<Names> names = {
    {"Umlauts", "Äpfel Öl Über ß", "Ausgabe Ä", "Liste Ü.txt"},
    {"Cyrillic", "Карта Москвы", "Папка", "список.txt"},
    {"Chinese", "地图 北京", "输出", "列表.txt"},
};

class FileNames : public testing::TestWithParam<Names> {
 protected:
  void SetUp() override {
    fs::copy_file(vuktest::dataPath("gmapsupp-typ.img"), utf8Path(dir.file(GetParam().input + ".img")));
  }
  TempDir dir;
};

TEST_P(FileNames, ListOfInputsIntoFolder) {
  const Names& n = GetParam();
  std::ofstream(utf8Path(dir.file(n.list)), std::ios::binary) << "  " << n.input << ".img \n";
  const auto run = runVuk({"-s", "-t", "-o", n.folder, "-@", n.list}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, banner() + "Output path created, path " + n.folder + ".\n" +
                            "Split map " + n.input + ".img.\n" +
                            "Write data MAKEGMAP ->     MAKEGMAP.MPS\n"
                            "Write map  43210001 ->     43210001.img\n"
                            "Write data FIXSTYLE ->     FIXSTYLE.TYP\n"
                            "Write map  00004321 ->     4321_srt.img\n");
  const fs::path folder = utf8Path(dir.file(n.folder));
  for (const char* made : {"MAKEGMAP.MPS", "43210001.img", "FIXSTYLE.TYP", "4321_srt.img"})
    EXPECT_TRUE(fs::is_regular_file(folder / made)) << made;
  EXPECT_EQ(readText(folder / "split.lst"), "MAKEGMAP.MPS\n43210001.img\nFIXSTYLE.TYP\n4321_srt.img\n");
}

TEST_P(FileNames, NameTakenFromInput) {
  const Names& n = GetParam();
  const auto run = runVuk({"-k", "-o", n.folder, n.input + ".img"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, banner() + "Output path created, path " + n.folder + ".\nWriting: 43210001.mp\n");
  const fs::path folder = utf8Path(dir.file(n.folder));
  EXPECT_TRUE(fs::is_regular_file(folder / "43210001.mp"));
  EXPECT_EQ(readText(folder / utf8Path(n.input + ".list")),
            "43210001: 2344103,904059 to 2346247,906203\n"
            "# 43210001: 50.2989936,19.3990016 to 50.3449988,19.4450068\n\n");
}

TEST_P(FileNames, OutputThatIsTheInputIsRefused) {
  // By the same letters, and by another name of the same file: the check
  // compares the files, not the names.
  const Names& n = GetParam();
  const std::string input = n.input + ".img";
  const std::string link = n.input + " 2.img";
  fs::create_hard_link(utf8Path(dir.file(input)), utf8Path(dir.file(link)));
  for (const std::string& output : {input, link}) {
    const auto run = runVuk({"-j", "-o", output, input}, dir.path());
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.output, banner() + "Output file is one of the input files, file " + output + ".\n");
  }
  EXPECT_EQ(fs::file_size(utf8Path(dir.file(input))), fs::file_size(vuktest::dataPath("gmapsupp-typ.img")));
}

INSTANTIATE_TEST_SUITE_P(Scripts, FileNames, testing::ValuesIn(names),
                         [](const testing::TestParamInfo<Names>& info) { return info.param.label; });

}  // namespace

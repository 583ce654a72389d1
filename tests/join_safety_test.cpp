// What the join must never write, end to end through the built vuk: entries
// that readers skip, directory entries with part numbers beyond one byte,
// two subfiles of one name, inputs dropped without a word. Each output is
// read back by our reader and, where installed, by mkgmap.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "image_builder.h"
#include "image_view.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using vuktest::u16;
using vuktest::u32;

struct Entry {
  size_t offset = 0;
  std::string nameType;
  uint32_t size = 0;
  uint8_t part = 0;
};

// The used directory entries behind the header's own entry.
std::vector<Entry> entriesOf(const Bytes& b) {
  const uint32_t start = b.at(0x40) * 512u;
  const uint32_t headerLength = u32(b, start + 0x0c);
  std::vector<Entry> result;
  for (uint32_t at = start + 512; at + 512 <= headerLength; at += 512) {
    if (b.at(at) != 1) continue;
    result.push_back({at, std::string(b.begin() + at + 1, b.begin() + at + 12), u32(b, at + 0x0c), b.at(at + 0x11)});
  }
  return result;
}

// Every subfile by name and type, read through its block lists.
std::map<std::string, Bytes> subfilesOf(const std::string& path) {
  const Bytes b = vuktest::readFile(path);
  const uint32_t blockSize = 512u << b.at(0x62);
  std::map<std::string, Bytes> result;
  std::map<std::string, uint32_t> sizes;
  for (const Entry& e : entriesOf(b)) {
    if (e.part == 0) sizes[e.nameType] = e.size;
    Bytes& data = result[e.nameType];
    for (uint32_t i = 0; i < 240 && u16(b, e.offset + 0x20 + 2 * i) != 0xffff && data.size() < sizes[e.nameType];
         ++i) {
      const size_t from = static_cast<size_t>(u16(b, e.offset + 0x20 + 2 * i)) * blockSize;
      const size_t take = std::min<size_t>(blockSize, sizes[e.nameType] - data.size());
      data.insert(data.end(), b.begin() + from, b.begin() + from + take);
    }
  }
  return result;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// mkgmap builds a gmapsupp from the joined file, and every subfile of it
// (except the MPS, which mkgmap makes anew) reaches mkgmap's output unchanged.
void expectMkgmapTakes(const vuktest::TempDir& dir, const std::string& joined) {
  if (std::system("command -v mkgmap >/dev/null 2>&1") != 0) return;
  const std::string command = "cd '" + dir.path() + "' && rm -rf gm && mkgmap --no-tdbfile --output-dir=gm --gmapsupp '" +
                              joined + "' > mkgmap.log 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = text(vuktest::readFile(dir.file("mkgmap.log")));
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("SEVERE"), std::string::npos) << log;
  const auto rebuilt = subfilesOf(dir.file("gm/gmapsupp.img"));
  for (const auto& [name, data] : subfilesOf(dir.file(joined))) {
    if (name.ends_with("MPS")) continue;
    auto found = rebuilt.find(name);
    ASSERT_NE(found, rebuilt.end()) << name << " missing in mkgmap's output";
    EXPECT_EQ(found->second, data) << name;
  }
}

// Our reader loads the file and finds exactly the expected subfiles, none
// with a blank name.
void expectReaderFinds(const std::string& path, const std::vector<std::string>& names) {
  vuktest::LoadedImage loaded(path);
  ASSERT_TRUE(loaded.loaded) << loaded.output;
  EXPECT_EQ(loaded.warnings, 0u) << loaded.output;
  std::vector<std::string> found;
  for (const vuk::Subfile& s : loaded.file.subfiles)
    found.push_back(std::string(s.name.begin(), s.name.end()) + std::string(s.type.begin(), s.type.end()));
  std::vector<std::string> expected = names;
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

const std::string writingAll =
    "Writing: indexes\nWriting: data MD2\nWriting: data TRF\nWriting: data TYP\nWriting: data MMR\n"
    "Writing: maps NT\nWriting: maps MPC\n";
const std::string warningsLine = "\nThere were warnings, result can be faulty.\n";

class JoinSafety : public testing::Test {
 protected:
  void copy(const char* name, const std::string& as = "") {
    fs::copy_file(vuktest::dataPath(name), dir.file(as.empty() ? name : as));
  }
  vuktest::RunResult join(std::vector<std::string> args) { return vuktest::runVuk(args, dir.path()); }
  vuktest::TempDir dir;
};

TEST_F(JoinSafety, StandaloneFileWithoutANameIsNamedByItsPosition) {
  VUK_SKIP_ON_WINDOWS("Windows file names cannot end with a dot");
  // "..." has neither name nor type, ".typ" a type only (a TYP of family 0
  // takes its name from the path): each is named after its place on the
  // command line.
  copy("map1252.img");
  Bytes typ = vuktest::readFile(vuktest::dataPath("fixstyle.typ"));
  typ[0x2f] = typ[0x30] = 0;
  vuktest::writeFile(dir.file(".typ"), typ);
  vuktest::writeFile(dir.file("..."), vuktest::patternBytes(5000));
  auto r = join({"-j", "-a", "-o", "out.img", "map1252.img", "./.typ", "./..."});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll + "Writing: other\nWriting: data MPS\nWriting: header\n");
  EXPECT_EQ(r.exitCode, 0);
  const auto subfiles = subfilesOf(dir.file("out.img"));
  ASSERT_EQ(subfiles.count("FILE0002TYP"), 1u);
  EXPECT_EQ(subfiles.at("FILE0002TYP"), typ);
  ASSERT_EQ(subfiles.count("FILE0003   "), 1u);
  EXPECT_EQ(subfiles.at("FILE0003   "), vuktest::patternBytes(5000));
  expectMkgmapTakes(dir, "out.img");
  expectReaderFinds(dir.file("out.img"), {"FILE0002TYP", "FILE0003   ", "MAPSOURCMPS", "43210001TRE", "43210001RGN",
                                          "43210001LBL", "43210001NET", "43210001NOD"});
}

TEST_F(JoinSafety, ContainerSubfileWithABlankNameIsLeftOut) {
  // The TYP entry of a real gmapsupp loses its name and type.
  Bytes damaged = vuktest::readFile(vuktest::dataPath("gmapsupp-typ.img"));
  std::vector<std::string> kept;
  for (const Entry& e : entriesOf(damaged)) {
    if (e.nameType.ends_with("TYP"))
      std::memset(&damaged[e.offset + 1], ' ', 11);
    else if (e.part == 0 && !e.nameType.ends_with("MPS"))
      kept.push_back(e.nameType);
  }
  vuktest::writeFile(dir.file("damaged.img"), damaged);
  const std::string warning = "== Warning: subfile with a blank name left out, file damaged.img.\n";
  struct Case {
    std::vector<std::string> options;
    std::string passes;
  } cases[] = {
      {{}, writingAll + "Writing: other\n" + warning + "Writing: data MPS\n"},
      {{"-x"}, "Writing: other\n" + warning},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-j", "-o", "out.img", "damaged.img"};
    args.insert(args.begin() + 1, c.options.begin(), c.options.end());
    fs::remove(dir.file("out.img"));
    auto r = join(args);
    EXPECT_EQ(r.output, vuktest::banner() + c.passes + "Writing: header\n" + warningsLine);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> expected = kept;
    if (c.options.empty()) expected.push_back("MAPSOURCMPS");
    expectReaderFinds(dir.file("out.img"), expected);
    const auto written = subfilesOf(dir.file("out.img"));
    const auto original = subfilesOf(vuktest::dataPath("gmapsupp-typ.img"));
    for (const std::string& name : kept) EXPECT_EQ(written.at(name), original.at(name)) << name;
    if (c.options.empty()) expectMkgmapTakes(dir, "out.img");
  }
}

}  // namespace

namespace {

TEST_F(JoinSafety, NoSubfileTakesMoreThan256DirectoryEntries) {
  // 61441 blocks of 1 KiB need 257 entries of 240 blocks. With 300 small
  // files beside it, blocks of 1 KiB give the smallest file, but they are
  // passed over; -b 1 forces them and is refused before anything is created.
  const uint64_t size = 61441ull * 1024;
  if (!vuktest::sparseFile(dir.file("big.dat"), size)) GTEST_SKIP() << "no sparse files here";
  std::vector<std::string> small;
  for (int i = 0; i < 300; ++i) {
    small.push_back("s" + std::to_string(i) + ".dat");
    vuktest::writeFile(dir.file(small.back()), vuktest::patternBytes(100));
  }
  struct Case {
    std::vector<std::string> options;
    std::string sizeLine;  // empty: the plan is refused
  } cases[] = {
      {{}, "Size: block 2048, header 225280, file 63758336\n"},
      {{"-h"}, "Size: block 2048, header 223232, file 63756288\n"},
      {{"-b", "2"}, "Size: block 2048, header 225280, file 63758336\n"},
      {{"-b", "1"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-j", "-a", "-v", "-o", "out.img"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("big.dat");
    args.insert(args.end(), small.begin(), small.end());
    fs::remove(dir.file("out.img"));
    auto r = join(args);
    if (c.sizeLine.empty()) {
      EXPECT_EQ(r.output.substr(r.output.find("Block")),
                              std::string("Block size 1k too small, a subfile would need more than 256 directory entries, "
                              "file big.dat.\n"));
      EXPECT_EQ(r.exitCode, 4);
      EXPECT_FALSE(fs::exists(dir.file("out.img")));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(c.sizeLine), std::string::npos) << r.output.substr(0, 2000);
    // Parts numbered 0 to 128 in order.
    const Bytes out = vuktest::readFile(dir.file("out.img"));
    std::vector<uint32_t> parts;
    for (const Entry& e : entriesOf(out))
      if (e.nameType == "big     dat") parts.push_back(e.part);
    ASSERT_EQ(parts.size(), 129u);
    for (uint32_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i], i);
    vuktest::LoadedImage loaded(dir.file("out.img"));
    ASSERT_TRUE(loaded.loaded) << loaded.output;
    EXPECT_EQ(loaded.warnings, 0u) << loaded.output;
    ASSERT_EQ(loaded.file.subfiles.size(), 302u);
    for (const vuk::Subfile& s : loaded.file.subfiles)
      if (std::string(s.name.begin(), s.name.end()) == "big     ") {
        EXPECT_EQ(s.size, size);
      }
  }
  fs::remove(dir.file("big.dat"));
  fs::remove(dir.file("out.img"));
}

}  // namespace

namespace {

std::string leftOut(const std::string& name, const std::string& file) {
  return "== Warning: subfile " + name + " differs from the one of that name already written, left out, file " + file +
         ".\n";
}

// The warning lines of a run that begin with "== Warning: subfile".
std::vector<std::string> subfileWarnings(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = output.find("== Warning: subfile"); at != std::string::npos;
       at = output.find("== Warning: subfile", at + 1))
    lines.push_back(output.substr(at, output.find('\n', at) + 1 - at));
  return lines;
}

TEST_F(JoinSafety, OneSubfileOfEachNameTheFirstKept) {
  // Two containers of one family and two TYP files of one family: a name
  // that is taken already is written once when the bytes are equal; when
  // they differ, the first stays and a warning names the subfile and the
  // input left out.
  copy("gmapsupp2.img", "a.img");
  copy("gmapsupp2.img", "b.img");
  copy("fixstyle.typ", "style.typ");
  copy("fixstyle.typ", "same.typ");
  Bytes typ = vuktest::readFile(vuktest::dataPath("fixstyle.typ"));
  typ.back() ^= 0x55;
  vuktest::writeFile(dir.file("other.typ"), typ);
  Bytes withTyp = vuktest::readFile(vuktest::dataPath("gmapsupp-typ.img"));
  for (const Entry& e : entriesOf(withTyp))
    if (e.nameType == "00004321SRT") {
      const uint32_t block = u16(withTyp, e.offset + 0x20) * (512u << withTyp.at(0x62));
      withTyp.at(block + e.size - 1) ^= 0x55;  // the SRT's last byte
    }
  vuktest::writeFile(dir.file("typ.img"), withTyp);

  const auto original = subfilesOf(dir.file("a.img"));
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> warnings;
    std::vector<std::string> names;  // written besides the MPS
  } cases[] = {
      {{"a.img", "b.img"},
       {},
       {"43210001RGN", "43210001TRE", "43210001LBL", "43210001NET", "43210001NOD", "43210002RGN", "43210002TRE",
        "43210002LBL", "43210002NET", "43210002NOD", "00004321SRT"}},
      {{"a.img", "typ.img"},
       {leftOut("00004321.SRT", "typ.img")},
       {"43210001RGN", "43210001TRE", "43210001LBL", "43210001NET", "43210001NOD", "43210002RGN", "43210002TRE",
        "43210002LBL", "43210002NET", "43210002NOD", "00004321SRT", "FIXSTYLETYP"}},
      {{"style.typ", "same.typ", "other.typ"}, {leftOut("I00010E1.TYP", "other.typ")}, {"I00010E1TYP"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-j", "-o", "out.img"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    fs::remove(dir.file("out.img"));
    auto r = join(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(subfileWarnings(r.output), c.warnings) << r.output;
    const auto written = subfilesOf(dir.file("out.img"));
    std::vector<std::string> expected = c.names;
    expected.push_back("MAPSOURCMPS");
    expectReaderFinds(dir.file("out.img"), expected);
    for (const auto& [name, data] : written) {
      if (original.count(name) != 0 && !name.ends_with("MPS")) {
        EXPECT_EQ(data, original.at(name)) << name;
      }
    }
    if (written.count("I00010E1TYP") != 0) {
      EXPECT_EQ(written.at("I00010E1TYP"), vuktest::readFile(dir.file("style.typ")));
    }
    if (c.inputs == std::vector<std::string>{"a.img", "b.img"}) {
      // The same maps from two inputs are listed once in the MPS.
      auto mapRecords = [](const Bytes& mps) {
        std::vector<Bytes> listed;
        for (const Bytes& record : vuktest::records(mps))
          if (record.at(0) == 'L') listed.push_back(record);
        return listed;
      };
      EXPECT_EQ(mapRecords(written.at("MAPSOURCMPS")), mapRecords(original.at("MAKEGMAPMPS")));
      EXPECT_EQ(mapRecords(original.at("MAKEGMAPMPS")).size(), 2u);
    }
    if (c.inputs[0] == "a.img") expectMkgmapTakes(dir, "out.img");
  }
}

}  // namespace

namespace {

TEST_F(JoinSafety, InputsNotCarriedOverAreNamed) {
  // Stand-alone ISM, QSI, SID and JCV files are not written, and a classic
  // map converted to NT loses its own SRT: each is named in a warning.
  struct Signed {
    const char* name;
    size_t at;
    const char* text;
  } files[] = {{"c.idx", 4, "ISM.IDX"}, {"a.qsi", 0, "QSI"}, {"b.sid", 0, "GARMIN SID"}};
  for (const Signed& f : files) {
    Bytes bytes(300, 0);
    std::memcpy(&bytes[f.at], f.text, std::strlen(f.text));
    vuktest::writeFile(dir.file(f.name), bytes);
  }
  Bytes jcv(200, 0);
  std::memcpy(&jcv[2], "GARMIN JCV", 10);
  vuktest::writeFile(dir.file("view.jcv"), jcv);
  auto r = join({"-j", "-a", "-o", "out.img", "a.qsi", "view.jcv", "b.sid", "c.idx"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll +
                          "Writing: other\n"
                          "== Warning: stand-alone QSI file not written, file a.qsi.\n"
                          "== Warning: stand-alone JCV file not written, file view.jcv.\n"
                          "== Warning: stand-alone SID file not written, file b.sid.\n"
                          "== Warning: stand-alone ISM file not written, file c.idx.\n"
                          "Writing: data MPS\nWriting: header\n" + warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  expectReaderFinds(dir.file("out.img"), {"MAPSOURCMPS"});

  // A classic map with an SRT of its own name.
  vuktest::ImageBuilder builder(512);
  for (const auto& [name, data] : subfilesOf(vuktest::dataPath("map1252.img")))
    builder.add(name.substr(0, 8), name.substr(8), data);
  builder.add("43210001", "SRT", subfilesOf(vuktest::dataPath("gmapsupp2.img")).at("00004321SRT"));
  vuktest::writeFile(dir.file("withsrt.img"), builder.build().bytes);
  fs::remove(dir.file("out.img"));
  r = join({"-j", "-z", "-o", "out.img", "withsrt.img"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll.substr(0, writingAll.size() - 18) +
                          "Writing: maps MPC\n"
                          "== Warning: subfile 43210001.SRT not carried over into the NT map, file withsrt.img.\n"
                          "Writing: data MPS\nWriting: header\n" + warningsLine);
  EXPECT_EQ(r.exitCode, 0);
  expectReaderFinds(dir.file("out.img"), {"43210001GMP", "MAPSOURCMPS"});
  // Without -z the SRT is written with its map, without a word.
  fs::remove(dir.file("out.img"));
  r = join({"-j", "-o", "out.img", "withsrt.img"});
  EXPECT_EQ(r.output, vuktest::banner() + writingAll + "Writing: data MPS\nWriting: header\n");
  expectReaderFinds(dir.file("out.img"), {"43210001TRE", "43210001RGN", "43210001LBL", "43210001NET", "43210001NOD",
                                          "43210001SRT", "MAPSOURCMPS"});
}

}  // namespace

namespace {

TEST_F(JoinSafety, StandaloneNameAndTypeFromTheBaseName) {
  // A dot in a folder name gives no type.
  fs::create_directory(dir.file("dir.v2"));
  struct Case {
    const char* path;
    const char* stored;
  } cases[] = {
      {"dir.v2/README", "README     "},
      {"dir.v2/notes.text.bin", "notes   bin"},
      {"dir.v2/x.", "x          "},
  };
  std::vector<std::string> args = {"-j", "-a", "-o", "out.img"};
  std::vector<std::string> expected = {"MAPSOURCMPS"};
  uint8_t seed = 1;
  for (const Case& c : cases) {
    vuktest::writeFile(dir.file(c.path), vuktest::patternBytes(700, seed++));
    args.push_back(c.path);
    expected.push_back(c.stored);
  }
  auto r = join(args);
  EXPECT_EQ(r.output, vuktest::banner() + writingAll + "Writing: other\nWriting: data MPS\nWriting: header\n");
  EXPECT_EQ(r.exitCode, 0);
  expectReaderFinds(dir.file("out.img"), expected);
  const auto written = subfilesOf(dir.file("out.img"));
  seed = 1;
  for (const Case& c : cases) EXPECT_EQ(written.at(c.stored), vuktest::patternBytes(700, seed++)) << c.path;
}

}  // namespace

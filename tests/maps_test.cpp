// Map assembly: which subfiles form one map, the order of the maps, their map
// numbers (from the TRE or from the name), code pages and flags, and the
// code page of the whole file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "img/load.h"
#include "img/map_numbers.h"
#include "img/reader.h"
#include "test_support.h"

namespace {

using vuk::ImgFile;
using vuk::ImgMap;
using vuktest::ImageBuilder;

// The result keeps the blanks that fill a short name up to eight characters, so expected names go
// through padded() or spell the blank out, as "I001234 " does.
std::string nameOf(const ImgMap& map) { return map.nameText(); }

// The array has a fixed size and may be full without a closing zero, so strnlen stops at its end
// at the latest. An array that starts with zero gives "", the value expected for maps of a known
// class.
std::string typeNameOf(const ImgMap& map) {
  return std::string(map.typeName.data(), strnlen(map.typeName.data(), map.typeName.size()));
}

// A container written to a temporary folder and loaded as the tool loads it.
struct Loaded : vuktest::LoadedImage {
  using LoadedImage::LoadedImage;
  // Names of the maps in mapOrder.
  std::vector<std::string> orderNames() const {
    std::vector<std::string> names;
    // at() throws on an index outside maps, so a bad mapOrder entry fails the test instead of
    // reading foreign memory.
    for (uint32_t index : file.mapOrder) names.push_back(nameOf(file.maps.at(index)));
    return names;
  }
};

// The name must have at most eight characters: with nine, 8 - size() wraps to a huge unsigned
// count and the string constructor throws. "MAPX" gets four blanks.
std::string padded(const std::string& name) { return name + std::string(8 - name.size(), ' '); }

// What one map must look like. The sequence tells maps of the same name and class apart, as with
// the two unknown types called NAME (0 and 1), and typeName is filled just for such unknown types.
struct MapFacts {
  uint32_t mapClass;
  std::string name;
  uint32_t subfileCount;
  uint32_t sequence;
  std::string typeName;
};

// One directory and the maps expected from it. maps and order are separate lists because the two
// sequences can differ: the last case has maps AAA, BBB, CCC but the order BBB, AAA, CCC.
struct GroupingCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> subfiles;  // name, type in directory order
  std::vector<MapFacts> maps;                                 // in subfile (sorted) order
  std::vector<std::string> order;                             // map names in mapOrder
};

TEST(MapAssembly, GroupsSubfilesByNameKindAndClass) {
  // The class depends on the whole set of kinds under one name, not on a single subfile: an SRT
  // alone gives 6, with an MDR 7, with a GMP 13, and behind a TRE and RGN it joins their class 11.
  // The classes are written as plain numbers, so renumbering them in the code breaks these rows.
  const std::vector<GroupingCase> cases = {
      {"two classic maps",
       {{"12345678", "TRE"}, {"12345678", "RGN"}, {"12345678", "LBL"},
        {"12345679", "TRE"}, {"12345679", "RGN"}, {"12345679", "LBL"}},
       {{11, "12345678", 3, 0, ""}, {11, "12345679", 3, 0, ""}},
       {"12345678", "12345679"}},
      {"SRT with an MDR of its name",
       {{"IDXNAME", "SRT"}, {"IDXNAME", "MDR"}},
       {{7, "IDXNAME", 2, 0, ""}},
       {"IDXNAME"}},
      {"SRT alone", {{"00004321", "SRT"}}, {{6, "00004321", 1, 0, ""}}, {"00004321"}},
      {"SRT behind the classic map of its name",
       {{"MAPX", "TRE"}, {"MAPX", "RGN"}, {"MAPX", "SRT"}},
       {{11, "MAPX", 3, 0, ""}},
       {"MAPX"}},
      {"SRT with a GMP", {{"NTMAP", "SRT"}, {"NTMAP", "GMP"}}, {{13, "NTMAP", 2, 0, ""}}, {"NTMAP"}},
      {"unknown types of one name",
       {{"NAME", "ABC"}, {"NAME", "XYZ"}},
       {{15, "NAME", 1, 0, "ABC"}, {15, "NAME", 1, 1, "XYZ"}},
       {"NAME", "NAME"}},
      {"an MDR beside a classic map of the same name is another map",
       {{"SAME", "TRE"}, {"SAME", "MDR"}},
       {{11, "SAME", 1, 0, ""}, {7, "SAME", 1, 0, ""}},
       {"SAME", "SAME"}},
      {"an MPS alone", {{"MAKEGMAP", "MPS"}}, {{12, "MAKEGMAP", 1, 0, ""}}, {"MAKEGMAP"}},
      // Two entries are taken in directory order, unsorted.
      {"names compared as bytes", {{"abc", "TRE"}, {"ABC", "RGN"}},
       {{11, "abc", 1, 0, ""}, {11, "ABC", 1, 0, ""}},
       {"abc", "ABC"}},
      // The directory sorts by name, so the maps follow the names while
      // mapOrder follows the first entries.
      {"maps in directory order",
       {{"BBB", "TRE"}, {"AAA", "TRE"}, {"BBB", "RGN"}, {"CCC", "TYP"}},
       {{11, "AAA", 1, 0, ""}, {11, "BBB", 2, 0, ""}, {2, "CCC", 1, 0, ""}},
       {"BBB", "AAA", "CCC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder builder;
    uint8_t seed = 1;
    // The directory gets the entries in the order of the table, which the expected mapOrder relies
    // on. Each subfile is 40 bytes long, so the total size of a map follows from its number of
    // subfiles: BBB with a TRE and an RGN has 80.
    for (const auto& [name, type] : c.subfiles) builder.addPattern(name, type, 40, seed++);
    Loaded l(builder.build().bytes);
    // A failed ASSERT leaves the whole test function, so the cases behind the failing one are not
    // run either.
    ASSERT_TRUE(l.loaded) << l.output;
    EXPECT_EQ(l.output, "");
    // This must stop the test on a mismatch, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(l.file.maps.size(), c.maps.size());
    // The maps must cover the subfile list without gaps or overlaps, each one starting where the
    // one before ended. In the last case they start at 0, 1 and 3, and the sum after the loop is
    // 4, the number of subfiles.
    uint32_t nextSubfile = 0;
    for (size_t i = 0; i < c.maps.size(); ++i) {
      const ImgMap& map = l.file.maps[i];
      const MapFacts& want = c.maps[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(map.mapClass, want.mapClass);
      EXPECT_EQ(nameOf(map), padded(want.name));
      EXPECT_EQ(map.subfileCount, want.subfileCount);
      EXPECT_EQ(map.sequence, want.sequence);
      EXPECT_EQ(typeNameOf(map), want.typeName);
      EXPECT_EQ(map.firstSubfile, nextSubfile);
      EXPECT_EQ(map.totalSize, 40u * want.subfileCount);
      // The mask is built again from the kinds of the subfiles in the map's range, one bit for
      // each kind, so a range that is off by one shows up here as well.
      uint32_t mask = 0;
      for (uint32_t s = map.firstSubfile; s < map.firstSubfile + map.subfileCount; ++s) {
        mask |= 1u << l.file.subfiles.at(s).kind;
        // The link back from the subfile must agree with the range in the map. It is signed, hence
        // the cast.
        EXPECT_EQ(l.file.subfiles[s].map, static_cast<int32_t>(i));
      }
      EXPECT_EQ(map.kindMask, mask);
      nextSubfile += map.subfileCount;
    }
    EXPECT_EQ(nextSubfile, l.file.subfiles.size());
    std::vector<std::string> order;
    for (const auto& name : c.order) order.push_back(padded(name));
    EXPECT_EQ(l.orderNames(), order);
  }
}

TEST(MapAssembly, TakesTheFirstHeaderInformationOfItsSubfiles) {
  ImageBuilder builder;
  // Names and entries are already in sorted order, so the subfiles keep these places: MAPA has 0
  // to 3, MAPB 4 and 5, STYLE 6. The checks below use those indexes, and a subfile added in
  // between would shift them.
  builder.add("MAPA", "TRE", vuktest::treBytes(43210001))
      .add("MAPA", "LBL", vuktest::lblBytes(1250))
      .addPattern("MAPA", "NOD", 100)
      .addPattern("MAPA", "DEM", 30)  // too short for a DEM header
      .add("MAPB", "TRE", vuktest::treBytes(43210002))
      .addPattern("MAPB", "RGN", 100)
      .add("STYLE", "TYP", vuktest::typBytes(1251));
  Loaded l(builder.build().bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  ASSERT_EQ(l.file.maps.size(), 3u);
  const ImgMap& a = l.file.maps[0];
  const ImgMap& b = l.file.maps[1];
  const ImgMap& typ = l.file.maps[2];

  // MAPA is no number, so this value can come from nowhere but the TRE header.
  EXPECT_EQ(a.mapNumber, 43210001u);
  EXPECT_EQ(l.file.codePage(a), 1250u);
  // The map must hand out the very information object that its subfile holds, not an equal one.
  EXPECT_EQ(l.file.tre(a), l.file.subfiles[0].tre());
  EXPECT_EQ(l.file.lbl(a), l.file.subfiles[1].lbl());
  // The DEM of 30 bytes gives no header information, yet hasDem() below is true: the presence of
  // the subfile counts, not whether its header could be read.
  EXPECT_EQ(l.file.dem(a), nullptr);
  EXPECT_TRUE(l.file.hasNod(a));
  EXPECT_TRUE(l.file.hasDem(a));

  EXPECT_EQ(b.mapNumber, 43210002u);
  // Without an LBL there is no code page to take, and 0 stands for none.
  EXPECT_EQ(l.file.codePage(b), 0u);
  EXPECT_EQ(l.file.lbl(b), nullptr);
  EXPECT_FALSE(l.file.hasNod(b));
  EXPECT_FALSE(l.file.hasDem(b));

  EXPECT_EQ(typ.mapClass, vuk::classTyp);
  EXPECT_EQ(l.file.aux(typ), l.file.subfiles[6].aux());
  EXPECT_EQ(l.file.codePage(typ), 1251u);
  // A TYP has no map number in its header, and its name does not supply one.
  EXPECT_EQ(typ.mapNumber, 0u);

  // 1250 and 1251 once each: the first met wins.
  EXPECT_EQ(l.file.fileCodePage, 1250u);
}

TEST(MapAssembly, GmpTellsRoutingAndDemThroughItsTrePart) {
  ImageBuilder builder;
  // The two flags are routing and DEM, in that order. There is no separate NOD or DEM subfile in
  // this container, so hasNod() and hasDem() can be true only through what the GMP itself says.
  builder.add("NTA", "GMP", vuktest::gmpBytes(11, true, false))
      .add("NTB", "GMP", vuktest::gmpBytes(22, false, true))
      .add("NTC", "GMP", vuktest::gmpBytes(33, false, false));
  Loaded l(builder.build().bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  ASSERT_EQ(l.file.maps.size(), 3u);
  EXPECT_EQ(l.file.maps[0].mapNumber, 11u);
  EXPECT_TRUE(l.file.hasNod(l.file.maps[0]));
  EXPECT_FALSE(l.file.hasDem(l.file.maps[0]));
  EXPECT_EQ(l.file.maps[1].mapNumber, 22u);
  EXPECT_FALSE(l.file.hasNod(l.file.maps[1]));
  EXPECT_TRUE(l.file.hasDem(l.file.maps[1]));
  EXPECT_EQ(l.file.maps[2].mapNumber, 33u);
  EXPECT_FALSE(l.file.hasNod(l.file.maps[2]));
  EXPECT_FALSE(l.file.hasDem(l.file.maps[2]));
  for (const ImgMap& map : l.file.maps) EXPECT_EQ(map.mapClass, vuk::classNt);
}

TEST(MapAssembly, MapNumbersFromNamesOfClassicAndNtMapsOnly) {
  // GMPs of 40 bytes carry no TRE part, so only the name can tell.
  ImageBuilder builder;
  // 0x12345 is 74565, so the decimal names start at 74566 to keep every expected number different
  // from the one read as hexadecimal.
  builder.addPattern("I0012345", "GMP", 40)
      .addPattern("00074566", "GMP", 40)
      .addPattern("I001234", "GMP", 40)
      .addPattern("00074567", "TRE", 100)  // too short for a TRE header
      .add("00074568", "TRE", vuktest::treBytes(43210001))
      .addPattern("00074569", "SRT", 100)
      .addPattern("00074570", "ABC", 100);
  Loaded l(builder.build().bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  ASSERT_EQ(l.file.maps.size(), 7u);
  std::vector<std::pair<std::string, uint32_t>> numbers;
  for (const ImgMap& map : l.file.maps) numbers.emplace_back(nameOf(map), map.mapNumber);
  // The rows follow the sorted names: digits come before "I", and the blank that ends "I001234 "
  // comes before the "5" of "I0012345". A number from the TRE beats the name (00074568 gives
  // 43210001), while an SRT and an unknown type get 0 although their names are all digits.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"00074566", 74566}, {"00074567", 74567}, {"00074568", 43210001}, {"00074569", 0},
      {"00074570", 0},     {"I001234 ", 0},     {"I0012345", 0x12345},
  };
  EXPECT_EQ(numbers, expected);
}

TEST(MapNumbersFromNames, OneNumberAndNothingElse) {
  struct Case {
    const char* name;  // 8 bytes
    uint32_t number;
  };
  const Case cases[] = {
      {"I0012345", 0x12345},
      {"I5F5E100", 0},         // 99999999 + 1
      {"I5F5E0FF", 99999999},  // hexadecimal digits in either case
      {"I5f5e0ff", 99999999},
      {"00074565", 74565},
      {"99999999", 99999999},
      {"00000000", 0},         // 0 is no map number
      {"I0000000", 0},
      {"I001234 ", 0},         // a blank behind the number
      {"0007456X", 0},
      {"I00G2345", 0},
      {"   74565", 74565},     // leading white space, as scanf reads it
      {"\t\t\t74565", 74565},
      {"I  12345", 0x12345},
      {"+0074565", 74565},     // a sign, as scanf reads it
      {"-0074565", 0},         // negative
      {"I-000001", 0},         // wraps to 0xffffffff as %x gives it
      {"I0x12345", 0x12345},   // %x takes a 0x prefix
      {"I00000x1", 0},         // but only in front
      {"0x000001", 0},         // and %d never
      {"I 0x1234", 0x1234},
      {"+       ", 0},
      {"12 45678", 0},
      {"i0012345", 0},         // the letter is a capital I
  };
  for (const Case& c : cases) {
    std::array<char, 8> name{};
    // Exactly eight bytes are copied, without the closing zero of the literal, so a shorter name
    // in the table would make this read past its end.
    std::memcpy(name.data(), c.name, 8);
    EXPECT_EQ(vuk::mapNumberFromName(name), c.number) << c.name;
  }
  // A zero byte inside the name is not the end of its text.
  std::array<char, 8> withZero{'0', '0', '0', '1', '\0', '0', '0', '1'};
  // Taken as a C string the name would end after "0001" and give 1, so the length of the array has
  // to decide, not the first zero byte.
  EXPECT_EQ(vuk::mapNumberFromName(withZero), 0u);
  std::array<char, 8> hexWithZero{'I', '1', '2', '\0', '\0', '\0', '\0', 'Z'};
  // In the same way "I12" would give 0x12 if the scan stopped at the zero byte.
  EXPECT_EQ(vuk::mapNumberFromName(hexWithZero), 0u);
}

// A file model filled by hand, for what no directory can produce.
struct HandBuilt {
  ImgFile file{"hand.img"};
  // The reference points into file.subfiles, which the next add() grows, so callers finish with it
  // first: the test below sets all fields of odd before it adds odd2.
  vuk::Subfile& add(const std::string& name, const char* type, uint32_t size) {
    vuk::Subfile subfile;
    subfile.kind = vuk::kindFromType(type);
    // Name and type are stored without a closing zero, eight and three bytes long. That is why the
    // name is padded first.
    std::memcpy(subfile.name.data(), padded(name).data(), 8);
    std::memcpy(subfile.type.data(), type, 3);
    subfile.size = subfile.declaredSize = size;
    file.subfiles.push_back(std::move(subfile));
    // Every subfile gets its own first entry, the last value being its index. buildMaps() needs
    // these to put the maps in order and fails when a map has none, which the next test but one
    // brings about by removing an entry.
    file.directory.firstParts.push_back({0, 0, static_cast<int32_t>(file.subfiles.size() - 1)});
    return file.subfiles.back();
  }
};

TEST(MapAssembly, CountsBadDataAndDefectsAndKeepsTheFirstInformation) {
  HandBuilt h;
  vuk::TreInfo gmpTre;
  gmpTre.mapId = 7;
  gmpTre.demPresent = true;
  gmpTre.routingPresent = true;
  // The information is attached as the TRE part of the GMP, with no bytes to parse. The map number
  // 7 and both flags can reach the map by this way alone, since neither a NOD nor a DEM is added.
  h.add("MAP", "GMP", 10).keep(std::move(gmpTre), &vuk::GmpInfo::tre);
  // The defect sits on the second subfile of the map and must still appear in the map's own
  // fatDefects, so these flags are gathered from all its subfiles and not just from the first.
  h.add("MAP", "SRT", 20).fatDefects = vuk::defectShortBlockList;
  vuk::Subfile& odd = h.add("ODD", "ABC", 5);
  odd.badData = 1;
  odd.fatDefects = vuk::defectBrokenChain;
  vuk::Subfile& odd2 = h.add("ODD", "ABC", 5);  // same kind again: a map of its own
  odd2.badData = 1;
  odd2.fatDefects = vuk::defectBlockInHeader;
  std::string out;
  // Starts as the opposite of the expected result, so that only the call can make the check pass.
  bool built = false;
  out = vuktest::captureOutput([&] { built = vuk::buildMaps(h.file, vuktest::stdoutSink()); });
  ASSERT_TRUE(built);
  EXPECT_EQ(out, "");
  ASSERT_EQ(h.file.maps.size(), 3u);
  const ImgMap& map = h.file.maps[0];
  EXPECT_EQ(map.mapClass, vuk::classNt);
  EXPECT_EQ(h.file.tre(map), h.file.subfiles[0].tre());
  EXPECT_EQ(map.mapNumber, 7u);
  EXPECT_TRUE(h.file.hasDem(map));
  EXPECT_TRUE(h.file.hasNod(map));
  // 10 bytes of the GMP and 20 of the SRT.
  EXPECT_EQ(map.totalSize, 30u);
  EXPECT_EQ(map.fatDefects, vuk::defectShortBlockList);
  EXPECT_EQ(map.badDataCount, 0u);
  EXPECT_EQ(h.file.maps[1].badDataCount, 1u);
  EXPECT_EQ(h.file.maps[1].fatDefects, vuk::defectBrokenChain);
  EXPECT_EQ(h.file.maps[2].sequence, 1u);
  EXPECT_EQ(h.file.maps[2].fatDefects, vuk::defectBlockInHeader);
}

TEST(MapAssembly, MapNoFirstEntryReachesIsAnError) {
  HandBuilt h;
  h.add("A", "TRE", 10);
  h.add("B", "TRE", 10);
  // This takes away the entry of B. Its map is still formed from the subfiles, but nothing puts it
  // into mapOrder, and buildMaps() has to report that instead of leaving the map out silently.
  h.file.directory.firstParts.pop_back();
  bool built = true;
  std::string out = vuktest::captureOutput([&] { built = vuk::buildMaps(h.file, vuktest::stdoutSink()); });
  EXPECT_FALSE(built);
  EXPECT_EQ(out, "Map analyse error.\n");

  // No subfiles and no entries agree with each other, so an empty file succeeds with empty lists.
  HandBuilt empty;
  EXPECT_TRUE(vuk::buildMaps(empty.file, vuktest::stdoutSink()));
  EXPECT_TRUE(empty.file.maps.empty());
  EXPECT_TRUE(empty.file.mapOrder.empty());
}

TEST(FileCodePage, MostUsedAmongTheFirstTwentyFirstMetOnATie) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codePages;  // of the maps in mapOrder
    uint32_t expected;
  };
  // In the tie 1250 is the first to reach two, but 1252 was met first and wins, so what counts is
  // the first appearance and not who leads during the count.
  std::vector<Case> cases = {
      {"tie", {1252, 1250, 1250, 1252}, 1252},
      {"majority", {1250, 1252, 1252, 0, 0, 0}, 1252},
      {"zeros are not counted", {0, 0, 1250}, 1250},
      {"none", {0, 0}, 0},
      {"no maps", {}, 0},
  };
  // Twenty different pages once each, then a twenty-first three times: it is
  // never counted.
  Case many{"twenty-first ignored", {}, 1};
  for (uint32_t page = 1; page <= 20; ++page) many.codePages.push_back(page);
  for (int i = 0; i < 3; ++i) many.codePages.push_back(21);
  // The limit is on different pages, not on maps: page 20 is still counted here after the table is
  // full and wins with two. Without this entry page 1 would win the tie of ones, and if 21 were
  // counted it would win with three.
  many.codePages.push_back(20);
  many.expected = 20;
  cases.push_back(many);

  for (const Case& c : cases) {
    ImgFile file("cp.img");
    // The maps stand in reverse order; mapOrder puts them right.
    for (size_t i = 0; i < c.codePages.size(); ++i) {
      vuk::Subfile& lbl = file.subfiles.emplace_back();
      vuk::LblInfo info;
      // Map i gets the page that is i places from the end, so with four pages map 3 holds the
      // first one. Code that walked maps instead of mapOrder would choose 1250 if the pages were
      // 1252, 1250.
      info.codePage = c.codePages[c.codePages.size() - 1 - i];
      lbl.header = std::make_unique<vuk::SubfileHeader>(std::move(info));
      ImgMap map;
      map.firstSubfile = static_cast<uint32_t>(i);
      map.subfileCount = 1;
      file.maps.push_back(map);
    }
    // The decrement sits in the condition so that the unsigned index can count down to 0 without
    // wrapping. Four maps give 3, 2, 1, 0, and no maps give an empty order.
    for (size_t i = c.codePages.size(); i-- > 0;) file.mapOrder.push_back(static_cast<uint32_t>(i));
    vuk::chooseFileCodePage(file);
    EXPECT_EQ(file.fileCodePage, c.expected) << c.what;
  }
}

TEST(MapAssemblyFixtures, GmapsuppWithMpsTwoMapsAndSrt) {
  Loaded l(vuktest::dataPath("gmapsupp2.img"));
  ASSERT_TRUE(l.loaded) << l.output;
  EXPECT_EQ(l.output, "");
  // Not sorted by name, where 00004321 would come first: this is the order of the first directory
  // entries.
  EXPECT_EQ(l.orderNames(), (std::vector<std::string>{"MAKEGMAP", "43210001", "43210002", "00004321"}));
  ASSERT_EQ(l.file.maps.size(), 4u);
  struct Want {
    uint32_t mapClass, mapNumber, codePage, subfileCount, totalSize;
    bool hasNod;
  };
  // The rows are in mapOrder, and the sizes are sums over the subfiles of a map, 8160 and 8154 for
  // the two classic ones. The last row has map number 0 although its name is 00004321, because an
  // SRT alone takes no number from its name.
  const Want wants[] = {
      {12, 0, 0, 1, 170, false},
      {11, 43210001, 1252, 5, 1617 + 750 + 1110 + 587 + 4096, true},
      {11, 43210002, 1252, 5, 1616 + 743 + 1112 + 587 + 4096, true},
      {6, 0, 0, 1, 912, false},
  };
  for (size_t i = 0; i < 4; ++i) {
    const ImgMap& map = l.file.maps.at(l.file.mapOrder[i]);
    SCOPED_TRACE(nameOf(map));
    EXPECT_EQ(map.mapClass, wants[i].mapClass);
    EXPECT_EQ(map.mapNumber, wants[i].mapNumber);
    EXPECT_EQ(l.file.codePage(map), wants[i].codePage);
    EXPECT_EQ(map.subfileCount, wants[i].subfileCount);
    EXPECT_EQ(map.totalSize, wants[i].totalSize);
    EXPECT_EQ(l.file.hasNod(map), wants[i].hasNod);
    EXPECT_FALSE(l.file.hasDem(map));
    EXPECT_EQ(map.sequence, 0u);
  }
  // The two maps without a code page are not counted, otherwise 0 would tie with 1252 and win as
  // the first met.
  EXPECT_EQ(l.file.fileCodePage, 1252u);
}

TEST(MapAssemblyFixtures, SingleMapAndIndexImage) {
  Loaded single(vuktest::dataPath("map1252.img"));
  ASSERT_TRUE(single.loaded) << single.output;
  ASSERT_EQ(single.file.maps.size(), 1u);
  const ImgMap& map = single.file.maps[0];
  EXPECT_EQ(map.mapClass, vuk::classMpc);
  EXPECT_EQ(nameOf(map), "43210001");
  EXPECT_EQ(map.mapNumber, 43210001u);
  EXPECT_EQ(single.file.codePage(map), 1252u);
  EXPECT_EQ(map.subfileCount, 5u);
  EXPECT_TRUE(single.file.hasNod(map));
  EXPECT_FALSE(single.file.hasDem(map));
  EXPECT_EQ(single.file.fileCodePage, 1252u);
  EXPECT_EQ(single.file.mpsLength, 0u);

  Loaded index(vuktest::dataPath("index/fixidx_mdr.img"));
  ASSERT_TRUE(index.loaded) << index.output;
  ASSERT_EQ(index.file.maps.size(), 1u);
  const ImgMap& idx = index.file.maps[0];
  EXPECT_EQ(idx.mapClass, vuk::classIndex);
  EXPECT_EQ(nameOf(idx), "00FIXIDX");
  EXPECT_EQ(idx.subfileCount, 2u);
  EXPECT_EQ(idx.totalSize, 3267u + 912u);
  // Equality, not just a test of two bits: no other kind may have joined the map.
  EXPECT_EQ(idx.kindMask, (1u << vuk::kindMdr) | (1u << vuk::kindSrt));
  EXPECT_EQ(idx.mapNumber, 0u);
  EXPECT_EQ(index.file.fileCodePage, 0u);
}

TEST(MapAssemblyFixtures, OnlyAnMpsGivesOneMpsMapAndNoCodePage) {
  std::vector<uint8_t> mps;
  // One product record is enough content here. An MPS map supplies no code page, so the file is
  // left with 0.
  vuktest::appendProductRecord(mps, 1, 4321);
  Loaded l(ImageBuilder().add("MAKEGMAP", "MPS", mps).build().bytes);
  ASSERT_TRUE(l.loaded) << l.output;
  ASSERT_EQ(l.file.maps.size(), 1u);
  EXPECT_EQ(l.file.maps[0].mapClass, vuk::classMps);
  EXPECT_EQ(l.file.fileCodePage, 0u);
}

}  // namespace

// The subfile kind table: the codes and classes of the directory types, and
// the orders derived from it (copy order of a split image, the subfile
// lists of TDB map records), which a row added with a wrong place would
// break without any output changing for the kinds already there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "img/subfile_kind.h"
#include "writer/subfile_copy.h"

namespace {

using vuk::KindRow;
using vuk::kindTable;

TEST(SubfileKind, TypesGiveTheirKindClassAndReportName) {
  struct Case {
    const char* type;
    uint32_t kind;
    uint32_t mapClass;
    const char* reportName;
  };
  const Case cases[] = {
      {"TYP", 2, 2, "TYP"},  {"TRF", 3, 1, "TRF"},  {"MMR", 4, 3, "MMR"},  {"MD2", 5, 4, "MD2"},
      {"MDR", 6, 7, "MDR"},  {"IDX", 7, 8, " ??"},  {"QSI", 8, 9, " ??"},  {"SID", 9, 10, " ??"},
      {"SRT", 10, 6, "SRT"}, {"DEM", 11, 11, "DEM"}, {"LBL", 12, 11, "LBL"}, {"NET", 13, 11, "NET"},
      {"NOD", 14, 11, "NOD"}, {"RGN", 15, 11, "RGN"}, {"TRE", 16, 11, "TRE"}, {"GMP", 17, 13, "GMP"},
      {"MPS", 18, 12, "MPS"}, {"JCV", 19, 14, "JCV"}, {"XYZ", 20, 15, " ? "},  {"tre", 20, 15, " ? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const uint32_t kind = vuk::kindFromType(c.type);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(vuk::classOfKind(kind), c.mapClass);
    EXPECT_STREQ(vuk::kindName(kind), c.reportName);
    if (kind != vuk::kindOther) {
      EXPECT_EQ(std::string(vuk::typeOfKind(kind)), c.type);
    }
  }
  // No type names the kinds without one; codes without a row are unknown.
  EXPECT_EQ(vuk::kindFromType("\0\0\0"), vuk::kindOther);
  EXPECT_STREQ(vuk::kindName(vuk::kindNone), " - ");
  EXPECT_EQ(vuk::classOfKind(vuk::kindNone), vuk::classNone);
  for (uint32_t unknown : {1u, 21u, 99u}) {
    EXPECT_STREQ(vuk::kindName(unknown), " ??");
    EXPECT_STREQ(vuk::typeOfKind(unknown), "");
    EXPECT_EQ(vuk::classOfKind(unknown), vuk::classOther);
  }
}

// Every order holds each of its kinds once, at places 1 to n without a gap.
TEST(SubfileKind, PlacesMakeOrdersWithoutGapsOrTwins) {
  for (uint8_t KindRow::*place : {&KindRow::copyPlace, &KindRow::tdbPlace, &KindRow::tdb3Place}) {
    std::vector<int> seen(std::size(kindTable) + 1, 0);
    size_t count = 0;
    for (const KindRow& row : kindTable) {
      if (row.*place == 0) continue;
      ASSERT_LT(row.*place, seen.size()) << row.type;
      ++seen[row.*place];
      ++count;
    }
    for (size_t at = 1; at <= count; ++at) EXPECT_EQ(seen[at], 1) << "place " << at;
  }
  for (size_t i = 0; i < std::size(kindTable); ++i)
    for (size_t j = i + 1; j < std::size(kindTable); ++j) EXPECT_NE(kindTable[i].kind, kindTable[j].kind);
}

TEST(SubfileKind, DerivedOrdersAndMasks) {
  using namespace vuk;
  constexpr auto copyOrder = kindsInPlaceOrder<placedKindCount(&KindRow::copyPlace)>(&KindRow::copyPlace);
  EXPECT_EQ(std::vector<uint32_t>(copyOrder.begin(), copyOrder.end()),
            (std::vector<uint32_t>{kindMdr, kindGmp, kindLbl, kindRgn, kindTre, kindNet, kindNod, kindSrt, kindDem}));
  constexpr auto tdb = kindsInPlaceOrder<placedKindCount(&KindRow::tdbPlace)>(&KindRow::tdbPlace);
  EXPECT_EQ(std::vector<uint32_t>(tdb.begin(), tdb.end()),
            (std::vector<uint32_t>{kindGmp, kindLbl, kindRgn, kindTre, kindNet, kindNod, kindSrt, kindDem}));
  constexpr auto tdb3 = kindsInPlaceOrder<placedKindCount(&KindRow::tdb3Place)>(&KindRow::tdb3Place);
  EXPECT_EQ(std::vector<uint32_t>(tdb3.begin(), tdb3.end()), (std::vector<uint32_t>{kindRgn, kindTre, kindLbl}));
  // TYP, TRF, MMR, MDR, SRT, DEM, LBL, NET, NOD, RGN, TRE, GMP and JCV.
  EXPECT_EQ(signedKinds, 0xbfc5cu);
}

}  // namespace

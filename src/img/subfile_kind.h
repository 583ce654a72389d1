// Subfile kinds (from the 3-character directory type) and map classes. What
// the system knows of each kind stands in one row of kindTable; the rest is
// derived from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vuk {

enum SubfileKind : uint32_t {
  kindNone = 0,
  kindTyp = 2,
  kindTrf = 3,
  kindMmr = 4,
  kindMd2 = 5,
  kindMdr = 6,
  kindIdx = 7,
  kindQsi = 8,
  kindSid = 9,
  kindSrt = 10,
  kindDem = 11,
  kindLbl = 12,
  kindNet = 13,
  kindNod = 14,
  kindRgn = 15,
  kindTre = 16,
  kindGmp = 17,
  kindMps = 18,
  kindJcv = 19,
  kindOther = 20,
};

enum MapClass : uint32_t {
  classNone = 0,
  classTrf = 1,
  classTyp = 2,
  classMmr = 3,
  classMd2 = 4,
  classSrt = 6,
  classIndex = 7,
  classIsm = 8,
  classQsi = 9,
  classSid = 10,
  classMpc = 11,
  classMps = 12,
  classNt = 13,
  classJcv = 14,
  classOther = 15,
};

// Which header reader reads the header of a subfile of a kind.
enum class HeaderReader : uint8_t {
  none,
  mapParts,   // the TRE, LBL and DEM readers, each for its own kind and the parts of a GMP
  auxiliary,  // the reader of the mapset-wide subfiles
};

struct KindRow {
  SubfileKind kind;
  const char* type;        // as the directory has it; empty for none and other
  const char* reportName;  // what the report prints for the kind
  uint32_t mapClass;       // the class a subfile of this kind gives its map
  uint8_t copyPlace;       // place in the copy order of a split map image, from 1; 0: with the rest behind
  bool signedData;         // its data starts with "GARMIN" at byte 2, checked when copied
  uint8_t tdbPlace;        // place in the subfile list of a TDB map record, from 1; 0: not listed
  uint8_t tdb3Place;       // the same in a TDB of version 3
  HeaderReader header;
  const char* ending;      // name ending of a stand-alone file of the kind; none: not known by name
  bool knownByContent;     // a stand-alone file is known by "GARMIN xxx" at byte 2 alone
};

inline constexpr KindRow kindTable[] = {
    // kind, type, report, class, copy, signed, tdb, tdb3, header, ending, by content
    {kindNone, "", " - ", classNone, 0, false, 0, 0, HeaderReader::none, nullptr, false},
    {kindTyp, "TYP", "TYP", classTyp, 0, true, 0, 0, HeaderReader::auxiliary, ".typ", false},
    {kindTrf, "TRF", "TRF", classTrf, 0, true, 0, 0, HeaderReader::auxiliary, ".trf", false},
    {kindMmr, "MMR", "MMR", classMmr, 0, true, 0, 0, HeaderReader::auxiliary, ".mmr", true},
    {kindMd2, "MD2", "MD2", classMd2, 0, false, 0, 0, HeaderReader::auxiliary, ".md2", false},
    {kindMdr, "MDR", "MDR", classIndex, 1, true, 0, 0, HeaderReader::none, nullptr, true},
    {kindIdx, "IDX", " ??", classIsm, 0, false, 0, 0, HeaderReader::auxiliary, ".idx", false},
    {kindQsi, "QSI", " ??", classQsi, 0, false, 0, 0, HeaderReader::auxiliary, ".qsi", false},
    {kindSid, "SID", " ??", classSid, 0, false, 0, 0, HeaderReader::auxiliary, ".sid", false},
    {kindSrt, "SRT", "SRT", classSrt, 8, true, 7, 0, HeaderReader::none, nullptr, true},
    {kindDem, "DEM", "DEM", classMpc, 9, true, 8, 0, HeaderReader::mapParts, nullptr, true},
    {kindLbl, "LBL", "LBL", classMpc, 3, true, 2, 3, HeaderReader::mapParts, nullptr, true},
    {kindNet, "NET", "NET", classMpc, 6, true, 5, 0, HeaderReader::none, nullptr, true},
    {kindNod, "NOD", "NOD", classMpc, 7, true, 6, 0, HeaderReader::none, nullptr, true},
    {kindRgn, "RGN", "RGN", classMpc, 4, true, 3, 1, HeaderReader::none, nullptr, true},
    {kindTre, "TRE", "TRE", classMpc, 5, true, 4, 2, HeaderReader::mapParts, nullptr, true},
    {kindGmp, "GMP", "GMP", classNt, 2, true, 1, 0, HeaderReader::mapParts, nullptr, true},
    {kindMps, "MPS", "MPS", classMps, 0, false, 0, 0, HeaderReader::none, nullptr, false},
    {kindJcv, "JCV", "JCV", classJcv, 0, true, 0, 0, HeaderReader::auxiliary, ".jcv", false},
    {kindOther, "", " ? ", classOther, 0, false, 0, 0, HeaderReader::none, nullptr, false},
};

// What the report prints for a map class, a row per class: most classes
// are named by no type of their kinds (MPC, NT, IDX, ISM).
struct ClassRow {
  uint32_t mapClass;
  const char* reportName;
};

inline constexpr ClassRow classTable[] = {
    {classNone, " - "}, {classTrf, "TRF"}, {classTyp, "TYP"}, {classMmr, "MMR"}, {classMd2, "MD2"},
    {classSrt, "SRT"},  {classIndex, "IDX"}, {classIsm, "ISM"}, {classQsi, "QSI"}, {classSid, "SID"},
    {classMpc, "MPC"},  {classMps, "MPS"}, {classNt, "NT "},  {classJcv, "JCV"}, {classOther, " ? "},
};

// Every class a kind gives its map has a name.
static_assert([] {
  for (const KindRow& kind : kindTable) {
    bool named = false;
    for (const ClassRow& row : classTable) named = named || row.mapClass == kind.mapClass;
    if (!named) return false;
  }
  return true;
}());

// The row of a kind; that of kindOther for a code without one.
constexpr const KindRow& kindRow(uint32_t kind) {
  for (const KindRow& row : kindTable)
    if (row.kind == kind) return row;
  return kindTable[std::size(kindTable) - 1];
}

// The bit of a kind or class code in a mask of kinds or classes; 0 for a
// code that does not fit one.
constexpr uint32_t maskBit(uint32_t code) { return code < 32 ? 1u << code : 0; }

// The mask of the kinds whose row has the flag set.
constexpr uint32_t kindsWith(bool KindRow::*flag) {
  uint32_t mask = 0;
  for (const KindRow& row : kindTable)
    if (row.*flag) mask |= maskBit(row.kind);
  return mask;
}

// The kinds that have a place in an order (copyPlace, tdbPlace, ...), in
// that order.
constexpr size_t placedKindCount(uint8_t KindRow::*place) {
  size_t count = 0;
  for (const KindRow& row : kindTable)
    if (row.*place != 0) ++count;
  return count;
}
template <size_t Count>
constexpr std::array<uint32_t, Count> kindsInPlaceOrder(uint8_t KindRow::*place) {
  std::array<uint32_t, Count> kinds{};
  for (const KindRow& row : kindTable)
    if (row.*place != 0) kinds[row.*place - 1u] = row.kind;
  return kinds;
}

// Kind of a 3-character type; kindOther for any type not listed.
SubfileKind kindFromType(const char type[3]);

// The 3-character type of a kind as the directory has it ("TRE"); empty for
// kinds without one.
const char* typeOfKind(uint32_t kind);

// The name the report prints for a kind: the type, " - " for none, " ? "
// for other, and " ??" for IDX, QSI, SID and any unknown code.
const char* kindName(uint32_t kind);

// The class a subfile of this kind gives its map.
uint32_t classOfKind(uint32_t kind);

// The name the report prints for a class; " ??" for a code without one.
const char* className(uint32_t mapClass);

}  // namespace vuk

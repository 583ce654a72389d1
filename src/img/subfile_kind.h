// Subfile kinds (from the 3-character directory type) and map classes.
#pragma once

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

// The bit of a kind or class code in a mask of kinds or classes; 0 for a
// code that does not fit one.
constexpr uint32_t maskBit(uint32_t code) { return code < 32 ? 1u << code : 0; }

// Kind of a 3-character type; kindOther for any type not listed.
uint32_t kindFromType(const char type[3]);

// The 3-character type of a kind as the directory has it ("TRE"); empty for
// kinds without one.
const char* typeOfKind(uint32_t kind);

// The name the report prints for a kind: the type, " - " for none, " ? "
// for other, and " ??" for IDX, QSI, SID and any unknown code.
const char* kindName(uint32_t kind);

// The class a subfile of this kind gives its map.
uint32_t classOfKind(uint32_t kind);

// The name the report prints for a class.
const char* className(uint32_t mapClass);

}  // namespace vuk

#include "img/subfile_kind.h"

#include <cstring>

namespace vuk {

namespace {

struct KindType {
  uint32_t kind;
  const char* type;
};

constexpr KindType kindTypes[] = {
    {kindTyp, "TYP"}, {kindTrf, "TRF"}, {kindMmr, "MMR"}, {kindMd2, "MD2"}, {kindMdr, "MDR"},
    {kindIdx, "IDX"}, {kindQsi, "QSI"}, {kindSid, "SID"}, {kindSrt, "SRT"}, {kindDem, "DEM"},
    {kindLbl, "LBL"}, {kindNet, "NET"}, {kindNod, "NOD"}, {kindRgn, "RGN"}, {kindTre, "TRE"},
    {kindGmp, "GMP"}, {kindMps, "MPS"}, {kindJcv, "JCV"},
};

}  // namespace

uint32_t kindFromType(const char type[3]) {
  for (const auto& entry : kindTypes)
    if (std::memcmp(entry.type, type, 3) == 0) return entry.kind;
  return kindOther;
}

const char* typeOfKind(uint32_t kind) {
  for (const auto& entry : kindTypes)
    if (entry.kind == kind) return entry.type;
  return "";
}

const char* kindName(uint32_t kind) {
  switch (kind) {
    case kindNone:
      return " - ";
    case kindIdx:
    case kindQsi:
    case kindSid:
      return " ??";
    case kindOther:
      return " ? ";
    default:
      return *typeOfKind(kind) ? typeOfKind(kind) : " ??";
  }
}

uint32_t classOfKind(uint32_t kind) {
  switch (kind) {
    case kindNone:
      return classNone;
    case kindTrf:
      return classTrf;
    case kindTyp:
      return classTyp;
    case kindMmr:
      return classMmr;
    case kindMd2:
      return classMd2;
    case kindSrt:
      return classSrt;
    case kindMdr:
      return classIndex;
    case kindIdx:
      return classIsm;
    case kindQsi:
      return classQsi;
    case kindSid:
      return classSid;
    case kindDem:
    case kindLbl:
    case kindNet:
    case kindNod:
    case kindRgn:
    case kindTre:
      return classMpc;
    case kindMps:
      return classMps;
    case kindGmp:
      return classNt;
    case kindJcv:
      return classJcv;
    default:
      return classOther;
  }
}

const char* className(uint32_t mapClass) {
  static const char* const names[] = {" - ", "TRF", "TYP", "MMR", "MD2", " ??", "SRT", "IDX",
                                      "ISM", "QSI", "SID", "MPC", "MPS", "NT ", "JCV", " ? "};
  return mapClass < 16 ? names[mapClass] : " ??";
}

}  // namespace vuk

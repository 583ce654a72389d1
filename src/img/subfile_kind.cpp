#include "img/subfile_kind.h"

#include <cstring>

namespace vuk {

SubfileKind kindFromType(const char type[3]) {
  for (const KindRow& row : kindTable)
    if (*row.type != '\0' && std::memcmp(row.type, type, 3) == 0) return row.kind;
  return kindOther;
}

const char* typeOfKind(uint32_t kind) { return kindRow(kind).type; }

const char* kindName(uint32_t kind) {
  const KindRow& row = kindRow(kind);
  return row.kind == kind ? row.reportName : " ??";
}

uint32_t classOfKind(uint32_t kind) { return kindRow(kind).mapClass; }

const char* className(uint32_t mapClass) {
  for (const ClassRow& row : classTable)
    if (row.mapClass == mapClass) return row.reportName;
  return " ??";
}

}  // namespace vuk

/*
 * Moves section offsets by table: each header kind has a list of offset fields, and relocateHeader
 * adds the displacement to those the header is long enough for. DEM needs more, as its level
 * records outside the header hold offsets too. demLevelsUsable finds and checks these records, and
 * its result is what relocateDemLevels works from. It has to run before the DEM header is
 * relocated, because it compares the records offset with the subfile size and relocateHeader
 * changes that very field.
 */
#include "nt/header_relocation.h"

#include "io/bytes.h"

namespace vuk {

namespace {

// The pair {33, 41} means the four bytes from 33 are moved when the header states 41 bytes or
// more; at 40 they stay.
constexpr OffsetField treFields[] = {{33, 41},  {41, 49},   {49, 59},   {74, 84},   {88, 98},
                                     {102, 112}, {124, 134}, {138, 148}, {174, 184}, {188, 198}};
constexpr OffsetField rgnFields[] = {{21, 29}, {29, 37}, {57, 65}, {85, 93}, {113, 121}};
// Counted from the start of the extra area, not of the RGN header.
constexpr OffsetField rgnExtFields[] = {{2, 10}};
constexpr OffsetField netFields[] = {{21, 29}, {30, 38}, {39, 49}, {67, 75}, {76, 84}, {86, 94}};
constexpr OffsetField nodFields[] = {{21, 29}, {37, 45}, {49, 57}, {63, 71}};
constexpr OffsetField demFields[] = {{33, 37}};
constexpr OffsetField lblFields[] = {
    {21, 29},   {31, 41},   {45, 55},   {59, 69},   {73, 83},   {87, 95},   {100, 110}, {114, 124}, {128, 138},
    {142, 152}, {156, 166}, {176, 184}, {184, 194}, {196, 206}, {208, 216}, {222, 230}, {236, 244}, {250, 258},
    {264, 272}, {278, 286}, {292, 300}, {306, 314}, {320, 328}, {334, 342}, {346, 354}, {360, 368}, {374, 382},
    {388, 398}, {402, 410}, {410, 418}, {422, 430}, {434, 442}, {446, 454}, {458, 466}, {472, 480}, {486, 494}};

// headerRule uses the HeaderKind value as index, so the rows must keep the order of that enum.
const HeaderRule rules[] = {
    {"TRE", 211, treFields}, {"RGN", 125, rgnFields}, {"RGN_EXT", 14, rgnExtFields}, {"LBL", 498, lblFields},
    {"NET", 100, netFields}, {"NOD", 127, nodFields}, {"DEM", 41, demFields},
};

constexpr uint32_t demLevelCountField = 25;
constexpr uint32_t demRecordSizeField = 31;
constexpr uint32_t demRecordsField = 33;

// Adds the displacement to a non-zero offset; the field is 32 bits wide.
void relocateField(uint8_t* field, uint32_t displacement) {
  const uint32_t value = readU32(field);
  if (value != 0) writeU32(field, value + displacement);
}

}  // namespace

const HeaderRule& headerRule(HeaderKind kind) { return rules[static_cast<uint8_t>(kind)]; }

bool relocateHeader(HeaderKind kind, std::span<uint8_t> header, uint32_t displacement, Messages& messages) {
  const HeaderRule& rule = headerRule(kind);
  // A span too short for the length field counts as length 0: no field qualifies and the call
  // succeeds.
  const uint32_t length = header.size() >= 2 ? readU16(header.data()) : 0;
  // Tested before the first change, so a refused header is left untouched.
  if (length > rule.longest) {
    messages.message("Unknown %s header format.\n", rule.name);
    return false;
  }
  // The stated length decides whether a field exists, the span size whether its four bytes are
  // there; the stated length may exceed the span.
  for (const OffsetField& field : rule.fields)
    if (length >= field.minLength && field.offset + 4u <= header.size())
      relocateField(header.data() + field.offset, displacement);
  return true;
}

bool demLevelsUsable(std::span<const uint8_t> header, uint32_t subfileSize, DemLevels& levels) {
  // The last field read takes the bytes 33 to 36, hence the minimum of 37.
  if (header.size() < demShortestHeader || readU16(header.data()) < demShortestHeader) return false;
  levels.count = readU16(header.data() + demLevelCountField);
  levels.recordSize = readU16(header.data() + demRecordSizeField);
  levels.offset = readU32(header.data() + demRecordsField);
  if (levels.recordSize > demLongestRecord) return false;
  // bytes() has 64 bits, so the sum cannot wrap for an offset close to the 32-bit limit.
  return levels.offset + levels.bytes() <= subfileSize;
}

void relocateDemLevels(std::span<uint8_t> records, uint16_t recordSize, uint16_t count, uint32_t displacement) {
  for (uint64_t level = 0; level < count; ++level) {
    const uint64_t start = level * recordSize;
    // Stops at the first record that does not fit completely; those before it are already moved.
    if (start + recordSize > records.size()) return;
    uint8_t* record = records.data() + start;
    if (recordSize >= 36) relocateField(record + 32, displacement);
    if (recordSize >= 40) relocateField(record + 36, displacement);
  }
}

}  // namespace vuk

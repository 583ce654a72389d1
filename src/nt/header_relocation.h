// Section offsets of the headers that move into a GMP. Every offset in a
// classic header counts from the start of its own subfile; once the header
// and its data sit inside the GMP, the displacement of the data is added to
// each offset field the header is long enough to hold. An offset of 0 means
// the section is absent and stays 0.
#pragma once

#include <cstdint>
#include <span>

#include "io/messages.h"

namespace vuk {

enum class HeaderKind : uint8_t { tre, rgn, rgnExt, lbl, net, nod, dem };

// An offset field and the header length from which on it is relocated.
struct OffsetField {
  uint16_t offset = 0;
  uint16_t minLength = 0;
};

struct HeaderRule {
  const char* name = "";          // for "Unknown %s header format.\n"
  uint16_t longest = 0;           // longest header accepted
  std::span<const OffsetField> fields;
};

const HeaderRule& headerRule(HeaderKind kind);

// Relocates a copied header (or the RGN extra area) whose u16 length stands
// in its first two bytes. Prints "Unknown %s header format.\n" and fails when
// that length is longer than the kind accepts. Fields outside header are
// never touched.
bool relocateHeader(HeaderKind kind, std::span<uint8_t> header, uint32_t displacement, Messages& messages);

// The zoom-level records of a DEM header.
struct DemLevels {
  uint32_t offset = 0;            // from the start of the DEM subfile
  uint16_t recordSize = 0;
  uint16_t count = 0;
  uint64_t bytes() const { return static_cast<uint64_t>(recordSize) * count; }
};

constexpr uint32_t demShortestHeader = 37;
constexpr uint16_t demLongestRecord = 60;

// The DEM checks made before anything is relocated: header length at least
// 37, record size at most 60, records not beyond the subfile. header holds
// the header bytes (at least its stated length). Fails without a message.
bool demLevelsUsable(std::span<const uint8_t> header, uint32_t subfileSize, DemLevels& levels);

// Relocates the data offsets of every zoom-level record in records (count
// records of recordSize bytes): the one at record offset 32 when records
// have 36 bytes or more, the one at 36 as well from 40 bytes on.
void relocateDemLevels(std::span<uint8_t> records, uint16_t recordSize, uint16_t count, uint32_t displacement);

}  // namespace vuk

/*
 * Gathers the facts of all inputs into one MapsetSummary and settles what the maps alone cannot
 * decide. summarizeMapset runs the whole chain: collectMapset goes through every input, then picks
 * the code page and bounds the preview bits, after which the IDs and the name come from the
 * settings or from the MPS records kept on the way. Those two choices read the kept records and
 * their counts, so they must follow the collecting. The first choice that fails has printed its
 * message and ends the chain without a summary.
 */
#include "mapsource/mapset_summary.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "img/mps_layout.h"
#include "img/tre_layout.h"
#include "io/bytes.h"

namespace vuk {

namespace {

constexpr size_t mostCodePagesCounted = 20;
constexpr uint32_t defaultCodePage = 1252;
constexpr uint8_t mostPreviewBits = 18;
constexpr uint8_t fewestPreviewBits = 8;
// An -m text is taken when it ends within this many characters.
constexpr size_t mostNameCharacters = 497;

std::vector<uint8_t> asVector(std::span<const uint8_t> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

constexpr bool hasKind(uint32_t kindMask, uint32_t kind) { return (kindMask & maskBit(kind)) != 0; }

// The kinds that a TDB of version 4 lists and one of version 3 does not: a
// map with one of them needs version 4.
constexpr uint32_t extendedTdbKinds = [] {
  uint32_t mask = 0;
  for (const KindRow& row : kindTable)
    if (row.tdbPlace != 0 && row.tdb3Place == 0) mask |= maskBit(row.kind);
  return mask;
}();

// The text that starts at offset of a record, when its terminating zero lies
// inside the record; empty otherwise.
std::string recordText(const std::vector<uint8_t>& record, size_t offset) {
  // The offset is tested first because moving an iterator past the end of the vector is undefined.
  // A text without its zero counts as missing, not as cut short, so choosePackageName goes on to
  // its next source.
  if (offset >= record.size()) return {};
  const auto first = record.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto end = std::find(first, record.end(), uint8_t{0});
  if (end == record.end()) return {};
  return std::string(first, end);
}

}  // namespace

// Runs once per input on the same summary. Counts add up, so passing an input twice would double
// them and make one 'F' record look like several products.
void collectMapsetSummary(const PackagedInput& input, MapsetSummary& summary) {
  const ImgFile& file = *input.file;
  for (const auto& [index, map] : file.mapsInOrder()) {
    const PackagedMap& record = input.of(index);
    const TreInfo* tre = file.tre(map);
    // A map skipped here adds nothing to the box, the numbers, the flags or the bits. The MPS
    // records below are taken even when every map is skipped.
    if (record.outOfArea || tre == nullptr) continue;

    const MapBounds bounds = mapBounds(*tre);
    summary.north = std::max(summary.north, bounds.north);
    summary.east = std::max(summary.east, bounds.east);
    summary.south = std::min(summary.south, bounds.south);
    summary.west = std::min(summary.west, bounds.west);

    // Number 0 stands for a map without a number. Letting it in would pull minMapNumber down to 0
    // and spoil the spread that choosePreviewMapNumber tests.
    if (map.mapNumber != 0) {
      ++summary.numberedMapCount;
      summary.minMapNumber = std::min(summary.minMapNumber, map.mapNumber);
      summary.maxMapNumber = std::max(summary.maxMapNumber, map.mapNumber);
    }

    const uint32_t kinds = map.kindMask;
    if (hasKind(kinds, kindGmp)) summary.hasNtMaps = true;
    if (hasKind(kinds, kindNod) || hasKind(kinds, kindGmp)) summary.hasRouting = true;
    // An added empty DEM is a DEM subfile of the written image like any other.
    if ((kinds & extendedTdbKinds) != 0 || record.addedDemSize != 0) summary.needsExtendedTdb = true;

    // Two flags are kept because allHaveDem must tell a mapset with elevation throughout from a
    // mixed one, and also from one without any map.
    if (mapHasDem(file, map, record))
      summary.someHaveDem = true;
    else
      summary.someLackDem = true;

    const std::vector<uint8_t>& levels = tre->levelTable;
    // The first level counts here even when it is inherited. If it is inherited with 12 bits and
    // the next level is not and has 14, the map offers 12 to previewBits and 14 to minDetailBits.
    if (levels.size() >= tre::levelRecordSize) summary.previewBits = std::min(summary.previewBits, levels[1]);
    // The bound leaves out an incomplete last record. A table with nothing but inherited levels
    // leaves minDetailBits as it was.
    for (size_t at = 0; at + tre::levelRecordSize <= levels.size(); at += tre::levelRecordSize) {
      if (levels[at] & tre::inheritedLevel) continue;
      summary.minDetailBits = std::min(summary.minDetailBits, levels[at + 1]);
      break;
    }
  }

  // The bytes of the first record of each letter are kept, but counting goes on, because the
  // choices below treat several 'F' records differently from one.
  for (const MpsRecordRef& ref : file.mpsRecords) {
    if (ref.letter == 'F') {
      if (summary.familyRecord.empty()) summary.familyRecord = asVector(file.recordBytes(ref));
      ++summary.familyRecordCount;
    } else if (ref.letter == 'V') {
      if (summary.versionRecord.empty()) summary.versionRecord = asVector(file.recordBytes(ref));
      ++summary.versionRecordCount;
    }
  }
}

uint32_t choosePackageCodePage(std::span<const PackagedInput> inputs, uint32_t codePageOption, Messages& messages) {
  std::vector<std::pair<uint32_t, uint32_t>> counts;  // value, count, in first-seen order
  for (const PackagedInput& input : inputs) {
    const ImgFile& file = *input.file;
    // Maps outside the area are counted here too, unlike in collectMapsetSummary.
    for (const auto& [index, map] : file.mapsInOrder()) {
      const uint32_t codePage = file.codePage(map);
      if (codePage == 0) continue;
      auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == codePage; });
      // Once 20 values are known a new one is dropped, while the known ones keep counting.
      if (known != counts.end())
        ++known->second;
      else if (counts.size() < mostCodePagesCounted)
        counts.emplace_back(codePage, 1);
    }
  }
  if (codePageOption != 0) return codePageOption;
  if (counts.empty()) return defaultCodePage;
  if (counts.size() == 1) return counts.front().first;
  auto best = counts.begin();
  // The strict comparison lets the first met win: 1252 named 3 times, then 1250 and 1251 named 5
  // times each, gives 1250.
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > best->second) best = it;
  messages.message("Multiple Code Pages, using %u.\n", best->first);
  return best->first;
}

bool chooseProductIds(MapsetSummary& summary, const MapSourceSettings& settings, Messages& messages) {
  // One nonzero ID is enough to take both from the settings, so the other may stay 0. Several 'F'
  // records then cost only a warning; without -f they stop the package, as nothing says which
  // product is meant.
  if (settings.familyId != 0 || settings.productId != 0) {
    if (summary.familyRecordCount > 1) messages.warning("== Warning: Multiple products in img.\n");
    summary.familyId = settings.familyId;
    summary.productId = settings.productId;
  } else if (summary.familyRecordCount > 1) {
    messages.line("Multiple products in img, creating TDB aborted, try opion -f.");
    return false;
  } else if (summary.familyRecord.size() > 6) {
    summary.familyId = readU16(summary.familyRecord.data() + mps::familyId);
    summary.productId = readU16(summary.familyRecord.data() + mps::productId);
  }
  // Both are still 0 when there was no 'F' record or the one found has 6 bytes or fewer. A single
  // 0 passes.
  if (summary.familyId == 0 && summary.productId == 0) {
    messages.line("FID missing, creating TDB aborted.");
    return false;
  }
  return true;
}

bool choosePackageName(MapsetSummary& summary, const MapSourceSettings& settings, Messages& messages) {
  std::string name;
  // A text from the command line ends at its first zero byte, as any C text.
  const std::string option(settings.mapsetName.c_str());
  // A text of 498 characters or more is dropped whole, not cut, and the records are tried as if -m
  // had not been given.
  if (option.size() <= mostNameCharacters) name = option;
  // Several 'F' records can get this far when -f gave the IDs. None of their names is used then,
  // and the first 'V' record is tried instead.
  if (name.empty() && summary.familyRecordCount == 1 && summary.familyRecord.size() > 8)
    name = recordText(summary.familyRecord, mps::familyName);
  if (name.empty() && summary.versionRecord.size() > 4) name = recordText(summary.versionRecord, mps::mapsetName);
  if (name.empty()) {
    messages.line("Mapset name missing, creating TDB aborted.");
    return false;
  }
  // A name from a record is held to the length a name from -m may have, so
  // every record of the product file keeps within its 16-bit length.
  if (name.size() > mostNameCharacters) name.resize(mostNameCharacters);
  summary.packageName = std::move(name);
  return true;
}

MapsetSummary collectMapset(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                            Messages& messages) {
  MapsetSummary summary;
  for (const PackagedInput& input : inputs) collectMapsetSummary(input, summary);
  summary.packageCodePage = choosePackageCodePage(inputs, settings.codePage, messages);
  // Holds the bits to 8 through 18: the starting value 24 becomes 18, and 5 becomes 8. The lower
  // bound also keeps the subtraction of 2 in previewSourceText from wrapping.
  if (summary.previewBits > mostPreviewBits) summary.previewBits = mostPreviewBits;
  if (summary.previewBits < fewestPreviewBits) summary.previewBits = fewestPreviewBits;
  if (settings.marine) {
    summary.marine = true;
    summary.needsExtendedTdb = true;
  }
  return summary;
}

std::optional<MapsetSummary> summarizeMapset(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                                             Messages& messages) {
  MapsetSummary summary = collectMapset(inputs, settings, messages);
  if (!chooseProductIds(summary, settings, messages)) return std::nullopt;
  if (!choosePackageName(summary, settings, messages)) return std::nullopt;
  return summary;
}

}  // namespace vuk

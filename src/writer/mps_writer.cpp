/*
 * Builds the MPS subfile of a new image in two stages that share one MpsRecords. While maps are
 * being written, appendMapRecord and appendStandaloneMapRecord collect their 'L' records there.
 * Once the maps are done, writeJoinMps or writeFamilyMps adds the mapset and product records,
 * merges in what the inputs' own MPS holds, and ends in writeMpsSubfile, which drops duplicates
 * and writes the buffer. A false result means the command must stop; a map that gets no record is
 * not a failure and gives true.
 */
#include "writer/mps_writer.h"

#include <algorithm>

#include "img/map_numbers.h"
#include "io/bytes.h"

namespace vuk {

namespace {

// The letter (1 byte), the length (2) and the product ID (2) come before it.
constexpr size_t recordFamilyIdOffset = 5;  // in an 'F', 'P' or 'L' record

// Appends the records of an input's MPS that the test accepts, in their order.
template <typename Test>
bool appendInputRecords(MpsRecords& records, const ImgFile& file, Test test,
                        const std::vector<uint32_t>* families = nullptr) {
  for (const MpsRecordRef& record : file.mpsRecords) {
    if (!test(record.letter)) continue;
    const std::span<const uint8_t> bytes = file.recordBytes(record);
    // Only 'F' and 'P' records are filtered by family; other letters pass whatever the list holds.
    // A record of fewer than 7 bytes has no complete family ID to compare and is kept.
    if (families != nullptr && (record.letter == 'F' || record.letter == 'P') &&
        bytes.size() >= recordFamilyIdOffset + 2 &&
        std::find(families->begin(), families->end(), readU16(bytes.data() + recordFamilyIdOffset)) ==
            families->end())
      continue;
    if (!bytes.empty() && !records.addCopy(bytes)) return false;
  }
  return true;
}

bool blueChartName(MpsFileName name, bool anyInputBlueChart) {
  switch (name) {
    case MpsFileName::blueChart: return true;
    case MpsFileName::mapSource: return false;
    case MpsFileName::likeInputs: break;
  }
  return anyInputBlueChart;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only a view: the string has to outlive the span.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

uint32_t recordMapNumber(const ImgFile& file, const ImgMap& map) {
  const TreInfo* tre = file.tre(map);
  // An ID of 0 or above the highest map number is not used, and the name decides instead.
  if (tre != nullptr && tre->mapId >= 1 && tre->mapId <= highestMapNumber) return tre->mapId;
  // "I" and seven hexadecimal digits may spell a number above 99999999.
  if (map.name[0] == 'I' && std::all_of(map.name.begin() + 1, map.name.end(), isHexDigit)) {
    uint32_t value = 0;
    for (size_t i = 1; i < map.name.size(); ++i) {
      char c = map.name[i];
      // The test above let only hexadecimal digits through, so whatever sorts after '9' is a
      // letter, and | 0x20 folds it to lower case. "I00010E1" gives 0x10E1 = 4321. Seven digits
      // need 28 bits, so value can't overflow.
      value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  }
  return mapNumberFromName(map.name);
}

bool appendMapRecord(MpsRecords& records, const ImgFile& file, const ImgMap& map, const MapRecordSettings& settings,
                     uint32_t newNumber) {
  if (const MpsRecordRef* linked = file.mapRecord(map)) {
    const std::span<const uint8_t> bytes = file.recordBytes(*linked);
    // A linked record without bytes adds nothing, and no generated one takes its place.
    if (bytes.empty()) return true;
    if (newNumber == 0) return records.addCopy(bytes);
    // The input's bytes are read-only, so the number is changed in a copy.
    std::vector<uint8_t> renumbered(bytes.begin(), bytes.end());
    renumberMapRecord(renumbered, newNumber);
    return records.addCopy(renumbered);
  }
  if (!map.isClassicOrNt()) return true;
  const uint32_t number = newNumber != 0 ? newNumber : recordMapNumber(file, map);
  if (number == 0) return true;
  ProductIds ids = settings.ids;
  // IDs in the map's own TRE data win over those of the settings.
  if (const TreInfo* tre = file.tre(map))
    if (const auto own = tre->product.firstIds()) ids = {own->familyId, own->productId};
  // The record only views this text, so it must live until addMap returns.
  const std::string description = file.description();
  return records.addMap({ids, number, settings.mapsetName, bytesOf(description)});
}

bool appendStandaloneMapRecord(MpsRecords& records, const ImgFile& file, const MapRecordSettings& settings) {
  if (file.solo == nullptr || file.solo->tre() == nullptr || file.solo->tre()->mapId == 0) return true;
  ProductIds ids{file.soloFamilyId, file.soloProductId};
  // The settings step in only when both IDs of the file are 0; a single one that is set keeps the
  // file's pair.
  if (!ids.any()) ids = settings.ids;
  const auto& name = file.solo->name;
  return records.addMap({ids, file.solo->tre()->mapId, settings.mapsetName,
                         std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size())});
}

bool writeMpsSubfile(ImageWriter& writer, MpsRecords& records, bool blueChart, Messages& messages) {
  // Must come before bytes() is taken below, since removing records changes the buffer that the
  // span points into.
  if (!records.removeDuplicates()) return false;
  const std::array<char, 8> name = blueChart ? std::array<char, 8>{'B', 'L', 'U', 'C', 'H', 'A', 'R', 'T'}
                                             : std::array<char, 8>{'M', 'A', 'P', 'S', 'O', 'U', 'R', 'C'};
  const std::span<const uint8_t> bytes = records.bytes();
  if (reportFailure(messages, writer.append(bytes.data(), bytes.size()))) return false;
  return !reportFailure(messages, writer.endSubfile(directoryName(name, {'M', 'P', 'S'})));
}

bool writeJoinMps(ImageWriter& writer, MpsRecords& records, std::span<const ImgFile> inputs,
                  const JoinMpsSettings& settings, Messages& messages) {
  // The header description is set even when no subfile is wanted.
  writer.setDescription(std::string(mpsName(settings.mapsetName)));
  if (settings.withoutSubfile) return true;
  if (!records.addMapset(settings.mapsetName)) return false;
  // These go in ahead of the inputs' records. As the first record of a family and product ID is
  // the one that stays, the name given here wins over an input's name for the same pair.
  if (settings.ids.any() &&
      !(records.addProductPair(settings.ids) && records.addProduct(settings.ids, settings.mapsetName)))
    return false;
  messages.line("Writing: data MPS");
  bool anyBlueChart = false;
  for (const ImgFile& file : inputs) {
    anyBlueChart = anyBlueChart || file.mpsIsBlueChart;
    if (!appendInputRecords(records, file, [](uint8_t letter) { return letter == 'F'; }, settings.families))
      return false;
  }
  // A second pass, so that the 'F' records of all inputs stand before the rest. 'V' is left out
  // because the new one was added above, 'L' because the map records were collected earlier.
  for (const ImgFile& file : inputs)
    if (!appendInputRecords(records, file, [](uint8_t l) { return l != 'V' && l != 'L' && l != 'F'; },
                            settings.families))
      return false;
  return writeMpsSubfile(writer, records, blueChartName(settings.name, anyBlueChart), messages);
}

bool writeFamilyMps(ImageWriter& writer, MpsRecords& records, const ImgFile& file, const MapRecordSettings& family,
                    MpsFileName name, Messages& messages) {
  const auto& [familyName, ids] = family;
  if (!records.addMapset(familyName)) return false;
  writer.setDescription(std::string(mpsName(familyName)));
  // Unlike in writeJoinMps, both records are written even when the IDs are 0.
  if (!records.addProductPair(ids) || !records.addProduct(ids, familyName)) return false;
  messages.line("Writing: data MPS");
  if (!appendInputRecords(records, file, [](uint8_t l) { return l != 'V' && l != 'L' && l != 'F' && l != 'P'; }))
    return false;
  return writeMpsSubfile(writer, records, blueChartName(name, file.mpsIsBlueChart), messages);
}

}  // namespace vuk

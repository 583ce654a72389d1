#include "modify/mps_edit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "img/header_sector.h"
#include "img/mps_layout.h"
#include "io/bytes.h"
#include "modify/header_edits.h"
#include "modify/in_place_edit.h"
#include "modify/resize.h"
#include "modify/selection.h"

namespace vuk {

namespace {

constexpr size_t nameLimit = 50;  // mapset and map names are cut to this many characters

// A record as it will be written: its original bytes, or new ones.
struct RecordPlan {
  uint32_t offset = 0;
  uint32_t length = 0;
  std::vector<uint8_t> replacement;  // empty: the record stays as it is
};

// 'V': letter, length, the name, a zero byte and one more zero byte.
std::vector<uint8_t> mapsetRecord(const std::string& name) {
  std::vector<uint8_t> record{'V', 0, 0};
  record.insert(record.end(), name.begin(), name.end());
  record.insert(record.end(), {0, 0});
  writeU16(record.data() + 1, static_cast<uint16_t>(record.size() - mpsRecordHeaderLength));
  return record;
}

// 'F': letter, length, Product and Family ID as the record has them, the
// name and a zero byte.
std::vector<uint8_t> productRecord(const uint8_t* old, const std::string& name) {
  std::vector<uint8_t> record{'F', 0, 0, old[3], old[4], old[5], old[6]};
  record.insert(record.end(), name.begin(), name.end());
  record.push_back(0);
  writeU16(record.data() + 1, static_cast<uint16_t>(record.size() - mpsRecordHeaderLength));
  return record;
}

}  // namespace

Subfile* mpsSubfile(ImgFile& file) {
  const ImgMap* map = file.mpsMap();
  if (map == nullptr) return nullptr;
  const std::span<Subfile> subfiles = file.subfilesOf(*map);
  return subfiles.empty() ? nullptr : subfiles.data();
}

bool editMps(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  // Without an MPS write, the mapset name goes into the header by itself.
  auto headerAlone = [&] { return writeMapsetNameIntoHeader(file, settings, context); };
  Subfile* subfile = mpsSubfile(file);
  Messages& messages = context.messages;
  if (subfile == nullptr || file.mpsRecords.empty()) {
    // Asked for a change it cannot make, the run says so; a mapset name
    // still goes into the header.
    if (!settings.mapsetName) messages.message("No MPS records, no changes made, file %s.\n", file.path.c_str());
    return headerAlone();
  }

  // The records with the ID changes made in place.
  std::vector<uint8_t> data(file.mpsData.begin(), file.mpsData.begin() + file.mpsLength);
  uint32_t changedRecords = 0;
  uint32_t productCount = 0;
  int64_t firstProduct = -1;
  int64_t firstMapset = -1;
  for (size_t i = 0; i < file.mpsRecords.size(); ++i) {
    const MpsRecordRef& record = file.mpsRecords[i];
    if (record.letter == 'V' && firstMapset < 0) firstMapset = static_cast<int64_t>(i);
    if (record.letter != 'F' && record.letter != 'L' && record.letter != 'P') continue;
    MapIds ids;
    if (!idsOfRecord(file, record, ids) || !settings.filter.matches(ids.familyId, ids.productId)) continue;
    if (record.letter == 'F' && productCount++ == 0) firstProduct = static_cast<int64_t>(i);
    if (settings.mpsFamilyId || settings.mpsProductId) {
      if (settings.mpsFamilyId) writeU16(data.data() + record.offset + mps::familyId, static_cast<uint16_t>(*settings.mpsFamilyId));
      if (settings.mpsProductId) writeU16(data.data() + record.offset + mps::productId, static_cast<uint16_t>(*settings.mpsProductId));
      ++changedRecords;
    }
  }

  std::optional<std::string> mapName;
  if (settings.newMapName) {
    if (productCount == 1) {
      mapName = settings.newMapName->substr(0, nameLimit);
    } else if (productCount > 1) {
      messages.message("\n== Warning: multiple products in file %s.\n== map name not changed.\n\n", file.path.c_str());
    }
  }
  std::optional<std::string> mapsetName;
  if (settings.mapsetName && firstMapset >= 0) mapsetName = settings.mapsetName->substr(0, nameLimit);
  if (!mapName && !mapsetName && changedRecords == 0) return headerAlone();

  // The records as they will be, and how much the data grows.
  auto plan = [&](bool withNames) {
    std::vector<RecordPlan> records;
    for (size_t i = 0; i < file.mpsRecords.size(); ++i) {
      const MpsRecordRef& record = file.mpsRecords[i];
      RecordPlan entry{record.offset, record.length, {}};
      if (withNames && mapsetName && static_cast<int64_t>(i) == firstMapset) entry.replacement = mapsetRecord(*mapsetName);
      if (withNames && mapName && static_cast<int64_t>(i) == firstProduct)
        entry.replacement = productRecord(data.data() + record.offset, *mapName);
      records.push_back(std::move(entry));
    }
    return records;
  };
  auto growthOf = [](const std::vector<RecordPlan>& records) {
    int64_t growth = 0;
    for (const RecordPlan& r : records)
      if (!r.replacement.empty()) growth += static_cast<int64_t>(r.replacement.size()) - r.length;
    return growth;
  };
  std::vector<RecordPlan> records = plan(true);
  const int64_t growth = growthOf(records);

  InPlaceEdit edit(file, messages);
  if (!edit.open()) return false;
  const uint32_t oldSize = subfile->size;
  const uint32_t oldLength = file.mpsLength;
  const uint16_t oldBlockCount = readU16(file.headerArea.data() + headersector::totalSectorsShifted);
  ResizeSnapshot snapshot(file, *subfile);
  ResizeOutcome resized;
  if (growth != 0) {
    const int64_t newLength = static_cast<int64_t>(file.mpsLength) + growth;
    const bool fits = growth <= static_cast<int64_t>(file.mpsReserve) && newLength > 0 &&
                      resizeSubfile(file, *subfile, static_cast<uint32_t>(newLength), nameTypeOf(*subfile), resized);
    if (!fits) {
      messages.warning("== Warning: no place to insert mapset name, file %s.\n", file.path.c_str());
      mapName.reset();
      mapsetName.reset();
      if (changedRecords == 0) return headerAlone();
      records = plan(false);
    }
  }

  // The new data: every record in order, then whatever followed the last
  // whole record.
  std::vector<uint8_t> rebuilt;
  std::vector<MpsRecordRef> refs = file.mpsRecords;
  uint32_t end = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const RecordPlan& r = records[i];
    refs[i].offset = static_cast<uint32_t>(rebuilt.size());
    if (r.replacement.empty()) {
      rebuilt.insert(rebuilt.end(), data.begin() + r.offset, data.begin() + r.offset + r.length);
    } else {
      rebuilt.insert(rebuilt.end(), r.replacement.begin(), r.replacement.end());
    }
    refs[i].length = static_cast<uint32_t>(rebuilt.size()) - refs[i].offset;
    end = r.offset + r.length;
  }
  rebuilt.insert(rebuilt.end(), data.begin() + end, data.end());
  const uint32_t newLength = static_cast<uint32_t>(rebuilt.size());

  bool ok = edit.directoryEntries(*subfile, std::max(oldSize, subfile->size)) &&
            edit.subfileBytes(*subfile, 0, rebuilt.data(), newLength, resized.padToBlockEnd);
  // The mapset name of the header goes with the MPS data, in one write.
  const std::vector<uint8_t> header =
      settings.mapsetName ? headerWithMapsetName(file, *settings.mapsetName) : std::vector<uint8_t>{};
  if (ok) {
    if (!header.empty()) {
      edit.fileBytes(0, header.data(), header.size());
    } else if (readU16(file.headerArea.data() + headersector::totalSectorsShifted) != oldBlockCount) {
      edit.headerBytes(headersector::totalSectorsShifted, 2);
    }
    ok = edit.write(ChecksumRule::keep);
  }
  if (!ok) return false;
  snapshot.keep();
  if (!header.empty()) keepHeaderBytes(file, header);

  // The model follows: the data with its room behind it, and the records.
  std::fill(file.mpsData.begin(), file.mpsData.end(), 0);
  std::copy(rebuilt.begin(), rebuilt.end(), file.mpsData.begin());
  file.mpsReserve = static_cast<uint32_t>(file.mpsReserve + static_cast<int64_t>(oldLength) - newLength);
  file.mpsLength = newLength;
  file.mpsSlackLength = 0;
  file.mpsRecords = std::move(refs);

  if (mapsetName)
    messages.message("File %s write mapset name [%.50s] into MPS subfile.\n", file.path.c_str(),
                     settings.mapsetName->c_str());
  if (mapName)
    messages.message("File %s write map name [%.50s] into MPS subfile.\n", file.path.c_str(),
                     settings.newMapName->c_str());
  if (changedRecords != 0) messages.message("File %s changed FID in subfile MPS.\n", file.path.c_str());
  if (!header.empty()) printMapsetNameInHeader(file, *settings.mapsetName, messages);
  return true;
}

}  // namespace vuk

/*
 * Swaps old map IDs for new ones in the lists other subfiles keep. A small layout table tells
 * mapIdSectionChange where each kind of subfile describes its list, so one loop serves all three;
 * it only builds the new bytes, and updateSubfileReferences hands them to the edit.
 * updateMpsReferences works on a copy of the MPS data held in the model and puts off the model's
 * own update through afterWrite. Both take a MapIdTable that has already been sorted, and neither
 * writes the edit itself, which is left to the caller.
 */
#include "modify/map_id_references.h"

#include <algorithm>
#include <array>
#include <memory>

#include "img/block_io.h"
#include "img/map_numbers.h"
#include "img/mps_layout.h"
#include "io/bytes.h"
#include "modify/mps_edit.h"
#include "writer/mps_records.h"

namespace vuk {

namespace {

// Where a kind of subfile keeps its list of map IDs: offsets in its header
// of the section's offset, size and record size.
struct SectionLayout {
  const char* label;        // in the verbose lines
  // Must reach past the furthest of the three fields, as they are picked out of the buffer with no
  // further check. For TRF the size at 0x41 ends at byte 69, within the 80 read.
  uint32_t headLength;      // bytes read from the start of the subfile
  uint32_t offsetField;
  uint32_t sizeField;
  uint32_t recordSizeField;
  bool wholeRecord;         // the map ID is the whole 4-byte record, not its last 4 bytes
  bool idAloneToo;          // a record not found with the subfile's Family ID is looked up by its ID alone
};

constexpr SectionLayout trfLayout{"TRF", 80, 0x3b, 0x41, 0x3f, false, false};
constexpr SectionLayout md2Layout{"MD2", 236, 0x0b, 0x0f, 0x13, false, true};
constexpr SectionLayout mdrLayout{"MDR", 64, 0x1d, 0x21, 0x25, true, true};

// Also decides what namesMapIds accepts, so a kind added here is at once read and rewritten by
// updateSubfileReferences.
const SectionLayout* layoutOf(uint32_t kind) {
  switch (kind) {
    case kindTrf: return &trfLayout;
    case kindMd2: return &md2Layout;
    case kindMdr: return &mdrLayout;
    default: return nullptr;
  }
}

constexpr uint32_t highestFamilyId = 0xffff;

// The Family ID a subfile's name spells: "I" and hexadecimal digits, or
// decimal digits, and nothing else; 0 otherwise.
uint32_t familyIdFromName(const std::array<char, 8>& name) {
  // A larger number, such as decimal 70000, cannot be a Family ID. The 0 returned then finds only
  // changes entered with Family ID 0.
  const uint32_t number = mapNumberFromName(name);
  return number <= highestFamilyId ? number : 0;
}

void warnRepeated(Messages& messages, uint32_t id) {
  messages.warning("\n== Warning: repeated map ID number.\n== Map ID %u (%X)\n", id, id);
}

}  // namespace

bool namesMapIds(const Subfile& subfile) { return layoutOf(subfile.kind) != nullptr; }

bool mapIdSectionChange(const ListingSubfile& listing, const MapIdTable& table, Messages& messages, bool verbose,
                        SectionChange& change) {
  const auto& [file, source, subfile] = listing;
  // Cleared first, so an early return leaves neither changed nor unknown set from an earlier call.
  change = SectionChange{};
  const SectionLayout* found = layoutOf(subfile.kind);
  if (found == nullptr) return true;
  const SectionLayout& layout = *found;
  std::vector<uint8_t> head(layout.headLength);
  if (reportFailure(messages, readFromSubfile(file, source, subfile.firstSlot, 0, head.data(), layout.headLength)))
    return false;
  const uint32_t offset = readU32(head.data() + layout.offsetField);
  const uint32_t size = readU32(head.data() + layout.sizeField);
  const uint32_t recordSize = readU16(head.data() + layout.recordSizeField);
  // The lower bound of 4 keeps the ID field inside its record and makes the loop below advance; a
  // record size of 0 would never end it.
  const bool recordSizeFits = layout.wholeRecord ? recordSize == 4 : recordSize > 3;
  // The sum is taken in 64 bits, since an offset and size near the 32-bit limit would wrap round
  // and pass the test.
  if (offset == 0 || size == 0 || !recordSizeFits || static_cast<uint64_t>(offset) + size > subfile.size) {
    messages.warning(subfile.kind == kindMdr ? "\n== Warning: unknown structure of MDR subfile.\n== Subfile %s.\n"
                                             : "\n== Warning: unknown structure of subfile.\n== Subfile %s.\n",
                     subfile.nameType().c_str());
    // An unreadable layout is not a failure: changed stays false, so the caller writes nothing for
    // this subfile and goes on to the next.
    change.unknown = true;
    return true;
  }

  std::vector<uint8_t>& section = change.bytes;
  section.resize(size);
  if (reportFailure(messages, readFromSubfile(file, source, subfile.firstSlot, offset, section.data(), size)))
    return false;
  change.offset = offset;
  const uint32_t familyId = familyIdFromName(subfile.name);
  if (verbose) messages.message("  subfile %s\n", subfile.nameType().c_str());

  // Bytes after the last whole record are kept as read. With a size of 26 and records of 12, the
  // records at 0 and 12 are visited and the last 2 bytes stay.
  for (uint32_t record = 0; record + recordSize <= size; record += recordSize) {
    // The ID is the last 4 bytes: bytes 8 to 11 of a 12-byte record, or the whole of a 4-byte one.
    uint8_t* idField = section.data() + record + recordSize - 4;
    const uint32_t id = readU32(idField);
    // The Family ID comes from the subfile's name, so a TRF record, which has no second lookup,
    // changes only when that name spells the map's Family ID.
    const MapIdChange* changed = table.find(id, familyId);
    if (changed == nullptr && layout.idAloneToo) {
      bool repeated = false;
      changed = table.findById(id, repeated);
      if (changed != nullptr && repeated) {
        warnRepeated(messages, id);
        // With several maps sharing the old ID there is no telling which new ID is meant, so the
        // record keeps its old one.
        continue;
      }
    }
    if (changed == nullptr) continue;
    writeU32(idField, changed->newId);
    change.changed = true;
    if (verbose) messages.message("  %s %08X -> %08X\n", layout.label, id, changed->newId);
  }
  return true;
}

bool updateSubfileReferences(ImgFile& file, const MapIdTable& table, ReferenceUpdate& update) {
  for (const Subfile& subfile : file.subfiles) {
    if (namesMapIds(subfile)) {
      const ByteSource* source = update.edit.openForReading();
      SectionChange change;
      if (source == nullptr ||
          !mapIdSectionChange({file, *source, subfile}, table, update.messages, update.verbose, change))
        return false;
      // The whole section goes into the edit even if a single record changed; a section with no
      // match adds nothing to it.
      if (change.changed &&
          !update.edit.subfileBytes(subfile, change.offset, change.bytes.data(), static_cast<uint32_t>(change.bytes.size())))
        return false;
    } else if (subfile.kind == kindMmr && subfile.aux() && subfile.aux()->storedValue != 0 &&
               table.find(subfile.aux()->storedValue, subfile.aux()->familyId) != nullptr) {
      // Only a warning: the loop carries on, and the result stays true.
      update.messages.warning("\n== Warning: changing MID in MMR subfile is unsupported, file %s.\n== no changes made.\n\n",
                              file.path.c_str());
    }
  }
  return true;
}

bool updateMpsReferences(ImgFile& file, const MapIdTable& table, ReferenceUpdate& update) {
  Subfile* subfile = mpsSubfile(file);
  if (subfile == nullptr || file.mpsRecords.empty()) return true;
  if (update.verbose) update.messages.message("  data MPS %s\n", file.mpsMap()->nameText().c_str());
  // Shared ownership keeps the bytes alive for the afterWrite step, which runs after this function
  // has returned.
  auto data = std::make_shared<std::vector<uint8_t>>(file.mpsData.begin(), file.mpsData.begin() + file.mpsLength);
  bool changed = false;
  for (const MpsRecordRef& record : file.mpsRecords) {
    uint8_t* bytes = data->data() + record.offset;
    if (record.letter == 'L' && record.length > 21) {
      // The ID is counted from the record's end, while the Family ID sits at a fixed place near
      // its start. In a 40-byte record the ID is bytes 32 to 35.
      const uint32_t id = readU32(bytes + record.length - 8);
      const MapIdChange* change = table.find(id, readU16(bytes + mps::familyId));
      if (change == nullptr) continue;
      renumberMapRecord(std::span<uint8_t>(bytes, record.length), change->newId);
      changed = true;
      if (update.verbose) update.messages.message("  MPS L %08X -> %08X\n", id, change->newId);
    } else if (record.letter == 'M' && record.length > 6) {
      const uint32_t id = readU32(bytes + mps::mapId);
      // The lookup uses Family ID 0, so an 'M' record follows only a change that was entered in
      // the table with Family ID 0.
      const MapIdChange* change = table.find(id, 0);
      if (change == nullptr) continue;
      writeU32(bytes + mps::mapId, change->newId);
      changed = true;
      if (update.verbose) update.messages.message("  MPS M %08X -> %08X\n", id, change->newId);
    }
  }
  if (!changed) return true;
  if (!update.edit.subfileBytes(*subfile, 0, data->data(), file.mpsLength)) return false;
  // Until the write is done, file.mpsData still matches the file on disk. The data keeps its
  // length, so the offsets in mpsRecords stay valid. file is captured by reference and must
  // outlive the list of steps.
  update.afterWrite.push_back([&file, data] { std::copy(data->begin(), data->end(), file.mpsData.begin()); });
  return true;
}

}  // namespace vuk

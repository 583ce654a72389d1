#include "modify/map_id_change.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "img/directory_entry.h"
#include "img/map_numbers.h"
#include "img/product_key.h"
#include "img/product_section.h"
#include "img/tre_layout.h"
#include "io/bytes.h"
#include "modify/in_place_edit.h"
#include "modify/map_id_references.h"
#include "modify/map_id_table.h"
#include "modify/selection.h"
#include "modify/tre_map_id.h"

namespace vuk {

namespace {

// The new ID of a map, in unsigned 32-bit arithmetic; the set form hands
// out the counter and advances it, also for an ID that is then refused.
uint32_t newIdFor(uint32_t oldId, const ModifySettings& settings, ModifyRun& run) {
  switch (settings.mapIdMode) {
    case MapIdMode::add: return oldId + settings.mapIdValue;
    case MapIdMode::subtract: return oldId - settings.mapIdValue;
    case MapIdMode::set: return run.nextMapId++;
    case MapIdMode::none: break;
  }
  return oldId;
}

// The slots of every used directory entry, by the 11 characters of its name
// and type: a subfile's own entries, and the dead ones that carry its name
// too (an earlier copy that a later duplicate replaced, with its
// continuation entries).
std::map<std::string, std::vector<uint32_t>> slotsByName(const ImgFile& file) {
  std::map<std::string, std::vector<uint32_t>> slots;
  for (uint32_t slot = 0; slot < file.directory.slotCount(); ++slot) {
    const uint8_t* entry = file.entry(slot);
    if (entry[dirent::usedFlag] != 0) slots[std::string(reinterpret_cast<const char*>(entry) + dirent::name, 11)].push_back(slot);
  }
  return slots;
}

class ContainerChange {
 public:
  ContainerChange(ImgFile& file, const ModifySettings& settings, ModifyRun& run, const RunContext& context)
      : file_(file), settings_(settings), run_(run), messages_(context.messages), edit_(file, context.messages),
        slotsByName_(slotsByName(file)) {}

  bool run() {
    if (!edit_.open()) return false;
    for (const auto& [index, map] : file_.mapsInOrder())
      if (!changeMap(file_.maps[index])) return false;
    if (table_.empty()) return true;

    table_.sort();
    for (uint32_t id : table_.repeatedIds()) messages_.warning("\n== Warning: repeated map ID number.\n== Map ID %u (%X)\n", id, id);
    ReferenceUpdate update{edit_, messages_, settings_.verbose, afterWrite_};
    if (!updateSubfileReferences(file_, table_, update) || !updateMpsReferences(file_, table_, update)) return false;
    if (!edit_.write(ChecksumRule::keep)) return false;
    for (auto& change : afterWrite_) change();
    return true;
  }

 private:
  bool changeMap(ImgMap& map) {
    Subfile* treSubfile = file_.subfileWith(map, HeaderPart::tre);
    if (map.mapNumber == 0 || treSubfile == nullptr) return true;
    const MapIds ids = idsOfMap(file_, map);
    if (settings_.filter.familyId && *settings_.filter.familyId != ids.familyId) return true;

    const uint32_t oldId = map.mapNumber;
    const uint32_t newId = newIdFor(oldId, settings_, run_);
    if (newId == 0 || newId > highestMapNumber) {
      messages_.warning("\n== Warning: wrong new map ID number.\n== Current map ID %u (%X), new map ID %u, (%X),\n"
                        "== no changes made.\n\n",
                        oldId, oldId, newId, newId);
      return true;
    }
    table_.add({oldId, ids.familyId, ids.productId, newId});

    const std::array<char, 8> name = mapNameForId(map.name, newId);
    if (settings_.verbose)
      messages_.message("  FAT %8s -> %8s\n", map.nameText().c_str(), printable(std::string(name.data(), 8)).c_str());
    renameSubfiles(map, name);
    afterWrite_.push_back([&map, newId] { map.mapNumber = newId; });
    return changeTre(*treSubfile, oldId, newId);
  }

  // The names of the map and of the directory entries of its subfiles, the
  // dead ones among them: left with the old name, a dead entry would come to
  // life as a subfile of a map of that name.
  void renameSubfiles(ImgMap& map, const std::array<char, 8>& name) {
    std::vector<Subfile*> subfiles;
    for (Subfile& subfile : file_.subfilesOf(map)) {
      subfiles.push_back(&subfile);
      const auto named = slotsByName_.find(std::string(subfile.name.data(), 8) + std::string(subfile.type.data(), 3));
      if (named == slotsByName_.end()) continue;
      for (uint32_t slot : named->second) {
        const uint32_t at = file_.directory.fatSlots[slot].dirOffset + dirent::name;
        edit_.fileBytes(at, name.data(), name.size());
        afterWrite_.push_back([this, at, name] { std::memcpy(file_.headerArea.data() + at, name.data(), name.size()); });
      }
    }
    afterWrite_.push_back([&map, subfiles, name] {
      map.name = name;
      for (Subfile* subfile : subfiles) subfile->name = name;
    });
  }

  // The map ID fields of the TRE header, and its product records scrambled
  // with the new key.
  bool changeTre(Subfile& subfile, uint32_t oldId, uint32_t newId) {
    TreInfo& tre = *subfile.tre();
    auto change = std::make_shared<TreIdChange>(treMapIdChange(tre, newId));
    if (!change->carriesId) return true;
    if (settings_.verbose) messages_.message("  TRE %08X -> %08X\n", oldId, newId);
    if (change->writes.empty()) return true;
    for (const TreIdWrite& write : change->writes)
      if (!edit_.subfileBytes(subfile, write.offset, write.bytes.data(), static_cast<uint32_t>(write.bytes.size())))
        return false;
    afterWrite_.push_back([&tre, change, newId] {
      tre.header = change->header;
      tre.mapId = newId;
      if (change->rescrambled) tre.product.key = change->newKey;
    });
    return true;
  }

  ImgFile& file_;
  const ModifySettings& settings_;
  ModifyRun& run_;
  Messages& messages_;
  InPlaceEdit edit_;
  MapIdTable table_;
  std::vector<std::function<void()>> afterWrite_;
  const std::map<std::string, std::vector<uint32_t>> slotsByName_;
};

// A stand-alone JCV file: every record's first 32-bit value moves by the
// given amount.
bool shiftJcvIds(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  Messages& messages = context.messages;
  constexpr uint32_t headLength = 108;
  const int64_t shift = settings.mapIdMode == MapIdMode::add ? int64_t{settings.mapIdValue}
                                                             : -int64_t{settings.mapIdValue};
  InPlaceEdit edit(file, messages);
  if (!edit.open()) return false;
  const ByteSource* source = edit.openForReading();
  if (source == nullptr) return false;
  uint8_t head[headLength];
  if (reportFailure(messages, source->readAt(head, 0, headLength))) return false;
  const int32_t offset = static_cast<int32_t>(readU32(head + 0x21));
  const uint32_t recordSize = readU16(head + 0x25);
  const int32_t size = static_cast<int32_t>(readU32(head + 0x27));
  if (size <= 0 || offset <= 0 || recordSize <= 3) {
    messages.message("Error changing MID in JCV, file %s.\n", file.path.c_str());
    return false;
  }
  std::vector<uint8_t> section;
  try {
    section.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
  if (reportFailure(messages, source->readAt(section.data(), static_cast<uint64_t>(offset), section.size())))
    return false;
  for (size_t at = 0; at + 4 <= section.size(); at += recordSize) {
    const uint32_t oldValue = readU32(section.data() + at);
    const uint32_t newValue = static_cast<uint32_t>(oldValue + shift);
    writeU32(section.data() + at, newValue);
    if (settings.verbose) messages.message("  JCV %08X -> %08X\n", oldValue, newValue);
  }
  edit.fileBytes(static_cast<uint64_t>(offset), section.data(), section.size());
  return edit.write(ChecksumRule::none);
}

}  // namespace

bool changeMapIds(ImgFile& file, const ModifySettings& settings, ModifyRun& run, const RunContext& context) {
  if (file.isStandalone()) return true;
  return ContainerChange(file, settings, run, context).run();
}

bool changeStandaloneMapIds(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  Messages& messages = context.messages;
  const char* path = file.path.c_str();
  switch (file.soloKind) {
    case kindTrf:
      messages.warning("\n== Warning: Changing MID in separate TRF subfile is unsupported, file %s.\n== no changes made.\n\n", path);
      return true;
    case kindMmr:
      messages.warning("\n== Warning: changing MID in MMR subfile is unsupported, file %s.\n== no changes made.\n\n", path);
      return true;
    case kindMd2:
      messages.warning("\n== Warning: changing MID in MD2 subfile is unsupported, file %s.\n== no changes made.\n\n", path);
      return true;
    case kindMdr:
      messages.warning("\n== Warning: changing MID in MDR subfile is unsupported, file %s.\n== no changes made.\n\n", path);
      return true;
    case kindJcv:
      if (settings.mapIdMode != MapIdMode::set) return shiftJcvIds(file, settings, context);
      messages.warning("\n== Warning: Changing MID in JCV file is unsupported, file %s.\n== no changes made.\n\n", path);
      return true;
    default:
      return true;
  }
}

}  // namespace vuk

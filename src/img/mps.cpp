// The MPS subfile of a container: its bytes kept in memory with room to grow,
// its records, and the link between each map and its 'L' record.
//
// A record is a letter, a 16-bit payload length n and n bytes of payload. In
// an 'L' record the Product ID lies at 3, the Family ID at 5, the map number
// at 7, then three texts, the map number again at n - 5 and a 32-bit value at
// n - 1. An 'F' record holds Product ID and Family ID at the same places.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "img/block_io.h"
#include "img/directory_entry.h"
#include "img/map_numbers.h"
#include "img/mps_layout.h"
#include "img/reader.h"
#include "io/messages.h"

namespace vuk {

namespace {

constexpr uint32_t mpsRoom = 1024;        // zeroed room behind the data the MPS may grow into
constexpr uint32_t mpsAllocExtra = 1280;  // room plus spare bytes behind it
// The copy of the map number at n - 5 counts only when it lies behind the
// Product and Family IDs, at 7 or later: an 'L' record with a shorter payload
// carries no map number.
constexpr uint32_t shortestNumberedPayload = 12;

// File position of the byte behind the last data byte of a subfile of the
// given size, which lies inside its last block; false when the block lists do
// not reach that block.
bool lastBlockPosition(const ImgFile& file, uint32_t firstSlot, uint32_t size, uint64_t& position) {
  if (size == 0 || file.blockSize == 0) return false;
  uint64_t block = (static_cast<uint64_t>(size) - 1) / file.blockSize;
  uint64_t slot = firstSlot + block / blocksPerEntry;
  if (slot >= file.directory.slotCount()) return false;
  uint64_t entryOffset = file.directory.fatSlots[static_cast<size_t>(slot)].dirOffset;
  if (entryOffset + directoryEntrySize > file.headerArea.size()) return false;
  uint16_t number = dirent::blockAt(file.headerArea.data() + entryOffset, static_cast<uint32_t>(block % blocksPerEntry));
  if (number == blockListEnd) return false;
  position = static_cast<uint64_t>(number) * file.blockSize + size % file.blockSize;
  return true;
}

uint32_t payloadLength(const MpsRecordRef& record) { return record.length - mpsRecordHeaderLength; }

const uint8_t* recordBytes(const ImgFile& file, const MpsRecordRef& record) {
  return file.mpsData.data() + record.offset;
}

// Map number of an 'L' record: the copy at n - 5; false when the record is
// too short to carry one.
bool mapNumberOfRecord(const ImgFile& file, const MpsRecordRef& record, uint32_t& number) {
  uint32_t n = payloadLength(record);
  if (n < shortestNumberedPayload) return false;
  number = readU32(recordBytes(file, record) + n - 5);
  return true;
}

bool hasFamilyId(const MpsRecordRef& record) { return record.length > mps::familyId + 1; }

uint32_t familyIdOfRecord(const ImgFile& file, const MpsRecordRef& record) {
  return readU16(recordBytes(file, record) + mps::familyId);
}

void link(ImgFile& file, ImgMap& map, uint32_t recordIndex) {
  MpsRecordRef& record = file.mpsRecords[recordIndex];
  map.mpsRecord = static_cast<int32_t>(recordIndex);
  record.linked = true;
  record.codePage = file.codePage(map);
}

// The maps of each key (a map number, a name) in mapOrder, for finding the
// first one of a key that has no MPS record yet. While records are linked
// maps only ever gain a record, so the maps of a key passed over once never
// need looking at again.
class UnlinkedMaps {
 public:
  template <typename KeyOf>
  UnlinkedMaps(ImgFile& file, KeyOf keyOf) : file_(file) {
    for (uint32_t place = 0; place < file.mapOrder.size(); ++place) {
      const uint32_t index = file.mapOrder[place];
      if (index < file.maps.size()) byKey_[keyOf(file.maps[index])].places.push_back(place);
    }
  }

  // Place in mapOrder of the first map of the key without an MPS record;
  // nothingFound when there is none.
  uint32_t first(uint64_t key) {
    auto found = byKey_.find(key);
    if (found == byKey_.end()) return nothingFound;
    Queue& queue = found->second;
    while (queue.next < queue.places.size() && mapAt(queue.places[queue.next]).mpsRecord >= 0) ++queue.next;
    return queue.next < queue.places.size() ? queue.places[queue.next] : nothingFound;
  }
  ImgMap& mapAt(uint32_t place) { return file_.maps[file_.mapOrder[place]]; }

  static constexpr uint32_t nothingFound = UINT32_MAX;

 private:
  struct Queue {
    std::vector<uint32_t> places;
    size_t next = 0;
  };
  ImgFile& file_;
  std::unordered_map<uint64_t, Queue> byKey_;
};

uint64_t nameKey(const std::array<char, 8>& name) {
  uint64_t key = 0;
  std::memcpy(&key, name.data(), sizeof key);
  return key;
}

// The first unlinked map of that number in mapOrder takes each 'L' record.
void linkByNumber(ImgFile& file) {
  UnlinkedMaps maps(file, [](const ImgMap& map) { return uint64_t{map.mapNumber}; });
  for (uint32_t i = 0; i < file.mpsRecords.size(); ++i) {
    const MpsRecordRef& record = file.mpsRecords[i];
    uint32_t number = 0;
    if (record.letter != 'L' || !mapNumberOfRecord(file, record, number) || number == 0) continue;
    if (uint32_t place = maps.first(number); place != UnlinkedMaps::nothingFound) link(file, maps.mapAt(place), i);
  }
}

// Maps named I0012345 or 00074565 after the number of their record; the
// first such map without a record in mapOrder takes it.
void linkByName(ImgFile& file) {
  UnlinkedMaps maps(file, [](const ImgMap& map) { return nameKey(map.name); });
  auto firstNamed = [&](const char* text) {
    std::array<char, 8> name;
    if (std::strlen(text) != name.size()) return UnlinkedMaps::nothingFound;
    std::memcpy(name.data(), text, name.size());
    return maps.first(nameKey(name));
  };
  for (uint32_t i = 0; i < file.mpsRecords.size(); ++i) {
    const MpsRecordRef& record = file.mpsRecords[i];
    uint32_t number = 0;
    if (record.letter != 'L' || record.linked || !mapNumberOfRecord(file, record, number)) continue;
    char hexName[16];
    char decimalName[16] = "";
    std::snprintf(hexName, sizeof hexName, "I%07X", number);
    if (number <= highestMapNumber) std::snprintf(decimalName, sizeof decimalName, "%08u", number);
    const uint32_t place = std::min(firstNamed(hexName), firstNamed(decimalName));
    if (place == UnlinkedMaps::nothingFound) continue;
    ImgMap& map = maps.mapAt(place);
    link(file, map, i);
    if (map.mapNumber == 0) map.mapNumber = number;
  }
}

// The n-th 'L' record belongs to the map of the n-th TRE subfile.
void linkByPosition(ImgFile& file) {
  size_t cursor = 0;
  for (const FirstPart& part : file.directory.firstParts) {
    const Subfile* subfile = file.subfileOf(part);
    if (subfile == nullptr || subfile->kind != kindTre) continue;
    while (cursor < file.mpsRecords.size() && file.mpsRecords[cursor].letter != 'L') ++cursor;
    if (cursor == file.mpsRecords.size()) return;
    const MpsRecordRef& record = file.mpsRecords[cursor];
    if (ImgMap* map = file.mapOf(*subfile); map != nullptr && map->mpsRecord < 0 && !record.linked) {
      link(file, *map, static_cast<uint32_t>(cursor));
      uint32_t number = 0;
      if (map->mapNumber == 0 && mapNumberOfRecord(file, record, number)) map->mapNumber = number;
    }
    ++cursor;
  }
}

// Family of a classic or NT map: from its 'L' record, else from the first
// product record of its TRE header; 0 when neither tells.
uint32_t familyOfMap(const ImgFile& file, const ImgMap& map) {
  if (const MpsRecordRef* record = file.mapRecord(map); record != nullptr && hasFamilyId(*record))
    return familyIdOfRecord(file, *record);
  const TreInfo* tre = file.tre(map);
  if (tre == nullptr) return 0;
  const auto ids = tre->product.firstIds();
  return ids ? ids->familyId : 0;
}

// Each product record takes the code page of the first map of its family.
void productCodePages(ImgFile& file) {
  for (MpsRecordRef& record : file.mpsRecords) {
    if (record.letter != 'F' || !hasFamilyId(record)) continue;
    uint32_t family = familyIdOfRecord(file, record);
    if (family == 0) continue;
    for (const auto& [index, map] : file.mapsInOrder()) {
      if (file.codePage(map) == 0 || !map.isClassicOrNt()) continue;
      if (familyOfMap(file, map) != family) continue;
      record.codePage = file.codePage(map);
      break;
    }
  }
}

}  // namespace

bool loadMpsData(ImgFile& file, const ByteSource& source, Messages& messages) {
  const ImgMap* mps = nullptr;
  uint32_t place = 0;
  for (uint32_t i = 0; i < file.mapOrder.size(); ++i) {
    uint32_t index = file.mapOrder[i];
    if (index >= file.maps.size() || file.maps[index].mapClass != classMps) continue;
    if (mps == nullptr) {
      mps = &file.maps[index];
      place = i;
    } else {
      messages.line("Multiple data MPS, ignored.");
    }
  }
  if (mps == nullptr || mps->totalSize == 0 || mps->firstSubfile >= file.subfiles.size()) return true;
  const Subfile& subfile = file.subfiles[mps->firstSubfile];

  file.mpsIsBlueChart = std::memcmp(mps->name.data(), "BLUCHART", 8) == 0;
  file.mpsData.assign(static_cast<size_t>(mps->totalSize) + mpsAllocExtra, 0);
  file.mpsMapIndex = place;
  file.mpsLength = mps->totalSize;
  if (reportFailure(messages, readFromSubfile(file, source, subfile.firstSlot, 0, file.mpsData.data(), file.mpsLength)))
    return false;
  // The room behind the data is zero (assign above) except for its first
  // bytes: the slack, what follows the data inside its last block in the file.
  // A last block that the lists do not name leaves no slack (the read above
  // has passed through that block, so this does not happen).
  file.mpsReserve = mpsRoom;

  if (file.blockSize == 0) return true;
  const uint32_t rest = file.mpsLength % file.blockSize;
  const uint32_t slack = std::min((file.blockSize - rest) % file.blockSize, mpsRoom);
  uint64_t position = 0;
  if (slack == 0 || !lastBlockPosition(file, subfile.firstSlot, file.mpsLength, position)) return true;
  // A file that ends right behind the MPS data has a shorter slack, or none.
  file.mpsSlackLength = static_cast<uint32_t>(std::min<uint64_t>(slack, file.fileSize - std::min(position, file.fileSize)));
  return file.mpsSlackLength == 0 ||
         !reportFailure(messages, source.readAt(file.mpsData.data() + file.mpsLength, position, file.mpsSlackLength,
                                                file.scrambleByte()));
}

bool readMpsRecords(ImgFile& file, const LoadSettings& settings, Messages& messages) {
  if (file.mpsLength <= 2 || file.mpsData.size() < file.mpsLength) return true;

  const uint8_t* data = file.mpsData.data();
  uint32_t count = 0;
  uint64_t end = 0;  // behind the last record counted
  while (end + mpsRecordHeaderLength <= file.mpsLength) {
    uint64_t next = end + mpsRecordHeaderLength + readU16(data + end + 1);
    if (next > file.mpsLength) break;
    end = next;
    ++count;
  }
  if (count == 0) {
    if (settings.verbose) messages.message("No MPS records, file %s.\n", file.path.c_str());
    return true;
  }
  if (end != file.mpsLength && settings.verbose) messages.message("Wrong MPS records size, file %s.\n", file.path.c_str());

  file.mpsRecords.reserve(count);
  for (uint32_t offset = 0, i = 0; i < count; ++i) {
    MpsRecordRef record;
    record.letter = data[offset];
    record.offset = offset;
    record.length = mpsRecordHeaderLength + readU16(data + offset + 1);
    file.mpsRecords.push_back(record);
    offset += record.length;
  }

  linkByNumber(file);
  linkByName(file);
  linkByPosition(file);
  productCodePages(file);
  return true;
}

}  // namespace vuk

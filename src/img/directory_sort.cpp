// Runs, orphan runs and the sort of the directory slots. Real directories are
// not always tidy: a subfile may be written twice, its continuation entries
// may stand apart from its first entry or between other subfiles' entries,
// and unused entries may sit in between. After the sort every subfile's
// entries follow its first entry in part order.
#include "img/directory_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "img/directory_entry.h"

namespace vuk {

namespace {

bool isUsed(const uint8_t* entry) { return entry[dirent::usedFlag] != 0; }

const uint8_t* entryAt(const ImgFile& file, uint32_t dirOffset) { return file.headerArea.data() + dirOffset; }

bool sameNameType(const uint8_t* a, const uint8_t* b) { return std::memcmp(a + dirent::name, b + dirent::name, 11) == 0; }

// One slot with the keys it is sorted by, computed once.
struct SortItem {
  uint8_t superseded = 0;           // live before superseded
  std::array<uint8_t, 8> name{};    // own name, or the chain head's
  int32_t chain = -1;               // ascending, -1 first
  uint8_t notLiveUsed = 0;          // used entries of a chain before the others
  uint32_t part = 0;                // part number, unwrapped
  FatSlot slot;                     // its directory offset is the last key
};

bool comesBefore(const SortItem& a, const SortItem& b) {
  if (a.superseded != b.superseded) return a.superseded < b.superseded;
  if (a.name != b.name) return a.name < b.name;
  if (a.chain != b.chain) return a.chain < b.chain;
  if (a.notLiveUsed != b.notLiveUsed) return a.notLiveUsed < b.notLiveUsed;
  if (a.part != b.part) return a.part < b.part;
  return a.slot.dirOffset < b.slot.dirOffset;
}

// Part numbers are one byte, so a subfile of more than 256 entries wraps
// them. Within a chain each part byte is read, in directory order, as the
// value of that byte nearest to the part that follows the chain's previous
// entry: 0 behind 255 is 256. Chains of fewer than 129 entries read every
// byte as it is.
std::vector<uint32_t> unwrappedParts(const ImgFile& file) {
  const size_t count = file.directory.fatSlots.size();
  std::vector<uint32_t> parts(count);
  std::vector<uint32_t> nextPart(count + 1, 0);  // chains are numbered from 0 to at most count
  for (size_t i = 0; i < count; ++i) {
    const FatSlot& slot = file.directory.fatSlots[i];
    const uint8_t* entry = entryAt(file, slot.dirOffset);
    uint32_t part = entry[dirent::part];
    if (isUsed(entry) && slot.chain >= 0 && static_cast<size_t>(slot.chain) < nextPart.size()) {
      uint32_t& expected = nextPart[static_cast<size_t>(slot.chain)];
      if (slot.firstPartIndex >= 0) {
        // A live first entry is part 0 wherever it stands.
        expected = std::max(expected, 1u);
      } else {
        if (expected > part) part += (expected - part + 127) / 256 * 256;
        expected = part + 1;
      }
    }
    parts[i] = part;
  }
  return parts;
}

SortItem sortItemOf(const ImgFile& file, const FatSlot& slot, uint32_t part) {
  SortItem item;
  const uint8_t* entry = entryAt(file, slot.dirOffset);
  const bool liveUsed = isUsed(entry) && slot.chain >= 0;
  const uint8_t* named = entry[dirent::usedFlag] == 1 && slot.chain >= 0 ? entry : entryAt(file, slot.chainHeadOffset);
  item.superseded = slot.firstPartIndex == supersededEntry ? 1 : 0;
  std::memcpy(item.name.data(), named + dirent::name, item.name.size());
  item.chain = slot.chain;
  item.notLiveUsed = liveUsed ? 0 : 1;
  item.part = part;
  item.slot = slot;
  return item;
}

// Of two neighbouring copies of the same part of one chain (no live first
// entry among them), the first, which stood earlier in the directory, is
// superseded. Returns whether any slot was marked.
bool supersedeEarlierCopies(const ImgFile& file, std::vector<SortItem>& items) {
  bool marked = false;
  for (size_t i = 1; i < items.size(); ++i) {
    SortItem& a = items[i - 1];
    const SortItem& b = items[i];
    if (a.slot.chain < 0 || a.slot.chain != b.slot.chain) continue;
    if (a.slot.firstPartIndex >= 0 || b.slot.firstPartIndex >= 0) continue;
    if (entryAt(file, a.slot.dirOffset)[dirent::usedFlag] != 1 || entryAt(file, b.slot.dirOffset)[dirent::usedFlag] != 1)
      continue;
    if (a.part != b.part || a.slot.firstPartIndex == supersededEntry) continue;
    a.slot.firstPartIndex = supersededEntry;
    a.superseded = 1;
    marked = true;
  }
  return marked;
}

}  // namespace

NameTypeKey nameTypeKey(const uint8_t* entry) {
  NameTypeKey key;
  std::memcpy(key.data(), entry + dirent::name, key.size());
  return key;
}

void numberRuns(ImgFile& file) {
  const uint8_t* head = nullptr;  // first entry of the current run; none while the name is empty
  int32_t counter = 0;
  for (FatSlot& slot : file.directory.fatSlots) {
    const uint8_t* entry = entryAt(file, slot.dirOffset);
    if (slot.firstPartIndex == supersededEntry) {
      if (head != nullptr) {
        ++counter;
        head = nullptr;
      }
      slot.chain = counter;
    } else if (!isUsed(entry)) {
      slot.chain = counter;
      if (head != nullptr) slot.chainHeadOffset = static_cast<uint32_t>(head - file.headerArea.data());
    } else if (head != nullptr && sameNameType(entry, head)) {
      slot.chain = counter;
    } else {
      head = entry;
      ++counter;
      slot.chain = counter;
    }
  }
}

void reattachOrphanRuns(ImgFile& file, const FirstEntryIndex& index) {
  std::vector<FatSlot>& slots = file.directory.fatSlots;
  size_t runStart = 0;
  const uint8_t* runFirst = nullptr;  // first used entry of the run
  int32_t runChain = 0;
  bool runHasFirstEntry = false;

  auto closeRun = [&](size_t runEnd) {
    if (runFirst == nullptr || runHasFirstEntry) return;
    auto found = index.find(nameTypeKey(runFirst));
    if (found == index.end()) {
      for (size_t i = runStart; i < runEnd; ++i) slots[i].chain = -1;
      return;
    }
    const FatSlot& first = slots[found->second];
    for (size_t i = runStart; i < runEnd; ++i) {
      slots[i].chain = first.chain;
      if (!isUsed(entryAt(file, slots[i].dirOffset))) slots[i].chainHeadOffset = first.dirOffset;
    }
  };

  for (size_t i = 0; i < slots.size(); ++i) {
    const uint8_t* entry = entryAt(file, slots[i].dirOffset);
    if (!isUsed(entry)) continue;
    if (runFirst != nullptr && slots[i].chain != runChain) {
      closeRun(i);
      runStart = i;
      runFirst = nullptr;
      runHasFirstEntry = false;
    }
    if (runFirst == nullptr) {
      runFirst = entry;
      runChain = slots[i].chain;
    }
    if (dirent::isFirstEntry(entry)) runHasFirstEntry = true;
  }
  closeRun(slots.size());
}

void sortSlots(ImgFile& file) {
  std::vector<uint32_t> parts = unwrappedParts(file);
  std::vector<SortItem> items;
  items.reserve(file.directory.fatSlots.size());
  for (size_t i = 0; i < file.directory.fatSlots.size(); ++i) items.push_back(sortItemOf(file, file.directory.fatSlots[i], parts[i]));

  std::sort(items.begin(), items.end(), comesBefore);
  if (supersedeEarlierCopies(file, items)) std::sort(items.begin(), items.end(), comesBefore);

  for (size_t i = 0; i < items.size(); ++i) file.directory.fatSlots[i] = items[i].slot;
}

}  // namespace vuk

// The directory: the entries from fatStart to fatEnd become the list of live
// subfiles. A subfile written twice is taken from its later copy; scattered
// continuation entries are brought behind their first entry; short or broken
// block lists are marked and the size cut to what they deliver. Only part
// numbers that contradict their place, and a blank-named subfile pointing into
// the header area, fail the file.
#include <algorithm>
#include <cstring>
#include <new>

#include "img/directory_entry.h"
#include "img/directory_sort.h"
#include "img/reader.h"
#include "io/messages.h"

namespace vuk {

namespace {

const uint8_t* entryAt(const ImgFile& file, uint32_t slot) {
  return file.headerArea.data() + file.directory.fatSlots[slot].dirOffset;
}

bool isBlankNameType(const Subfile& subfile) {
  return std::all_of(subfile.name.begin(), subfile.name.end(), [](char c) { return c == ' '; }) &&
         std::all_of(subfile.type.begin(), subfile.type.end(), [](char c) { return c == ' '; });
}

// Walks the first entries in directory order; of two with the same name and
// type the later one is live and the earlier one superseded. Fills
// firstParts in directory order of the live first entries and returns the
// index of them by name and type.
FirstEntryIndex resolveDuplicates(ImgFile& file, uint32_t firstEntryCount) {
  FirstEntryIndex index;
  std::vector<uint32_t> firstSlots;  // every first entry, in directory order
  firstSlots.reserve(firstEntryCount);
  for (uint32_t i = 0; i < file.directory.slotCount(); ++i) {
    const uint8_t* entry = entryAt(file, i);
    if (!dirent::isFirstEntry(entry)) continue;
    auto [place, inserted] = index.try_emplace(nameTypeKey(entry), i);
    if (!inserted) {
      file.directory.fatSlots[place->second].firstPartIndex = supersededEntry;
      place->second = i;
    }
    firstSlots.push_back(i);
  }
  file.directory.firstParts.reserve(index.size());
  for (uint32_t slot : firstSlots) {
    FatSlot& fat = file.directory.fatSlots[slot];
    if (fat.firstPartIndex == supersededEntry) continue;
    fat.firstPartIndex = static_cast<int32_t>(file.directory.firstParts.size());
    FirstPart part;
    part.dirOffset = fat.dirOffset;
    file.directory.firstParts.push_back(part);
  }
  return index;
}

void describeSubfile(const ImgFile& file, uint32_t slot, Subfile& subfile) {
  const uint8_t* entry = entryAt(file, slot);
  std::memcpy(subfile.name.data(), entry + dirent::name, subfile.name.size());
  std::memcpy(subfile.type.data(), entry + dirent::type, subfile.type.size());
  subfile.kind = kindFromType(subfile.type.data());
  subfile.declaredSize = subfile.size = dirent::sizeOf(entry);
  subfile.firstSlot = slot;
  subfile.dirOffset = file.directory.fatSlots[slot].dirOffset;
}

// Checks the entries and block lists of a subfile, sets its defect bits and
// cuts its size to the blocks listed.
bool checkSubfile(ImgFile& file, Subfile& subfile, Messages& messages) {
  const uint8_t* first = entryAt(file, subfile.firstSlot);
  uint8_t defects = 0;
  const uint64_t blocksNeeded = (uint64_t{subfile.size} + file.blockSize - 1) / file.blockSize;
  uint64_t entriesNeeded = (blocksNeeded + blocksPerEntry - 1) / blocksPerEntry;
  const uint64_t entriesBehind = file.directory.slotCount() - subfile.firstSlot;
  if (entriesNeeded > entriesBehind) {
    defects |= defectTooFewEntries;
    entriesNeeded = entriesBehind;
  }

  // The blocks that deliver the subfile from its start without a gap: the
  // count stops at the first block that is missing or unusable, even when a
  // later entry lists more.
  uint64_t blocksListed = 0;
  bool gap = false;
  for (uint64_t p = 0; p < entriesNeeded; ++p) {
    const uint8_t* entry = entryAt(file, static_cast<uint32_t>(subfile.firstSlot + p));
    if (entry[dirent::usedFlag] == 0 ||
        std::memcmp(entry + dirent::name, first + dirent::name, 11) != 0) {
      defects |= defectBrokenChain;
      break;
    }
    // Part numbers are one byte: a subfile of more than 256 entries wraps them.
    if (entry[dirent::part] != static_cast<uint8_t>(p)) {
      messages.message("Wrong FAT for subfile %s, file %s.\n", subfile.nameType().c_str(), file.path.c_str());
      return false;
    }
    for (uint32_t i = 0; i < blocksPerEntry; ++i) {
      const uint16_t block = dirent::blockAt(entry, i);
      if (block == blockListEnd) {
        gap = gap || blocksListed < blocksNeeded;
        break;
      }
      if (block >= file.directory.fileBlocks) {
        defects |= defectBlockPastEnd;
        gap = true;
        break;
      }
      if (block < file.directory.headerBlocks) defects |= defectBlockInHeader;
      if (!gap) ++blocksListed;
    }
  }
  const uint64_t bytesListed = blocksListed * file.blockSize;
  if (bytesListed < subfile.size) {
    subfile.size = static_cast<uint32_t>(bytesListed);
    defects |= defectShortBlockList;
  }

  subfile.fatDefects = defects;
  if (defects == 0) return true;
  if ((defects & defectBlockInHeader) && isBlankNameType(subfile)) {
    messages.message("Wrong FAT for subfile %s, file %s.\n", subfile.nameType().c_str(), file.path.c_str());
    return false;
  }
  messages.warning("Wrong FAT for subfile %s, file %s.\n", subfile.nameType().c_str(), file.path.c_str());
  file.fatDefects |= defects;
  return true;
}

}  // namespace

bool readSubfileHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages) {
  switch (kindRow(subfile.kind).header) {
    case HeaderReader::mapParts:
      return readTreHeader(file, source, subfile, messages) && readLblHeader(file, source, subfile, messages) &&
             readDemHeader(file, source, subfile, messages);
    case HeaderReader::auxiliary:
      return readAuxHeader(file, source, subfile, messages);
    case HeaderReader::none:
      break;
  }
  return true;
}

bool readDirectory(ImgFile& file, const ByteSource& source, Messages& messages) {
  file.directory.firstParts.clear();
  file.subfiles.clear();

  uint32_t firstEntryCount = 0;
  for (uint32_t i = 0; i < file.directory.slotCount(); ++i)
    if (dirent::isFirstEntry(entryAt(file, i))) ++firstEntryCount;
  if (firstEntryCount == 0) return true;

  {
    FirstEntryIndex index = resolveDuplicates(file, firstEntryCount);
    file.subfiles.resize(file.directory.firstParts.size());
    numberRuns(file);
    reattachOrphanRuns(file, index);
  }
  // A directory of one or two entries is used as it stands.
  if (file.directory.slotCount() > 2) sortSlots(file);

  uint32_t made = 0;
  for (uint32_t slot = 0; slot < file.directory.slotCount() && made < file.subfiles.size(); ++slot) {
    FatSlot& fat = file.directory.fatSlots[slot];
    if (!dirent::isFirstEntry(entryAt(file, slot)) || fat.firstPartIndex < 0) continue;
    Subfile& subfile = file.subfiles[made];
    FirstPart& part = file.directory.firstParts[static_cast<size_t>(fat.firstPartIndex)];
    part.sortedSlot = slot;
    part.subfile = static_cast<int32_t>(made);
    ++made;
    describeSubfile(file, slot, subfile);
    if (!checkSubfile(file, subfile, messages)) return false;
    if (!readSubfileHeader(file, source, subfile, messages)) return false;
  }
  return true;
}

}  // namespace vuk

#include "writer/image_layout.h"

#include <algorithm>

#include "io/file_error.h"
#include "io/format.h"
#include "writer/mps_records.h"
#include "writer/subfile_copy.h"

namespace vuk {

namespace {

constexpr uint32_t mpsGuessPerNtMap = 180;  // an NT map without a record of its own
// The start size is doubled when its estimate passes this many blocks, a
// margin below maxImageBlocks for what the estimate does not see.
constexpr uint32_t startEstimateBlocks = 65520;
constexpr uint32_t largestStepBlock = 32767;

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

using UnitName = std::array<char, 11>;

const MapRenaming* renamingOf(const InputMaps* maps, int32_t mapIndex) {
  return maps != nullptr && mapIndex >= 0 ? maps->renaming(static_cast<uint32_t>(mapIndex)) : nullptr;
}

// The name a subfile of a map is written under.
UnitName unitName(const Subfile& subfile, const MapRenaming* renaming) {
  return directoryName(renaming != nullptr && renaming->name ? *renaming->name : subfile.name, subfile.type);
}

// True for a name no unit before had; a blank name is never written.
bool firstOfName(std::set<UnitName>& names, const UnitName& name) {
  return !isBlankName(name) && names.insert(name).second;
}

// Hands the units of a classic map to unit(size, name): each subfile whose
// kind is not excluded, except that the kinds a conversion merges go
// together into one unit of their sizes plus its overhead, named after the
// map's TRE subfile.
template <typename Unit>
void forEachClassicUnit(const ImageLayout& layout, const ImgFile& file, const ImgMap& map,
                        const MapRenaming* renaming, Unit unit) {
  uint64_t merged = 0;
  UnitName mergedName{};
  mergedName.fill(' ');
  for (const Subfile& subfile : file.subfilesOf(map)) {
    if ((layout.excludedKinds & maskBit(subfile.kind)) != 0) continue;
    if ((layout.merge.kinds & maskBit(subfile.kind)) != 0) {
      if (subfile.kind == kindTre && isBlankName(mergedName))
        mergedName = directoryName(renaming != nullptr && renaming->name ? *renaming->name : subfile.name, {'G', 'M', 'P'});
      merged += subfile.size;
    } else {
      unit(subfile.size, unitName(subfile, renaming));
    }
  }
  if (merged > 0) unit(merged + layout.merge.overhead, mergedName);
}

// Hands every unit of one input to unit(size, name): a stand-alone file; the
// subfiles of other maps except MPS subfiles (the new MPS replaces them); the
// units of classic maps.
template <typename Unit>
void forEachUnit(const ImageLayout& layout, const ImgFile& file, MapSelection selection, uint32_t position,
                 const InputMaps* maps, Unit unit) {
  if (file.isStandalone()) {
    if (standaloneTakesPart(selection)) unit(file.fileSize, standaloneDirectoryName(file, position));
    return;
  }
  for (const Subfile& subfile : file.subfiles) {
    const ImgMap* map = file.mapOf(subfile);
    if (map == nullptr || !mapTakesPart(selection, static_cast<size_t>(subfile.map))) continue;
    if (map->mapClass != classMpc && subfile.kind != kindMps) unit(subfile.size, unitName(subfile, renamingOf(maps, subfile.map)));
  }
  for (const auto& [index, map] : file.mapsInOrder()) {
    if (!mapTakesPart(selection, index)) continue;
    if (map.mapClass == classMpc)
      forEachClassicUnit(layout, file, map, renamingOf(maps, static_cast<int32_t>(index)), unit);
  }
}

void raiseLargestUnit(ImageLayout& layout, uint64_t size, const ImgFile& file) {
  if (size <= layout.largestUnit && layout.largestUnitFile != nullptr) return;
  layout.largestUnit = size;
  layout.largestUnitFile = &file;
}

void addUnit(ImageLayout& layout, uint64_t size, const ImgFile& file) {
  ++layout.unitCount;
  layout.totalBytes += size;
  layout.sectorCount += ceilDiv(size, sectorSize);
  raiseLargestUnit(layout, size, file);
  if (size > maxSubfileSize) layout.unitTooLarge = true;
}

// Directory entries a subfile of this size takes in blocks of b bytes.
uint64_t entriesFor(uint64_t size, uint64_t b) { return ceilDiv(ceilDiv(size, b), blocksPerEntry); }

// Blocks a file of block size b needs by the estimate of the image planner:
// the data with half a block of slack per unit, the MPS, and the header with
// half a directory entry per unit plus one entry per 240 data blocks.
uint64_t estimatedBlocks(const ImageLayout& layout, uint64_t b) {
  const uint64_t t = layout.totalBytes;
  const uint64_t n = layout.unitCount;
  const uint32_t halfSlack = static_cast<uint32_t>(b) * static_cast<uint32_t>(n) / 2;  // 32 bits, as planned
  uint64_t data = (t - 1 + b + halfSlack) / b;
  uint64_t mps = (b + layout.mpsEstimate - 1) / b;
  uint64_t entries = (120 * n + 239 + t / b) / 240;
  uint64_t header = (b + layout.headerBase - 1 + 512 * entries) / b;
  return data + mps + header;
}

uint64_t estimatedCost(const ImageLayout& layout, uint64_t b) { return estimatedBlocks(layout, b) * (b / 512); }

uint64_t smallestPowerOfTwoAtLeast(uint64_t k) {
  uint64_t p = 1;
  while (p < k) p <<= 1;
  return p;
}

// Blocks of the header and directory area with e unit entries.
uint64_t headerBlocksFor(uint64_t headerBase, uint64_t x, uint64_t e) {
  uint64_t blocks = (headerBase + x + 512 * e + 511) / x;
  if (blocks > blocksPerEntry)
    blocks = (512 * ceilDiv(blocks, blocksPerEntry) + headerBase + x + 512 * e + 511) / x;
  return blocks;
}

}  // namespace

void measureInput(ImageLayout& layout, const ImgFile& file, MapSelection selection, uint32_t position,
                  const InputMaps* maps) {
  auto measured = [&](uint64_t size, const UnitName& name) {
    if (firstOfName(layout.measuredNames, name)) addUnit(layout, size, file);
  };
  if (file.isStandalone()) {
    if (!standaloneTakesPart(selection)) return;
    ++layout.mpsEntryCount;
    layout.presentClasses |= maskBit(file.soloClass);
    measured(file.fileSize, standaloneDirectoryName(file, position));
    // A stand-alone TRE or GMP with a map number gets a map record whose
    // description is the 8-character name.
    if (file.soloClass == classOther && (file.soloKind == kindTre || file.soloKind == kindGmp) &&
        file.solo != nullptr && file.solo->tre() != nullptr && file.solo->tre()->mapId != 0)
      layout.mpsEstimate += static_cast<uint32_t>(generatedMapRecordSize(8, layout.mapsetNameLength));
    return;
  }
  layout.mpsEntryCount += static_cast<uint32_t>(file.maps.size());
  uint32_t generated = 0;  // map records the MPS writer will make

  for (const Subfile& subfile : file.subfiles) {
    const ImgMap* map = file.mapOf(subfile);
    if (map == nullptr || !mapTakesPart(selection, static_cast<size_t>(subfile.map))) continue;
    if (map->mapClass == classMpc) continue;
    if (subfile.kind == kindMps) {
      raiseLargestUnit(layout, subfile.size, file);
      layout.mpsEstimate += subfile.size;
    } else {
      measured(subfile.size, unitName(subfile, renamingOf(maps, subfile.map)));
    }
    if (map->mapClass == classNt && map->mpsRecord < 0) ++generated;
  }

  for (const auto& [index, map] : file.mapsInOrder()) {
    if (!mapTakesPart(selection, index)) continue;
    layout.presentClasses |= maskBit(map.mapClass);
    if (map.mapClass == classNt && map.mpsRecord < 0) layout.mpsEstimate += mpsGuessPerNtMap;
    if (map.mapClass != classMpc) continue;
    if (map.mpsRecord < 0) ++generated;
    forEachClassicUnit(layout, file, map, renamingOf(maps, static_cast<int32_t>(index)), measured);
  }

  if (generated > 0) {
    uint64_t record = generatedMapRecordSize(file.description().size(), layout.mapsetNameLength);
    layout.mpsEstimate += static_cast<uint32_t>(generated * record);
  }
}

uint32_t chooseBlockSize(const ImageLayout& layout, bool shortHeader) {
  uint64_t k = ceilDiv(layout.sectorCount, 65535);
  uint64_t start = 1024;
  if (k > 2) {
    start = 512 * smallestPowerOfTwoAtLeast(k);
    shortHeader = false;
  }
  if (estimatedBlocks(layout, start) > startEstimateBlocks) start *= 2;
  if (start > largestStepBlock || shortHeader) return static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX));

  uint64_t previous = start;
  for (int i = 1; i <= 5; ++i) {
    uint64_t candidate = start << i;
    // A tie moves on to the larger block.
    if (estimatedCost(layout, previous) < estimatedCost(layout, candidate)) return static_cast<uint32_t>(previous);
    if (candidate > largestStepBlock || i == 5) return static_cast<uint32_t>(candidate);
    previous = candidate;
  }
  return static_cast<uint32_t>(previous);
}

bool setCandidates(ImageLayout& layout, uint32_t chosen, uint32_t blockSizeKb, Messages& messages) {
  if (chosen > maxBlockSize) {
    messages.line("Total file length too big (blocks).");
    return false;
  }
  if (blockSizeKb != 0) {
    layout.blockA = layout.blockB = blockSizeKb * 1024;
  } else if (chosen == maxBlockSize) {
    layout.blockA = maxBlockSize / 2;
    layout.blockB = maxBlockSize;
  } else {
    layout.blockA = chosen;
    layout.blockB = chosen * 2;
  }
  // An MPS that is written has at least one block reserved.
  const uint64_t least = layout.withoutMps ? 0 : 1;
  layout.blocksA = static_cast<uint32_t>(std::max<uint64_t>(least, ceilDiv(layout.mpsEstimate, layout.blockA)));
  layout.fatEntriesA = static_cast<uint32_t>(ceilDiv(layout.blocksA, blocksPerEntry));
  layout.blocksB = static_cast<uint32_t>(std::max<uint64_t>(least, ceilDiv(layout.mpsEstimate, layout.blockB)));
  layout.fatEntriesB = static_cast<uint32_t>(ceilDiv(layout.blocksB, blocksPerEntry));
  return true;
}

void countBlocks(ImageLayout& layout, const ImgFile& file, MapSelection selection, uint32_t position,
                 const InputMaps* maps) {
  forEachUnit(layout, file, selection, position, maps, [&](uint64_t size, const UnitName& name) {
    if (!firstOfName(layout.countedNames, name)) return;
    uint64_t a = ceilDiv(size, layout.blockA);
    uint64_t b = ceilDiv(size, layout.blockB);
    layout.blocksA = static_cast<uint32_t>(std::min<uint64_t>(layout.blocksA + a, UINT32_MAX));
    layout.fatEntriesA = static_cast<uint32_t>(std::min<uint64_t>(layout.fatEntriesA + ceilDiv(a, blocksPerEntry), UINT32_MAX));
    layout.blocksB = static_cast<uint32_t>(std::min<uint64_t>(layout.blocksB + b, UINT32_MAX));
    layout.fatEntriesB = static_cast<uint32_t>(std::min<uint64_t>(layout.fatEntriesB + ceilDiv(b, blocksPerEntry), UINT32_MAX));
  });
}

bool chooseLayout(ImageLayout& layout) {
  const uint64_t headerA = headerBlocksFor(layout.headerBase, layout.blockA, layout.fatEntriesA);
  const uint64_t headerB = headerBlocksFor(layout.headerBase, layout.blockB, layout.fatEntriesB);
  const uint64_t totalA = headerA + layout.blocksA;
  const uint64_t totalB = headerB + layout.blocksB;
  const bool takeB = totalA > maxImageBlocks || totalB * (layout.blockB / 512) < totalA * (layout.blockA / 512);
  const uint64_t x = takeB ? layout.blockB : layout.blockA;
  const uint64_t header = takeB ? headerB : headerA;
  const uint64_t total = takeB ? totalB : totalA;
  layout.blockSize = static_cast<uint32_t>(x);
  layout.headerBytes = static_cast<uint32_t>(std::min<uint64_t>(x * header, UINT32_MAX));
  layout.fileBytes = x * total;
  return total <= maxImageBlocks;
}

bool planImage(ImageLayout& layout, std::span<const ImgFile> inputs, const PlanSettings& settings,
               Messages& messages, MapSelection selection) {
  layout = ImageLayout{};
  layout.headerBase = settings.headerBase;
  layout.excludedKinds = settings.excludedKinds;
  layout.merge = settings.merge;
  layout.mapsetNameLength = settings.mapsetNameLength;
  for (size_t i = 0; i < inputs.size(); ++i)
    measureInput(layout, inputs[i], selectionOf(settings.inputMaps, i, selection), static_cast<uint32_t>(i + 1),
                 i < settings.inputMaps.size() ? &settings.inputMaps[i] : nullptr);
  layout.mpsEstimate += settings.mpsOwnRecordBytes;
  layout.withoutMps = settings.withoutMps;
  if (layout.withoutMps) layout.mpsEstimate = 0;
  if (layout.sectorCount >= maxImageSectors) {
    messages.message("Total file length too big (sectors %X, %uk).\n", static_cast<uint32_t>(layout.sectorCount),
                     static_cast<uint32_t>(layout.totalBytes / 1024));
    return false;
  }
  // No unit may need more than 256 directory entries: a block size at which
  // the largest would is passed over for a larger one.
  const uint64_t largest = std::max<uint64_t>(layout.largestUnit, layout.mpsEstimate);
  uint32_t chosen = chooseBlockSize(layout, settings.shortHeader);
  if (settings.blockSizeKb == 0)
    while (chosen < maxBlockSize && entriesFor(largest, chosen) > maxEntriesPerSubfile) chosen *= 2;
  if (!setCandidates(layout, chosen, settings.blockSizeKb, messages)) return false;
  for (size_t i = 0; i < inputs.size(); ++i)
    countBlocks(layout, inputs[i], selectionOf(settings.inputMaps, i, selection), static_cast<uint32_t>(i + 1),
                i < settings.inputMaps.size() ? &settings.inputMaps[i] : nullptr);
  // A directory entry holds a 32-bit size: a larger unit cannot be described.
  if (!chooseLayout(layout) || layout.unitTooLarge) {
    reportFailure(messages, FileError(FileFailure::tooLarge, std::string()));
    return false;
  }
  if (entriesFor(largest, layout.blockSize) > maxEntriesPerSubfile) {
    messages.message("Block size %uk too small, a subfile would need more than %u directory entries, file %s.\n",
                     layout.blockSize / 1024, maxEntriesPerSubfile,
                     layout.largestUnitFile != nullptr ? layout.largestUnitFile->path.c_str() : "");
    return false;
  }
  if (settings.verbose)
    messages.message("Size: block %u, header %u, file %s\n", layout.blockSize, layout.headerBytes,
                     formatDecimal(layout.fileBytes).c_str());
  return true;
}

// Per-map planner.

namespace {

struct MapUnits {
  uint64_t total = 0;  // a
  uint64_t count = 0;  // n
};

// The sizes of the subfiles a map's image holds.
std::vector<uint64_t> mapSubfileSizes(const ImgFile& file, const ImgMap& map, uint32_t addedDemSize) {
  std::vector<uint64_t> sizes;
  for (const Subfile& subfile : file.subfilesOf(map)) sizes.push_back(subfile.size);
  if (addedDemSize != 0) sizes.push_back(addedDemSize);
  return sizes;
}

uint64_t mapBlocks(const MapUnits& units, uint64_t b) {
  const uint64_t a = units.total;
  const uint64_t n = units.count;
  return (a - 1 + b + b * n / 2) / b + (b + 4095 + 2 * (144 * n + a / b)) / b;
}

uint64_t mapCost(const MapUnits& units, uint64_t b) { return mapBlocks(units, b) * (b / 512); }

}  // namespace

uint32_t chooseMapBlockSize(const ImgFile& file, const ImgMap& map, uint32_t addedDemSize, bool shortHeader) {
  return chooseMapBlockSize(mapSubfileSizes(file, map, addedDemSize), shortHeader);
}

uint32_t chooseMapBlockSize(std::span<const uint64_t> sizes, bool shortHeader) {
  MapUnits units;
  for (uint64_t size : sizes) {
    units.total += size;
    ++units.count;
  }
  uint64_t k = ceilDiv(ceilDiv(units.total, 512), 65535);
  uint64_t start = k <= 1 ? 512 : 512 * smallestPowerOfTwoAtLeast(k);
  if (mapBlocks(units, start) > startEstimateBlocks) start *= 2;
  if (shortHeader && start >= 1024) return static_cast<uint32_t>(start);
  uint64_t previous = start;
  for (int i = 1; i <= 5; ++i) {
    uint64_t candidate = start << i;
    // A tie keeps the smaller block.
    if (mapCost(units, previous) <= mapCost(units, candidate)) return static_cast<uint32_t>(previous);
    if (shortHeader) return static_cast<uint32_t>(candidate);
    previous = candidate;
  }
  return static_cast<uint32_t>(previous);
}

uint32_t mapHeaderBase(bool shortHeader, uint32_t largestMapBlockSize) {
  return shortHeader && largestMapBlockSize <= 1024 ? 1024 : 4096;
}

MapLayout chooseMapLayout(const ImgFile& file, const ImgMap& map, uint32_t blockSize, uint32_t addedDemSize,
                          uint32_t headerBase) {
  return chooseMapLayout(mapSubfileSizes(file, map, addedDemSize), blockSize, headerBase);
}

MapLayout chooseMapLayout(std::span<const uint64_t> sizes, uint32_t blockSize, uint32_t headerBase) {
  struct Candidate {
    uint64_t x = 0;
    uint64_t total = 0;
    uint64_t header = 0;
    uint32_t bytes = 0;  // 32 bits, as planned
  };
  auto measure = [&](uint64_t x) {
    Candidate c;
    c.x = x;
    uint64_t blocks = 0;
    uint64_t entries = 0;
    for (uint64_t size : sizes) {
      uint64_t n = ceilDiv(size, x);
      blocks += n;
      entries += ceilDiv(n, blocksPerEntry);
    }
    c.header = headerBlocksFor(headerBase, x, entries);
    c.total = blocks + c.header;
    c.bytes = static_cast<uint32_t>(x * c.total);
    return c;
  };
  const Candidate one = measure(blockSize);
  const Candidate two = measure(2ull * blockSize);
  const Candidate four = measure(4ull * blockSize);
  const Candidate* chosen = &one;
  if (one.total > maxImageBlocks || one.bytes >= two.bytes) {
    chosen = (two.total > maxImageBlocks || two.bytes >= four.bytes) ? &four : &two;
  } else if (one.bytes >= four.bytes) {
    chosen = &four;
  }
  MapLayout result;
  result.blockSize = static_cast<uint32_t>(chosen->x);
  result.headerBase = headerBase;
  result.headerBytes = static_cast<uint32_t>(chosen->x * chosen->header);
  result.imageBytes = chosen->bytes;
  return result;
}

}  // namespace vuk

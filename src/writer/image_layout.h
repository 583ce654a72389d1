// Planning a new IMG file before its first byte is written: block size,
// header and directory area, total size. The image planner plans a file that
// takes the content of many inputs (the join, the family files of -G); the
// per-map planner plans a file that holds exactly one map (-s, -S).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "img/img_file.h"
#include "io/byte_patches.h"
#include "io/messages.h"
#include "writer/format_limits.h"

namespace vuk {

// Maps of an input that take part in the file being planned or written, one
// flag per map index; none takes every map (-G marks those of a family, the
// join those of each input through InputMaps).
using MapSelection = const std::vector<bool>*;

inline bool mapTakesPart(MapSelection selection, size_t mapIndex) {
  return selection == nullptr || (mapIndex < selection->size() && (*selection)[mapIndex]);
}

// A stand-alone input takes part unless its selection is one flag that is
// not set (a part of a cut join leaves it to another).
inline bool standaloneTakesPart(MapSelection selection) {
  return selection == nullptr || selection->empty() || (*selection)[0];
}

// A map written changed: under a new name and number (its subfiles take the
// name, its map record carries the number), or with some of its bytes
// changed, or both. The patches (plain bytes at positions of its input)
// replace the bytes read there.
struct MapRenaming {
  std::optional<std::array<char, 8>> name;  // none: the map keeps its name
  uint32_t number = 0;                      // 0: its record keeps its number
  std::vector<BytePatch> patches;
};

// What a file being planned or written takes of one input: the maps that
// take part, one flag per map index, and those of them that are changed.
struct InputMaps {
  std::vector<bool> takesPart;
  std::map<uint32_t, MapRenaming> renamed;  // by map index

  const MapRenaming* renaming(uint32_t mapIndex) const {
    const auto found = renamed.find(mapIndex);
    return found == renamed.end() ? nullptr : &found->second;
  }
};

// The selection of input i: its own when inputMaps holds one per input,
// otherwise the one given for all.
inline MapSelection selectionOf(std::span<const InputMaps> inputMaps, size_t i, MapSelection all) {
  return i < inputMaps.size() ? &inputMaps[i].takesPart : all;
}

// A conversion that turns the subfiles of these kinds of a classic map into
// one subfile of their sizes plus overhead bytes (-z: the parts of a GMP and
// its header). No kinds: classic maps are written as they are.
struct MapMerge {
  uint32_t kinds = 0;
  uint32_t overhead = 0;
};

// The plan of one image. A unit is one subfile that gets its own directory
// entries in the new file.
struct ImageLayout {
  uint32_t unitCount = 0;
  uint32_t mpsEntryCount = 0;    // maps of the containers plus stand-alone files
  MapMerge merge;                // how classic maps are written
  uint32_t mapsetNameLength = 0; // of the name generated map records carry
  uint32_t headerBase = 0;       // bytes before the first directory entry
  uint32_t mpsEstimate = 0;
  uint32_t presentClasses = 0;   // bit 1 << class of every map taking part
  uint32_t excludedKinds = 0;    // kinds left out of classic maps (-q)
  bool withoutMps = false;       // no MPS subfile is written (-x)
  uint64_t totalBytes = 0;
  uint64_t largestUnit = 0;
  uint64_t sectorCount = 0;      // sum over the units of ceil(size / 512)
  bool unitTooLarge = false;     // a unit beyond what a directory entry describes
  const ImgFile* largestUnitFile = nullptr;  // the input holding largestUnit
  // Names of the units measured and of those counted: a file holds one
  // subfile of a name, so a unit whose name an earlier one has is not
  // written and not planned.
  std::set<std::array<char, 11>> measuredNames, countedNames;

  uint32_t blockA = 0, fatEntriesA = 0, blocksA = 0;
  uint32_t blockB = 0, fatEntriesB = 0, blocksB = 0;

  uint32_t blockSize = 0;
  uint32_t headerBytes = 0;
  uint64_t fileBytes = 0;
};

// What the driver of the image planner asks for.
struct PlanSettings {
  uint32_t headerBase = 4096;    // 1024 with -h for the join; 4096 for -G
  uint32_t excludedKinds = 0;
  MapMerge merge;
  uint32_t mapsetNameLength = 0;
  // Bytes of the records the MPS writer adds of its own besides the map
  // records ('V', and 'P' and 'F' with -f); 0 when no MPS is written.
  uint32_t mpsOwnRecordBytes = 0;
  bool withoutMps = false;       // the file gets no MPS subfile: no blocks for it
  bool shortHeader = false;      // prefer the smallest block size
  uint32_t blockSizeKb = 0;      // -b of the join; 0 lets the planner choose
  bool verbose = false;
  // One per input when the maps taking part differ from input to input (the
  // join); empty: the selection given to planImage holds for every input.
  std::span<const InputMaps> inputMaps;
};

// Image planner, in the order its driver calls the steps. position is the
// input's place in the run, from 1 (it names a stand-alone file without a
// name of its own); maps says which maps of the input are renamed.
void measureInput(ImageLayout& layout, const ImgFile& file, MapSelection selection = nullptr, uint32_t position = 1,
                  const InputMaps* maps = nullptr);
uint32_t chooseBlockSize(const ImageLayout& layout, bool shortHeader);
// Sets both candidates and reserves the MPS blocks; fails with "Total file
// length too big (blocks)." when the chosen size is above 1 MiB.
bool setCandidates(ImageLayout& layout, uint32_t chosen, uint32_t blockSizeKb, Messages& messages);
void countBlocks(ImageLayout& layout, const ImgFile& file, MapSelection selection = nullptr, uint32_t position = 1,
                 const InputMaps* maps = nullptr);
// True when the chosen candidate fits the block limit.
bool chooseLayout(ImageLayout& layout);

// The whole plan over the inputs, with the failure messages; with verbose
// "Size: block %u, header %u, file %s\n" follows a successful plan. A plan
// that succeeds fits the limits of format_limits.h: the planner takes no
// block size at which a unit would need more than 256 directory entries,
// and a block size forced by -b at which one would fails the plan.
bool planImage(ImageLayout& layout, std::span<const ImgFile> inputs, const PlanSettings& settings,
               Messages& messages, MapSelection selection = nullptr);

// Result of the per-map planner.
struct MapLayout {
  uint32_t blockSize = 0;
  uint32_t headerBase = 0;
  uint32_t headerBytes = 0;
  uint32_t imageBytes = 0;
};

// Per-map planner. addedDemSize is the size of the empty DEM that -S -q adds
// to a map without one (0 when none is added).
uint32_t chooseMapBlockSize(const ImgFile& file, const ImgMap& map, uint32_t addedDemSize, bool shortHeader);
// Header base of the one-map files of one input: 1024 when the short header
// is preferred and no classic or NT map needs blocks above 1024.
uint32_t mapHeaderBase(bool shortHeader, uint32_t largestMapBlockSize);
MapLayout chooseMapLayout(const ImgFile& file, const ImgMap& map, uint32_t blockSize, uint32_t addedDemSize,
                          uint32_t headerBase);
// The same for an image of subfiles of these sizes made in memory.
uint32_t chooseMapBlockSize(std::span<const uint64_t> sizes, bool shortHeader);
MapLayout chooseMapLayout(std::span<const uint64_t> sizes, uint32_t blockSize, uint32_t headerBase);

}  // namespace vuk

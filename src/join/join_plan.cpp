#include "join/join_plan.h"

#include <memory>
#include <new>
#include <set>
#include <string>

#include "img/block_io.h"
#include "img/map_numbers.h"
#include "io/byte_source.h"
#include "io/file_error.h"
#include "modify/tre_map_id.h"

namespace vuk {

namespace {

constexpr uint32_t highestHexMapNumber = 0x0fffffff;  // "I" and seven hexadecimal digits
constexpr uint32_t compareChunk = 64 * 1024;
// Classes whose subfiles name the maps of their input by number.
constexpr uint32_t indexClasses = maskBit(classIndex) | maskBit(classMd2) | maskBit(classTrf);

using MapName = std::array<char, 8>;


// A map written, as it came and as it goes.
struct Written {
  size_t input;
  uint32_t map;
  MapName ownName;
  uint32_t ownNumber;
  MapName name;
  uint32_t number;
};

class MapPlanner {
 public:
  MapPlanner(std::span<const ImgFile> inputs, JoinMaps& plan, Messages& messages)
      : inputs_(inputs), plan_(plan), messages_(messages), sources_(inputs.size()) {}

  bool run() {
    collectUsed();
    plan_.inputs.assign(inputs_.size(), InputMaps{});
    for (size_t i = 0; i < inputs_.size(); ++i) {
      const ImgFile& file = inputs_[i];
      if (file.isStandalone()) continue;
      plan_.inputs[i].takesPart.assign(file.maps.size(), true);
      for (const auto& [index, map] : file.mapsInOrder())
        if (!planMap(i, index, map)) return false;
    }
    leaveOutStaleIndexes();
    return true;
  }

 private:
  // Every map number and name of every input: a new number is none of them.
  void collectUsed() {
    for (const ImgFile& file : inputs_)
      for (const ImgMap& map : file.maps) {
        usedNames_.insert(map.name);
        if (map.mapNumber != 0) usedNumbers_.insert(map.mapNumber);
        if (const uint32_t spelled = mapNumberFromName(map.name); spelled != 0) usedNumbers_.insert(spelled);
      }
  }

  bool planMap(size_t input, uint32_t index, const ImgMap& map) {
    const ImgFile& file = inputs_[input];
    const bool numbered = map.isClassicOrNt();
    const uint32_t number = numbered ? map.mapNumber : 0;
    // The same map once more: taken once.
    for (const Written& earlier : written_) {
      const ImgMap& other = inputs_[earlier.input].maps[earlier.map];
      if (other.mapClass != map.mapClass || earlier.ownName != map.name) continue;
      bool same = false;
      if (!sameMap(inputs_[earlier.input], other, earlier.input, file, map, input, same)) return false;
      if (same) {
        plan_.inputs[input].takesPart[index] = false;
        return true;
      }
    }
    Written taken{input, index, map.name, number, map.name, number};
    const Written* first = numbered ? holderOf(map.name, number) : nullptr;
    if (first != nullptr && !renumber(taken, *first, map)) return false;
    try {
      written_.push_back(taken);
      writtenNames_.insert(taken.name);
      if (taken.number != 0) writtenNumbers_.insert(taken.number);
      if (numbered) plan_.maps.push_back({input, index, taken.number, taken.name, taken.name != map.name});
    } catch (const std::bad_alloc&) {
      messages_.outOfMemory();
      return false;
    }
    return true;
  }

  // The map written already under this name or number; none when neither is taken.
  const Written* holderOf(const MapName& name, uint32_t number) const {
    if (writtenNames_.count(name) == 0 && (number == 0 || writtenNumbers_.count(number) == 0)) return nullptr;
    for (const Written& earlier : written_)
      if (earlier.name == name || (number != 0 && earlier.number == number)) return &earlier;
    return nullptr;
  }

  // The smallest number above the map's own that no map of any input uses
  // and none was given, in the form of the map's name; 0 when there is none.
  uint32_t freeNumberAbove(uint32_t number, const MapName& name) const {
    const uint32_t highest = name[0] >= '0' && name[0] <= '9' ? highestMapNumber : highestHexMapNumber;
    for (uint64_t n = uint64_t{number} + 1; n <= highest; ++n) {
      const uint32_t candidate = static_cast<uint32_t>(n);
      if (usedNumbers_.count(candidate) != 0 || writtenNumbers_.count(candidate) != 0) continue;
      const MapName newName = mapNameForId(name, candidate);
      if (usedNames_.count(newName) == 0 && writtenNames_.count(newName) == 0) return candidate;
    }
    return 0;
  }

  bool renumber(Written& taken, const Written& first, const ImgMap& map) {
    const ImgFile& file = inputs_[taken.input];
    const uint32_t from = taken.number != 0 ? taken.number : mapNumberFromName(map.name);
    const uint32_t to = freeNumberAbove(from, map.name);
    if (to == 0) return true;  // written as it is; the copy leaves out what clashes
    MapRenaming renaming;
    renaming.name = mapNameForId(map.name, to);
    renaming.number = to;
    if (const Subfile* tre = file.subfileWith(map, HeaderPart::tre)) {
      for (const TreIdWrite& write : treMapIdChange(*tre->tre(), to).writes) {
        const FileError error = subfilePatches(file, tre->firstSlot, write.offset, write.bytes.data(),
                                               static_cast<uint32_t>(write.bytes.size()), false, renaming.patches);
        if (reportFailure(messages_, error)) return false;
      }
    }
    messages_.warning("\n== Warning: map ID number taken by another map, map written under a new one.\n"
                      "== Map ID %u (%X), new map ID %u (%X), file %s, first in file %s.\n\n",
                      from, from, to, to, file.path.c_str(), inputs_[first.input].path.c_str());
    taken.name = renaming.name;
    taken.number = to;
    plan_.inputs[taken.input].renamed[taken.map] = std::move(renaming);
    return true;
  }

  // An input whose maps got new numbers keeps indexes that name the old
  // ones: those are left out.
  void leaveOutStaleIndexes() {
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (plan_.inputs[i].renamed.empty()) continue;
      const ImgFile& file = inputs_[i];
      for (const auto& [index, map] : file.mapsInOrder()) {
        if ((maskBit(map.mapClass) & indexClasses) == 0 || !plan_.inputs[i].takesPart[index]) continue;
        plan_.inputs[i].takesPart[index] = false;
        messages_.warning("\n== Warning: index %s left out, it names maps that were given new map ID numbers, "
                          "file %s.\n\n",
                          map.nameText().c_str(), file.path.c_str());
      }
    }
  }

  const ByteSource* source(size_t input) {
    if (!sources_[input]) {
      auto opened = std::make_unique<FileSource>();
      if (reportFailure(messages_, opened->open(inputs_[input].path))) return nullptr;
      sources_[input] = std::move(opened);
    }
    return sources_[input].get();
  }

  // Both maps hold subfiles of the same names and types, in the same order,
  // with the same bytes.
  bool sameMap(const ImgFile& a, const ImgMap& mapA, size_t inputA, const ImgFile& b, const ImgMap& mapB,
               size_t inputB, bool& same) {
    same = false;
    const std::span<const Subfile> first = a.subfilesOf(mapA);
    const std::span<const Subfile> second = b.subfilesOf(mapB);
    if (first.size() != second.size()) return true;
    for (size_t s = 0; s < first.size(); ++s)
      if (first[s].name != second[s].name || first[s].type != second[s].type || first[s].size != second[s].size)
        return true;
    const ByteSource* sourceA = source(inputA);
    const ByteSource* sourceB = sourceA != nullptr ? source(inputB) : nullptr;
    if (sourceB == nullptr) return false;
    try {
      std::vector<uint8_t> x(compareChunk), y(compareChunk);
      for (size_t s = 0; s < first.size(); ++s) {
        for (uint32_t at = 0; at < first[s].size;) {
          const uint32_t count = std::min(compareChunk, first[s].size - at);
          if (reportFailure(messages_, readFromSubfile(a, *sourceA, first[s].firstSlot, at, x.data(), count)) ||
              reportFailure(messages_, readFromSubfile(b, *sourceB, second[s].firstSlot, at, y.data(), count)))
            return false;
          if (!std::equal(x.begin(), x.begin() + count, y.begin())) return true;
          at += count;
        }
      }
    } catch (const std::bad_alloc&) {
      messages_.outOfMemory();
      return false;
    }
    same = true;
    return true;
  }

  std::span<const ImgFile> inputs_;
  JoinMaps& plan_;
  Messages& messages_;
  std::vector<std::unique_ptr<FileSource>> sources_;
  std::vector<Written> written_;
  std::set<MapName> usedNames_, writtenNames_;
  std::set<uint32_t> usedNumbers_, writtenNumbers_;
};

}  // namespace

bool planJoinMaps(std::span<const ImgFile> inputs, JoinMaps& plan, Messages& messages) {
  plan = JoinMaps{};
  try {
    return MapPlanner(inputs, plan, messages).run();
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
}

}  // namespace vuk

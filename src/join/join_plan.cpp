/*
 * Decides which maps a join writes, and under what names and numbers. Maps are taken in input
 * order: one equal byte for byte to a map already taken is dropped, and a classic or NT map whose
 * name or number is held by a different one gets a higher free number or, failing that, is left
 * out. The new numbers then go into the indexes of the same input, which has to wait until its
 * maps are settled. Checks for clashing TYP files and product names follow with warnings. The
 * inputs are not changed; altered bytes are kept in the plan as patches.
 */
#include "join/join_plan.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "img/block_io.h"
#include "img/map_numbers.h"
#include "img/mps_layout.h"
#include "io/byte_source.h"
#include "io/bytes.h"
#include "io/file_error.h"
#include "modify/map_id_references.h"
#include "modify/map_id_table.h"
#include "modify/selection.h"
#include "modify/tre_map_id.h"

namespace vuk {

namespace {

constexpr uint32_t highestHexMapNumber = 0x0fffffff;  // "I" and seven hexadecimal digits
// Comparing in pieces of this size keeps the memory at two buffers of 64 KiB, however large the
// subfiles are.
constexpr uint32_t compareChunk = 64 * 1024;
// Classes whose subfiles name the maps of their input by number.
constexpr uint32_t indexClasses = maskBit(classIndex) | maskBit(classMd2) | maskBit(classTrf);

using MapName = std::array<char, 8>;

// A map written, as it came and as it goes.
struct Written {
  size_t input;
  uint32_t map;
  MapName name;
  // 0 when the map has no number of its own to clash with; such a map is not entered in byNumber_.
  uint32_t number;
};

// The planner appends to written_ and looks maps up through three tables that hold places in it,
// so a lower place means a map taken earlier. A pointer into written_ is good only until the next
// map is added.
class MapPlanner {
 public:
  MapPlanner(std::span<const ImgFile> inputs, JoinMaps& plan, Messages& messages)
      : inputs_(inputs), plan_(plan), messages_(messages), sources_(inputs.size()) {}

  bool run() {
    // Has to see all inputs before the first map is planned: a new number given to an early map
    // could otherwise be the own number of a map in a later input.
    collectUsed();
    plan_.inputs.assign(inputs_.size(), InputMaps{});
    for (size_t i = 0; i < inputs_.size(); ++i) {
      const ImgFile& file = inputs_[i];
      if (file.isStandalone()) continue;
      // Everything takes part until something below clears its mark. Stand-alone files are skipped
      // above and keep an empty list.
      plan_.inputs[i].takesPart.assign(file.maps.size(), true);
      for (const auto& [index, map] : file.mapsInOrder())
        if (!planMap(i, index, map)) return false;
    }
    // From here on takesPart and renamed hold the outcome for the maps, which the indexes and the
    // warnings depend on. A false result means a failure that ends the join, not a clash.
    if (!updateIndexes() || !warnTypClashes()) return false;
    warnProductClashes();
    return true;
  }

 private:
  // Every map number and name of every input: a new number is none of them.
  void collectUsed() {
    for (const ImgFile& file : inputs_)
      for (const ImgMap& map : file.maps) {
        usedNames_.insert(map.name);
        if (map.mapNumber != 0) usedNumbers_.insert(map.mapNumber);
        // The name may spell another number than the one the map carries, so both count as used.
        if (const uint32_t spelled = mapNumberFromName(map.name); spelled != 0) usedNumbers_.insert(spelled);
      }
  }

  bool planMap(size_t input, uint32_t index, const ImgMap& map) {
    // Maps of other classes, such as indexes, are tested for an identical copy but do not get a
    // new number.
    const bool numbered = map.isClassicOrNt();
    const uint32_t number = numbered ? map.mapNumber : 0;
    // The same map once more: taken once.
    for (auto [at, end] = byOwnName_.equal_range(map.name); at != end; ++at) {
      const Written& earlier = written_[at->second];
      const ImgMap& other = inputs_[earlier.input].maps[earlier.map];
      if (other.mapClass != map.mapClass) continue;
      bool same = false;
      if (!sameMap(earlier.input, other, input, map, same)) return false;
      if (same) {
        plan_.inputs[input].takesPart[index] = false;
        return true;
      }
    }
    Written taken{input, index, map.name, number};
    const Written* first = numbered ? holderOf(map.name, number) : nullptr;
    bool leftOut = false;
    if (first != nullptr && !renumber(taken, *first, map, leftOut)) return false;
    // A map left out is not entered in written_, so it holds no name or number against later maps.
    if (leftOut) return true;
    const size_t at = written_.size();
    written_.push_back(taken);
    byOwnName_.emplace(map.name, at);
    // This table and the next keep the first entry for a key, so the earliest map stays the
    // holder. Both use the new name and number where renumber has set them, while byOwnName_ above
    // keeps the old name.
    byName_.emplace(taken.name, at);
    if (taken.number != 0) byNumber_.emplace(taken.number, at);
    if (numbered) plan_.maps.push_back({input, index});
    return true;
  }

  // The first map written under this name or number; none when neither is
  // taken.
  const Written* holderOf(const MapName& name, uint32_t number) const {
    const auto named = byName_.find(name);
    // Number 0 is not looked up, so a map without a number can clash by its name only.
    const auto numbered = number != 0 ? byNumber_.find(number) : byNumber_.end();
    if (named == byName_.end() && numbered == byNumber_.end()) return nullptr;
    if (named == byName_.end()) return &written_[numbered->second];
    if (numbered == byNumber_.end()) return &written_[named->second];
    // Name and number may be held by two different maps; with places 7 and 3 the map at place 3,
    // written earlier, is the one reported.
    return &written_[std::min(named->second, numbered->second)];
  }

  // The smallest number above the map's own that no map of any input uses
  // and none was given, in the form of the map's name; 0 when there is none.
  uint32_t freeNumberAbove(uint32_t number, const MapName& name) const {
    const uint32_t highest = name[0] >= '0' && name[0] <= '9' ? highestMapNumber : highestHexMapNumber;
    // The 64-bit counter keeps the step above the largest 32-bit number from wrapping to 0. If the
    // map has number 100 and the inputs use 101 and 102, the result is 103, provided the name made
    // from it is free too.
    for (uint64_t n = uint64_t{number} + 1; n <= highest; ++n) {
      const uint32_t candidate = static_cast<uint32_t>(n);
      if (usedNumbers_.count(candidate) != 0 || byNumber_.count(candidate) != 0) continue;
      const MapName newName = mapNameForId(name, candidate);
      if (usedNames_.count(newName) == 0 && byName_.count(newName) == 0) return candidate;
    }
    return 0;
  }

  // Gives the map a new number; leaves it out (with a warning) when no number
  // above its own is free.
  bool renumber(Written& taken, const Written& first, const ImgMap& map, bool& leftOut) {
    const ImgFile& file = inputs_[taken.input];
    // A map without a number that clashed by its name starts the search from the number its name
    // spells.
    const uint32_t from = taken.number != 0 ? taken.number : mapNumberFromName(map.name);
    const uint32_t to = freeNumberAbove(from, map.name);
    if (to == 0) {
      messages_.warning("\n== Warning: map ID number taken by another map and no higher one free, map left out.\n"
                        "== Map ID %u (%X), file %s, first in file %s.\n\n",
                        from, from, file.path.c_str(), inputs_[first.input].path.c_str());
      plan_.inputs[taken.input].takesPart[taken.map] = false;
      leftOut = true;
      // True, since leaving the map out is no failure; the caller learns of it through leftOut.
      return true;
    }
    MapRenaming renaming;
    renaming.name = mapNameForId(map.name, to);
    renaming.number = to;
    // The number also stands inside the TRE subfile, so its bytes there are replaced as well; a
    // map without that subfile gets the new name and number alone.
    if (const Subfile* tre = file.subfileWith(map, HeaderPart::tre)) {
      for (const TreIdWrite& write : treMapIdChange(*tre->tre(), to).writes) {
        const FileError error = subfilePatches(file, tre->firstSlot, write.offset, write.bytes, false, renaming.patches);
        if (reportFailure(messages_, error)) return false;
      }
    }
    messages_.warning("\n== Warning: map ID number taken by another map, map written under a new one.\n"
                      "== Map ID %u (%X), new map ID %u (%X), file %s, first in file %s.\n\n",
                      from, from, to, to, file.path.c_str(), inputs_[first.input].path.c_str());
    // Read before the renaming is moved into the plan below. The caller then enters the map under
    // this name and number.
    taken.name = *renaming.name;
    taken.number = to;
    plan_.inputs[taken.input].renamed[taken.map] = std::move(renaming);
    return true;
  }

  // Two different TYP files for one Family ID: a device uses one of them.
  bool warnTypClashes() {
    struct Typ {
      size_t input;
      const Subfile* subfile;
      uint32_t familyId;
    };
    std::vector<Typ> typs;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      const ImgFile& file = inputs_[i];
      if (file.isStandalone()) {
        if (file.soloClass == classTyp && file.solo != nullptr && file.soloFamilyId != 0)
          typs.push_back({i, file.solo.get(), file.soloFamilyId});
        continue;
      }
      for (const Subfile& subfile : file.subfiles) {
        const ImgMap* map = file.mapOf(subfile);
        // The test for a null map has to come before takesPart is read, because a subfile that
        // belongs to no map has no valid place in that list.
        if (subfile.kind != kindTyp || subfile.aux() == nullptr || subfile.aux()->familyId == 0 || map == nullptr ||
            !plan_.inputs[i].takesPart[static_cast<size_t>(subfile.map)])
          continue;
        typs.push_back({i, &subfile, subfile.aux()->familyId});
      }
    }
    std::set<uint32_t> warned;
    for (size_t t = 0; t < typs.size(); ++t) {
      // Compares with the earlier TYP files of the family and stops once it has been warned about.
      // For files X, X and Y of one family, the second equals the first without a word, and the
      // third gives one warning against the first.
      for (size_t u = 0; u < t && warned.count(typs[t].familyId) == 0; ++u) {
        if (typs[u].familyId != typs[t].familyId) continue;
        bool same = false;
        if (!sameBytes(typs[u].input, *typs[u].subfile, typs[t].input, *typs[t].subfile, same)) return false;
        if (same) continue;
        warned.insert(typs[t].familyId);
        messages_.warning("\n== Warning: different TYP files for one Family ID, a device uses only one of them.\n"
                          "== Family ID %u, file %s, file %s.\n\n",
                          typs[t].familyId, inputs_[typs[u].input].path.c_str(), inputs_[typs[t].input].path.c_str());
      }
    }
    return true;
  }

  // Maps of one Family and Product ID from inputs that give the product
  // different mapset names: a device shows them as one product.
  void warnProductClashes() {
    struct Product {
      uint32_t familyId, productId;
      size_t input;
      std::string name;
    };
    std::vector<Product> products;
    std::set<std::pair<uint32_t, uint32_t>> warned;
    for (const PlannedMap& planned : plan_.maps) {
      const ImgFile& file = inputs_[planned.input];
      const MpsRecordRef* record = file.mapRecord(file.maps[planned.map]);
      const std::span<const uint8_t> bytes = record != nullptr ? file.recordBytes(*record) : std::span<const uint8_t>();
      // Passes over maps without an MPS record and records too short to reach the name, so that
      // both IDs can be read below.
      if (bytes.size() < mps::familyName) continue;
      const uint32_t productId = readU16(bytes.data() + mps::productId), familyId = readU16(bytes.data() + mps::familyId);
      const std::string name = mapsetNameOf(file, familyId, productId);
      for (const Product& earlier : products) {
        // Maps of the same input are not compared with each other, and a product is reported once
        // however many of its maps clash.
        if (earlier.familyId != familyId || earlier.productId != productId || earlier.input == planned.input ||
            earlier.name == name || warned.count({familyId, productId}) != 0)
          continue;
        warned.insert({familyId, productId});
        messages_.warning("\n== Warning: one product with different mapset names, a device shows them as one.\n"
                          "== Family ID %u, Product ID %u, file %s (%s), file %s (%s).\n\n",
                          familyId, productId, inputs_[earlier.input].path.c_str(), printable(earlier.name).c_str(),
                          file.path.c_str(), printable(name).c_str());
      }
      products.push_back({familyId, productId, planned.input, name});
    }
  }

  // The name an input's MPS gives a product: that of its 'F' record, else
  // that of its 'V' record.
  static std::string mapsetNameOf(const ImgFile& file, uint32_t familyId, uint32_t productId) {
    std::string mapset;
    for (const MpsRecordRef& record : file.mpsRecords) {
      const std::span<const uint8_t> bytes = file.recordBytes(record);
      if (record.letter == 'F' && bytes.size() > mps::familyName && readU16(bytes.data() + mps::productId) == productId &&
          readU16(bytes.data() + mps::familyId) == familyId)
        return textAt(bytes, mps::familyName);
      // Kept as the fallback while the search for a matching 'F' record goes on, so the order of
      // the records does not matter. The first name that is not empty wins; with neither record
      // the result is empty.
      if (record.letter == 'V' && mapset.empty()) mapset = textAt(bytes, mps::mapsetName);
    }
    return mapset;
  }

  static std::string textAt(std::span<const uint8_t> bytes, size_t at) {
    std::string text;
    // Ends at the zero byte or at the end of the record, so text without a terminator is not read
    // past its end, and a start beyond the end gives an empty text.
    for (; at < bytes.size() && bytes[at] != 0; ++at) text.push_back(static_cast<char>(bytes[at]));
    return text;
  }

  // An input whose maps got new numbers keeps indexes that name the old
  // ones: their lists of map IDs take the new numbers; an index whose list
  // cannot be read is left out.
  bool updateIndexes() {
    for (size_t i = 0; i < inputs_.size(); ++i) {
      InputMaps& maps = plan_.inputs[i];
      if (maps.renamed.empty()) continue;
      const ImgFile& file = inputs_[i];
      MapIdTable table;
      for (const auto& [index, renaming] : maps.renamed) {
        const ImgMap& map = file.maps[index];
        const MapIds ids = idsOfMap(file, map);
        // Pairs the old number and the product's IDs with the new number. The table is complete
        // before the loop below adds entries for indexes to the same renamed list, so it holds
        // renumbered maps only.
        table.add({map.mapNumber, ids.familyId, ids.productId, renaming.number});
      }
      table.sort();
      const ByteSource* input = source(i);
      if (input == nullptr) return false;
      for (const auto& [index, map] : file.mapsInOrder()) {
        if ((maskBit(map.mapClass) & indexClasses) == 0 || !maps.takesPart[index]) continue;
        std::vector<BytePatch> patches;
        bool unknown = false;
        for (const Subfile& subfile : file.subfilesOf(map)) {
          if (!namesMapIds(subfile)) continue;
          SectionChange change;
          if (!mapIdSectionChange({file, *input, subfile}, table, messages_, false, change)) return false;
          // One subfile with an unreadable list is enough to drop the whole index, along with the
          // patches gathered for its other subfiles.
          unknown = unknown || change.unknown;
          if (!change.changed) continue;
          const FileError error = subfilePatches(file, subfile.firstSlot, change.offset, change.bytes, false, patches);
          if (reportFailure(messages_, error)) return false;
        }
        if (unknown) {
          maps.takesPart[index] = false;
          messages_.warning("\n== Warning: index %s left out, it names maps that were given new map ID numbers, "
                            "file %s.\n\n",
                            map.nameText().c_str(), file.path.c_str());
        } else if (!patches.empty()) {
          // Creates an entry that carries patches alone: the index keeps its name, and just the
          // map IDs inside it change.
          maps.renamed[index].patches = std::move(patches);
        }
      }
    }
    return true;
  }

  const ByteSource* source(size_t input) {
    // Each input is opened at its first use and stays open as long as the planner lives, so
    // repeated comparisons do not open it again. A null result means the failure has been
    // reported.
    if (!sources_[input]) {
      auto opened = std::make_unique<FileSource>();
      if (reportFailure(messages_, opened->open(inputs_[input].path))) return nullptr;
      sources_[input] = std::move(opened);
    }
    return sources_[input].get();
  }

  // Both maps hold subfiles of the same names and types, in the same order,
  // with the same bytes.
  bool sameMap(size_t inputA, const ImgMap& mapA, size_t inputB, const ImgMap& mapB, bool& same) {
    // The answer goes into same, while the return value tells whether the reading worked. Two maps
    // without subfiles count as different, because same is set by comparing subfiles.
    same = false;
    const std::span<const Subfile> first = inputs_[inputA].subfilesOf(mapA);
    const std::span<const Subfile> second = inputs_[inputB].subfilesOf(mapB);
    if (first.size() != second.size()) return true;
    // Names, types and sizes are compared first for all subfiles, so that most differing maps are
    // told apart without reading their data.
    for (size_t s = 0; s < first.size(); ++s)
      if (first[s].name != second[s].name || first[s].type != second[s].type || first[s].size != second[s].size)
        return true;
    for (size_t s = 0; s < first.size(); ++s) {
      if (!sameBytes(inputA, first[s], inputB, second[s], same)) return false;
      if (!same) return true;
    }
    return true;
  }

  // Two subfiles (or stand-alone files) of the inputs hold the same bytes.
  bool sameBytes(size_t inputA, const Subfile& a, size_t inputB, const Subfile& b, bool& same) {
    same = false;
    if (a.size != b.size) return true;
    const ByteSource* sourceA = source(inputA);
    const ByteSource* sourceB = sourceA != nullptr ? source(inputB) : nullptr;
    if (sourceB == nullptr) return false;
    std::vector<uint8_t> x(compareChunk), y(compareChunk);
    // The last piece is the remainder: 150000 bytes are read as 65536, 65536 and 18928. Two empty
    // subfiles skip the loop and count as the same.
    for (uint32_t at = 0; at < a.size;) {
      const uint32_t count = std::min(compareChunk, a.size - at);
      if (reportFailure(messages_, readSubfileBytes(inputs_[inputA], *sourceA, a, at, x.data(), count)) ||
          reportFailure(messages_, readSubfileBytes(inputs_[inputB], *sourceB, b, at, y.data(), count)))
        return false;
      if (!std::equal(x.begin(), x.begin() + count, y.begin())) return true;
      at += count;
    }
    same = true;
    return true;
  }

  std::span<const ImgFile> inputs_;
  // The caller's plan, filled in place; after a failure it may be filled in part and is not to be
  // used.
  JoinMaps& plan_;
  Messages& messages_;
  std::vector<std::unique_ptr<FileSource>> sources_;
  std::vector<Written> written_;
  std::multimap<MapName, size_t> byOwnName_;  // places in written_, by the names the maps came with
  std::map<MapName, size_t> byName_;          // ... by the names and numbers they are written under
  std::map<uint32_t, size_t> byNumber_;
  std::set<MapName> usedNames_;
  std::set<uint32_t> usedNumbers_;
};

}  // namespace

bool planJoinMaps(std::span<const ImgFile> inputs, JoinMaps& plan, Messages& messages) {
  plan = JoinMaps{};
  // The planner's tables and buffers grow with the inputs; running out of memory in any of them
  // ends up here as a message and a failed plan.
  try {
    return MapPlanner(inputs, plan, messages).run();
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
}

}  // namespace vuk

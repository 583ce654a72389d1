// The map IDs one container's change hands out: old ID, Family and Product
// ID, new ID per changed map, sorted by old ID and Family ID for the lookups
// of the references in other subfiles.
#pragma once

#include <cstdint>
#include <vector>

namespace vuk {

struct MapIdChange {
  uint32_t oldId = 0;
  uint32_t familyId = 0;
  uint32_t productId = 0;
  uint32_t newId = 0;
};

class MapIdTable {
 public:
  void add(const MapIdChange& change) { changes_.push_back(change); }
  bool empty() const { return changes_.empty(); }
  // Sorts by old ID, then Family ID; before any lookup.
  void sort();
  // The old IDs that more than one map had, once per neighbouring pair.
  std::vector<uint32_t> repeatedIds() const;

  // The change of the map with this old ID and Family ID; none when there is none.
  const MapIdChange* find(uint32_t oldId, uint32_t familyId) const;
  // The change of a map with this old ID, whatever its Family ID; repeated is
  // set when more than one map had the ID.
  const MapIdChange* findById(uint32_t oldId, bool& repeated) const;

 private:
  std::vector<MapIdChange> changes_;
};

}  // namespace vuk

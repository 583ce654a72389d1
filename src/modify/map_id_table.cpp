/*
 * Keeps the ID changes in one vector and answers lookups by binary search, so sort() has to run
 * after the last add() and before find, findById or repeatedIds. Ordering by Family ID within an
 * old ID puts maps that shared an old ID side by side, which the repeat checks depend on.
 */
#include "modify/map_id_table.h"

#include <algorithm>

namespace vuk {

namespace {

bool before(const MapIdChange& a, const MapIdChange& b) {
  return a.oldId != b.oldId ? a.oldId < b.oldId : a.familyId < b.familyId;
}

}  // namespace

void MapIdTable::sort() { std::stable_sort(changes_.begin(), changes_.end(), before); }

std::vector<uint32_t> MapIdTable::repeatedIds() const {
  std::vector<uint32_t> ids;
  for (size_t i = 1; i < changes_.size(); ++i)
    if (changes_[i].oldId == changes_[i - 1].oldId) ids.push_back(changes_[i].oldId);
  return ids;
}

const MapIdChange* MapIdTable::find(uint32_t oldId, uint32_t familyId) const {
  const MapIdChange key{oldId, familyId, 0, 0};
  auto it = std::lower_bound(changes_.begin(), changes_.end(), key, before);
  return it != changes_.end() && it->oldId == oldId && it->familyId == familyId ? &*it : nullptr;
}

const MapIdChange* MapIdTable::findById(uint32_t oldId, bool& repeated) const {
  auto it = std::lower_bound(changes_.begin(), changes_.end(), oldId,
                             [](const MapIdChange& change, uint32_t id) { return change.oldId < id; });
  repeated = false;
  if (it == changes_.end() || it->oldId != oldId) return nullptr;
  // lower_bound lands on the first change of a run, so one look at the next element tells whether
  // the ID repeats.
  repeated = std::next(it) != changes_.end() && std::next(it)->oldId == oldId;
  return &*it;
}

}  // namespace vuk

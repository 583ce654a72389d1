#include "io/temporary_files.h"

#include <atomic>
#include <cstring>

#include "io/platform.h"

namespace vuk {

namespace {

// A run holds a few temporary files at once: one image per map in progress,
// a text file or two. A signal handler may take no lock and allocate
// nothing, so the names live in fixed places, each with a state that says
// whether its name is complete.
constexpr int placeCount = 64;
constexpr size_t longestPath = 4096;
enum : int { placeFree = 0, placeFilling = 1, placeHeld = 2 };

struct Place {
  std::atomic<int> state{placeFree};
  char path[longestPath];
};

Place places[placeCount];

// The one folder bundle a run writes at a time, removed whole.
Place folderPlace;

void removeTemporaries() {
  for (Place& place : places)
    if (place.state.load(std::memory_order_acquire) == placeHeld) removeFileAtSignal(place.path);
  if (folderPlace.state.load(std::memory_order_acquire) == placeHeld) removeFolderTreeAtSignal(folderPlace.path);
}

}  // namespace

void removeTemporariesOnSignals() { callOnEndingSignals(removeTemporaries); }

int rememberTemporary(const std::string& path) {
  if (path.size() >= longestPath) return -1;
  for (int number = 0; number < placeCount; ++number) {
    Place& place = places[number];
    int expected = placeFree;
    if (!place.state.compare_exchange_strong(expected, placeFilling, std::memory_order_acquire)) continue;
    std::memcpy(place.path, path.c_str(), path.size() + 1);
    place.state.store(placeHeld, std::memory_order_release);
    return number;
  }
  return -1;
}

void forgetTemporary(int number) {
  if (number >= 0 && number < placeCount) places[number].state.store(placeFree, std::memory_order_release);
}

bool rememberTemporaryFolder(const std::string& path) {
  int expected = placeFree;
  if (path.size() >= longestPath ||
      !folderPlace.state.compare_exchange_strong(expected, placeFilling, std::memory_order_acquire))
    return false;
  std::memcpy(folderPlace.path, path.c_str(), path.size() + 1);
  folderPlace.state.store(placeHeld, std::memory_order_release);
  return true;
}

void forgetTemporaryFolder() { folderPlace.state.store(placeFree, std::memory_order_release); }

}  // namespace vuk

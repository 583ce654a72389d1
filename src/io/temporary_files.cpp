#include "io/temporary_files.h"

#include <atomic>
#include <cstring>

#include "io/platform.h"

namespace vuk {

namespace {

// A run holds a few temporary files at once: one image per map in progress,
// a text file or two. A signal handler may take no lock and allocate
// nothing, so the names live in fixed places, each with a state that says
// whether its name is complete and whether its file is being created.
constexpr int placeCount = 64;
constexpr size_t longestPath = 4096;
enum : int { placeFree = 0, placeFilling = 1, placeCreating = 2, placeHeld = 3 };

struct Place {
  std::atomic<int> state{placeFree};
  char path[longestPath];
};

Place places[placeCount];

// The place whose file this thread is creating.
thread_local const Place* creatingHere = nullptr;

// The one folder bundle a run writes at a time, removed whole.
Place folderPlace;

void removeTemporaries() {
  for (const Place& place : places) {
    int state = place.state.load(std::memory_order_acquire);
    // A file that another thread is creating is there or not once its call
    // returns, which is waited for; one this thread was creating when the
    // signal came is there or not already.
    while (state == placeCreating && &place != creatingHere) state = place.state.load(std::memory_order_acquire);
    if (state == placeCreating || state == placeHeld) removeFileAtSignal(place.path);
  }
  if (folderPlace.state.load(std::memory_order_acquire) == placeHeld) removeFolderTreeAtSignal(folderPlace.path);
}

}  // namespace

void removeTemporariesOnSignals() { callOnEndingSignals(removeTemporaries); }

int createTemporary(const std::string& path, int& number) {
  number = -1;
  for (int n = 0; n < placeCount && path.size() < longestPath; ++n) {
    Place& place = places[n];
    int expected = placeFree;
    if (!place.state.compare_exchange_strong(expected, placeFilling, std::memory_order_acquire)) continue;
    std::memcpy(place.path, path.c_str(), path.size() + 1);
    creatingHere = &place;
    place.state.store(placeCreating, std::memory_order_release);
    const int fd = createNewFile(path);
    place.state.store(fd >= 0 ? placeHeld : placeFree, std::memory_order_release);
    // Only once the state says so: a signal between finds the place held.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    creatingHere = nullptr;
    if (fd >= 0) number = n;
    return fd;
  }
  return createNewFile(path);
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

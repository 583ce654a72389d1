#include "io/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace vuk {

namespace {

// A run holds a few temporary files at once: one image per map in progress,
// a text file or two. A signal handler may take no lock and allocate
// nothing, so the names live in fixed places, each with a state that says
// whether its name is complete.
constexpr int placeCount = 64;
enum : int { placeFree = 0, placeFilling = 1, placeHeld = 2 };

struct Place {
  std::atomic<int> state{placeFree};
  char path[PATH_MAX];
};

Place places[placeCount];

extern "C" void removeTemporariesAndEnd(int signal) {
  const int savedErrno = errno;
  for (Place& place : places)
    if (place.state.load(std::memory_order_acquire) == placeHeld) ::unlink(place.path);
  // The signal is held while its handler runs; with its usual action back,
  // it ends the process as soon as the handler returns.
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(signal, &usual, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

}  // namespace

void removeTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction before {};
    // A signal ignored by whoever started the run stays ignored.
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int rememberTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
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

}  // namespace vuk

// The progress line of a long run on a terminal: bytes written of the bytes
// expected, percent, rate, time left and the file being written, drawn on
// standard error in place at most four times a second and erased when the
// run ends, so the terminal keeps only the run's messages. The output layer
// counts every byte it writes, on whichever thread writes it; the message
// sink takes the line away before a message and lets it come back after.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace vuk {

class Progress {
 public:
  enum class Start : uint8_t {
    afterASecond,  // a run that is still writing after a second
    atOnce,        // from the first byte on (VUK_PROGRESS=1)
  };
  // Draws on stream (standard error), whose columns bound the line.
  Progress(std::FILE* stream, Start start, uint64_t expected);
  ~Progress() { erase(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether a run shows progress: VUK_PROGRESS=0 never, VUK_PROGRESS=1
  // always from the first byte, otherwise when stream is a terminal.
  static bool wanted(const char* setting, std::FILE* stream, Start& start);

  // length more bytes reached an output; any thread.
  void wrote(uint64_t length) {
    written_.fetch_add(length, std::memory_order_relaxed);
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    int64_t due = nextDraw_.load(std::memory_order_relaxed);
    if (now >= due && nextDraw_.compare_exchange_strong(due, now + redrawInterval, std::memory_order_relaxed)) draw();
  }
  // The file being written now.
  void writing(const std::string& path);

  // Prints text on stream with the line taken off the terminal first; the
  // next redraw brings it back once the text has ended its line.
  void aside(std::FILE* stream, const char* text, size_t length);
  // Takes the line off for good.
  void erase();

 private:
  static constexpr int64_t redrawInterval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::milliseconds(250)).count();
  void draw();
  void eraseLocked();

  std::FILE* stream_;
  const int64_t started_;
  const uint64_t expected_;
  std::atomic<uint64_t> written_{0};
  std::atomic<int64_t> nextDraw_;
  std::mutex mutex_;
  std::string current_;  // under mutex_
  bool drawn_ = false;   // under mutex_
  bool atLineStart_ = true;  // under mutex_: no message waits for the end of its line
};

}  // namespace vuk

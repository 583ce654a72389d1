/*
 * Builds a one-line progress display from a running byte count and redraws it in place. The
 * counting call in the header adds bytes without a lock, and the thread that wins the exchange of
 * the next draw time goes on to draw. Drawing, erasing and printing other text then take one
 * mutex, which guards the file name and the two flags for what the terminal's current line holds.
 * Text printed aside erases the line first, and drawing pauses until that text ends in a line
 * feed.
 */
#include "io/progress.h"

#include <cstring>

#include "io/format.h"
#include "io/platform.h"

namespace vuk {

namespace {

int64_t nowTicks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

double ticksToSeconds(int64_t ticks) {
  return std::chrono::duration<double>(std::chrono::steady_clock::duration(ticks)).count();
}

std::string sizeText(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  // Stops at the last unit, so larger values stay in TiB; 1536 becomes "1.5 KiB".
  while (bytes >= 1024 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string timeText(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives "1:00" and 3725.4 gives
  // "1:02:05".
  const auto whole = static_cast<unsigned long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lu:%02lu:%02lu", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lu:%02lu", whole / 60, whole % 60);
  return text;
}

}  // namespace

Progress::Progress(std::FILE* stream, Start start, uint64_t expected)
    : stream_(stream),
      started_(nowTicks()),
      expected_(expected),
      nextDraw_(start == Start::atOnce ? started_
                                       : started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::seconds(1))
                                                        .count()) {}

bool Progress::wanted(const char* setting, std::FILE* stream, Start& start) {
  // Here start is left as the caller set it.
  if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
  if (setting != nullptr && std::strcmp(setting, "1") == 0) {
    start = Start::atOnce;
    return true;
  }
  start = Start::afterASecond;
  return isTerminal(stream);
}

void Progress::writing(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  current_ = printable(path);
}

void Progress::aside(std::FILE* stream, const char* text, size_t length) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The mutex is already held and is not recursive, so calling erase() here would deadlock.
  eraseLocked();
  std::fwrite(text, 1, length, stream);
  std::fflush(stream);
  // Empty text leaves the flag as it was.
  if (length != 0) atLineStart_ = text[length - 1] == '\n';
}

void Progress::draw() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!atLineStart_) return;
  const uint64_t written = written_.load(std::memory_order_relaxed);
  const double seconds = ticksToSeconds(nowTicks() - started_);
  const double rate = seconds > 0 ? static_cast<double>(written) / seconds : 0;
  // What is written may outgrow what was expected (new headers, an MPS
  // subfile); the line never claims more than 99 % before the end.
  const uint64_t total = written > expected_ ? written : expected_;
  unsigned percent = total == 0 ? 0 : static_cast<unsigned>(written * 100.0 / static_cast<double>(total));
  if (percent > 99) percent = 99;
  std::string line = sizeText(static_cast<double>(written)) + " of " + sizeText(static_cast<double>(total)) + "  " +
                     std::to_string(percent) + "%  " + sizeText(rate) + "/s";
  // The rate is the average since the start: 300 bytes left at 100 a second gives "0:03".
  if (rate > 0 && total > written) line += "  " + timeText(static_cast<double>(total - written) / rate) + " left";
  if (!current_.empty()) line += "  " + current_;
  // A line as wide as the terminal would wrap, and a redraw in place
  // would no longer reach its start.
  if (const unsigned columns = terminalColumns(stream_); columns != 0 && line.size() >= columns)
    line.resize(columns - 1);
  // Added after the cut to the terminal's width, so the escape sequence stays whole.
  line = "\r" + line + "\033[K";
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
  drawn_ = true;
}

void Progress::erase() {
  std::lock_guard<std::mutex> hold(mutex_);
  eraseLocked();
}

void Progress::eraseLocked() {
  // With no line drawn, no escape sequence reaches the stream.
  if (!drawn_) return;
  std::fputs("\r\033[K", stream_);
  std::fflush(stream_);
  drawn_ = false;
}

}  // namespace vuk

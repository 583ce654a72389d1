// Every message the tool prints goes through one sink, so the order of lines
// is the order of events. The tool prints to standard output; tests collect
// the text in memory. The sink also counts the warnings of the run.
//
// The message texts are the tool's interface: scripts read them, so they
// stay exactly as they are, their spellings included. "opion", "memeory",
// "oryginal", "charactes", "skiped" and "already exist" are kept on
// purpose; do not correct them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vuk {

class Progress;

class Messages {
 public:
  // Prints to stream (standard output for the tool), each message as soon
  // as it is made; the reasons the system gives go to errors.
  explicit Messages(std::FILE* stream, std::FILE* errors = stderr) : stream_(stream), errors_(errors) {}
  // Collects everything in text().
  Messages() = default;
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  // A formatted message as given (the format carries its own line feeds).
  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A formatted text followed by a line feed.
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void emptyLine();
  // A warning (the format carries its own "== Warning:" and line feeds),
  // counted.
  void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Counts a warning that was printed through message().
  void countWarning() { ++warnings_; }
  uint32_t warningCount() const { return warnings_; }
  // Prints what follows to stream instead: a run whose standard output
  // carries a document sends its messages to standard error.
  void divert(std::FILE* stream) { stream_ = stream; }
  // Prints around the progress line of the run from now on; none: plainly.
  void showProgress(Progress* progress) { progress_ = progress; }
  // The one message for an allocation that failed.
  void outOfMemory();
  // Why the system refused an operation on the file at path (an errno
  // value), as "vuk: path: reason" on standard error; the message of the
  // operation goes to standard output as always.
  void systemReason(const std::string& path, int error);

  // Prints what the collecting sink other holds and counts its warnings,
  // which leaves it empty: a step done ahead of its turn collects its lines,
  // and they are printed when the steps before it have ended.
  void absorb(Messages& other);

  // While a listing lives, its lines are handed over together when it ends
  // instead of one by one: a long report is no progress to watch, and a
  // hand-over a line would cost more than making the lines.
  class Listing {
   public:
    explicit Listing(Messages& messages) : messages_(messages) { ++messages_.listings_; }
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

   private:
    Messages& messages_;
  };

  // What a collecting sink holds so far, and the reasons it collected.
  const std::string& text() const { return text_; }
  const std::string& reasons() const { return reasons_; }

 private:
  void write(const char* format, va_list args);
  void put(const char* text, size_t length);
  void putReasons(const std::string& text);

  std::FILE* stream_ = nullptr;
  std::FILE* errors_ = nullptr;
  Progress* progress_ = nullptr;
  std::string text_;
  std::string reasons_;
  uint32_t listings_ = 0;  // open listings
  uint32_t warnings_ = 0;
};

}  // namespace vuk


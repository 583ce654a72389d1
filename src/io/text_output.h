// A text file written through the one output layer. Text is gathered and
// handed to the file in large pieces; every write is checked, and so is the
// close, so a full disk never leaves a truncated file that looks done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/messages.h"
#include "io/output_file.h"

namespace vuk {

class TextOutput {
 public:
  TextOutput(Messages& messages, OutputGuard* guard) : messages_(messages), file_(messages, guard) {}
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Opens name inside directory, by the rule of OutputFile::create.
  bool create(const std::string& directory, const std::string& name, bool overwrite);

  bool isOpen() const { return file_.isOpen(); }
  // The target as messages name it.
  const std::string& path() const { return file_.path(); }

  // Adds text; false once a write has failed (its message is printed then).
  bool write(std::string_view text);
  bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes what is left and gives the file its name. On failure the file is
  // dropped and "Write error, file %s.\n" has been printed, once.
  bool close();

 private:
  bool flush();

  Messages& messages_;
  OutputFile file_;
  std::string pending_;
  uint64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace vuk

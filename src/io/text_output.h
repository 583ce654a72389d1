// A text file written through the one output layer. Text is gathered and
// handed to the file in large pieces; every write is checked, and so is the
// close, so a full disk never leaves a truncated file that looks done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/file_error.h"
#include "io/output_file.h"

namespace vuk {

class TextOutput {
 public:
  explicit TextOutput(OutputGuard* guard) : file_(guard) {}
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Opens name inside directory, by the rule of OutputFile::create.
  FileError create(const std::string& directory, const std::string& name, bool overwrite);

  bool isOpen() const { return file_.isOpen(); }
  // The target as messages name it.
  const std::string& path() const { return file_.path(); }

  // Adds text. Once a write has failed (FileFailure::write, or
  // FileFailure::outOfMemory when the text cannot be held), every later
  // call gives that failure again.
  FileError write(std::string_view text);
  FileError print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes what is left and gives the file its name. On failure the file is
  // dropped.
  FileError close();

 private:
  FileError flush();

  OutputFile file_;
  std::string pending_;
  uint64_t position_ = 0;
  FileError failure_;
};

}  // namespace vuk

// A failed file operation as a value: what failed and the file it names.
// (Two failures of writing an image name no file: too large a file and no
// memory; they travel the same way.)
// The I/O layer makes these where an operation fails and prints nothing; the
// error travels back to the code that decides what it means for the run
// (skip the map, end the command, roll an edit back), which prints it once.
// The texts of file failures are spelt here and nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "io/messages.h"

namespace vuk {

enum class FileFailure : uint8_t {
  none,            // the operation succeeded
  open,            // "Open error, file %s.\n"
  create,          // "Create output file error, file %s.\n"
  read,            // "Read error, file %s.\n"
  seek,            // "Seek error, file %s.\n"
  write,           // "Write error, file %s.\n"
  readStructure,   // "Read structure error, file %s.\n": the blocks of a subfile do not hold it
  writeStructure,  // "Write structure error, file %s.\n": the layout of a file cannot hold what is asked
  outputExists,    // "Output file already exist, file %s.\n"
  outputIsInput,   // "Output file is one of the input files, file %s.\n"
  wrongData,       // "Read, wrong data in file %s.\n": a subfile lacks its signature
  tooLarge,        // "Total file length too big.\n", naming no file: the format cannot address it
  outOfMemory,     // "Out of memeory.\n", naming no file
};

class [[nodiscard]] FileError {
 public:
  // Success.
  FileError() = default;
  // The failure for the file named path; reason is the system's error number
  // (errno) when the system gave one worth showing.
  FileError(FileFailure failure, std::string path, int reason = 0)
      : failure_(failure), path_(std::move(path)), reason_(reason) {}

  bool failed() const { return failure_ != FileFailure::none; }
  FileFailure failure() const { return failure_; }
  const std::string& path() const { return path_; }
  int reason() const { return reason_; }

 private:
  FileFailure failure_ = FileFailure::none;
  std::string path_;
  int reason_ = 0;
};

// Prints the message of error to messages, with the system's reason on
// standard error when it has one; nothing for success. True when error is a
// failure, so a caller that decides writes
//   if (reportFailure(messages, file.readAt(...))) return false;
bool reportFailure(Messages& messages, const FileError& error);

}  // namespace vuk

// A new folder of files written as one output (a map bundle): it is made
// under a temporary name beside its target, filled, and takes the target's
// name only when it is complete. An existing folder of that name is
// replaced only then; until then, and when anything fails, it stays as it
// was, and the temporary folder goes (on a signal too). A target that holds
// a file the run reads is refused.
#pragma once

#include <string>

#include "io/file_error.h"
#include "io/output_guard.h"

namespace vuk {

class OutputFile;

class OutputFolder {
 public:
  explicit OutputFolder(OutputGuard* guard) : guard_(guard) {}
  // A folder that was not committed is removed with all it holds.
  ~OutputFolder() { discard(); }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Makes the temporary folder beside target. FileFailure::outputIsInput
  // when target holds an input of the run, FileFailure::create (with the
  // system's reason) when no folder can be made; both count with the guard.
  FileError create(const std::string& target);

  // The folder the files are written into until the commit.
  const std::string& path() const { return temporary_; }
  // Makes a folder inside it (name relative to it).
  FileError makeFolder(const std::string& name) const;
  // Opens file as a new file inside it (name relative to it), written
  // under its own name: the folder is the temporary. Messages name it as
  // it will be in the target.
  FileError createFile(OutputFile& file, const std::string& name) const;

  // The folder takes the target's name, replacing a folder of that name.
  // FileFailure::create (counted) when it cannot; the output is discarded.
  FileError commit();
  void discard();

 private:
  FileError createFailed(int error);
  // path is a folder itself, not a link to one.
  static bool isFolderEntry(const std::string& path);

  OutputGuard* guard_;
  std::string target_;
  std::string temporary_;
};

}  // namespace vuk

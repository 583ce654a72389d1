// The one rule by which every output file is created, and the one way it is
// written. A new file is written under a temporary name in the folder of its
// target and takes the target's name only when the command commits it: an
// output that fails leaves an existing file of that name as it was and no
// temporary file behind, also when a signal ends the run. No output ever
// replaces a file the run reads. Failures come back as FileErrors naming the
// target, never the temporary file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/file_error.h"
#include "io/output_guard.h"
#include "io/write_behind.h"

namespace vuk {

// The name an output gets inside the output directory: "out" and "out/" both
// give out/a.img; an empty directory leaves the name as it is.
std::string joinOutputPath(const std::string& directory, const std::string& name);

class OutputFile {
 public:
  // Every target is checked against guard (none checks nothing), which also
  // counts the outputs that could not be created.
  explicit OutputFile(OutputGuard* guard) : guard_(guard) {}
  // An output that was not committed is discarded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output for writing. When overwriting is not allowed and an
  // entry of that name exists, fails with FileFailure::outputExists and
  // leaves it untouched. A target that is or leads to an input of the run is
  // refused with FileFailure::outputIsInput; FileFailure::create (with the
  // system's reason) when no file can be made beside the target. Both count
  // with the guard as outputs that could not be made.
  //
  // A target that is a symbolic link replaces the file the link points to,
  // and the link stays: the user named that file. A target that exists and
  // is neither a regular file nor a link (a device such as /dev/null, a
  // pipe) is written directly.
  FileError create(const std::string& path, bool overwrite);
  // The same inside the output directory, with one difference: a link in
  // the folder is replaced itself, never followed out of the folder.
  FileError createIn(const std::string& directory, const std::string& name, bool overwrite);
  // A new file path, written directly under its name: for a file inside a
  // folder that is itself written under a temporary name and goes whole on
  // failure or a signal (an OutputFolder). Messages name it shownAs.
  // FileFailure::outputExists when path exists, FileFailure::create
  // (counted) when it cannot be made.
  FileError createNew(const std::string& path, const std::string& shownAs);

  bool isOpen() const { return fd_ >= 0; }
  // The target as messages name it.
  const std::string& path() const { return target_; }

  // Writes length bytes at position. FileFailure::seek or FileFailure::write
  // (with the system's reason).
  FileError writeAt(const void* buffer, uint64_t position, size_t length);

  // Lets startWriteAt hand its writes to the run's background writer; none
  // (the default) writes at once.
  void writeInBackground(WriteBehind* writes) { writes_ = writes; }
  // Writes length bytes at position in the background where it can, so the
  // caller fills another buffer meanwhile: the buffer must stay as it is
  // until the write's ticket (0 for a write made at once) has been waited
  // for. Every other call of this file waits for all its writes first. A
  // background write that failed makes every call that waits, from then on,
  // fail with FileFailure::write. When sum is given, it receives the sum of
  // the bytes (byteSum), made by whichever thread writes them: it holds once
  // the ticket has been waited for.
  FileError startWriteAt(const void* buffer, uint64_t position, size_t length, uint64_t& ticket,
                         uint32_t* sum = nullptr);
  // Waits for the writes up to ticket; FileFailure::write, with the system's
  // reason, when one of them failed.
  FileError waitForWrite(uint64_t ticket);
  FileError waitForWrites() { return waitForWrite(lastTicket_); }
  // Waits for every write and lets a failure go: for a writer that gives up
  // and frees its buffers.
  void abandonWrites();

  // Reads length bytes written before at position; false when they cannot
  // be read back (a device or a pipe as target).
  bool readBack(void* buffer, uint64_t position, size_t length);

  // The written file takes the target's name. FileFailure::write when the
  // data cannot be completed, FileFailure::create (counted with the guard)
  // when the target cannot be replaced, FileFailure::outputExists when
  // overwriting is not allowed and another file took the name since the
  // output was opened; the output is discarded then.
  FileError commit();

  // Drops what was written: the temporary file goes, the target stays as it
  // was (a target written directly keeps what reached it).
  void discard();

 private:
  FileError open(const std::string& path, bool overwrite, bool followTargetLink);
  // The create error with its reason, counted.
  FileError createFailed(int error);
  FileError failure(FileFailure kind, int reason = 0) const { return FileError(kind, target_, reason); }

  OutputGuard* guard_;
  std::string target_;     // as given, for messages
  std::string final_;      // the file that is replaced: the target or the end of its links
  std::string temporary_;  // empty when the target is written directly
  int temporaryNumber_ = -1;  // for removal on a signal
  bool replaces_ = false;     // the temporary file may replace a file of the target's name
  int fd_ = -1;
  WriteBehind* writes_ = nullptr;
  uint64_t lastTicket_ = 0;  // of the last write handed to writes_
  std::atomic<int> backgroundFailure_{0};  // the reason of the first background write that failed
};

}  // namespace vuk

// Helpers shared by the tests: running the built tool, temporary folders,
// reading and writing whole files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "io/messages.h"

namespace vuktest {

struct RunResult {
  int exitCode = -1;   // 128 + the signal for a run that a signal ended
  std::string output;  // standard output
  std::string errors;  // standard error
};

// True in the Windows build of the tests. Tests of what only POSIX systems
// offer (resource limits, signals, fork, device files, symbolic links,
// permission bits, the immutable attribute) skip there with
// VUK_SKIP_ON_WINDOWS and the reason.
extern const bool onWindows;
#define VUK_SKIP_ON_WINDOWS(reason) \
  if (vuktest::onWindows) GTEST_SKIP() << (reason)

// The tool the tests run: the one built beside them, or the one
// VUK_TEST_BINARY names (another build, such as one with the thread
// sanitizer, or vuk.exe for a test program run under Wine).
std::string vukBinary();

// Runs the built vuk with exactly these arguments (no shell), in workDir
// when it is not empty.
RunResult runVuk(const std::vector<std::string>& args, const std::string& workDir = "");

// The same with no file allowed to grow beyond maxFileBytes: a write past
// it fails as on a full disk. POSIX only.
RunResult runVukWithFileLimit(const std::vector<std::string>& args, const std::string& workDir,
                              uint64_t maxFileBytes);

// Starts the built vuk in workDir without waiting for it; its output goes
// nowhere. The caller waits for the process. POSIX only.
pid_t startVuk(const std::vector<std::string>& args, const std::string& workDir);

// Replaces the calling process (a child) by the built vuk with these
// arguments; ends it with 127 when that fails. POSIX only.
[[noreturn]] void execVuk(const std::vector<std::string>& args);

// Path of a file in tests/data.
std::string dataPath(const std::string& name);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A folder in which no file can be made or removed while the object lives,
// for whoever runs the tests: the immutable attribute for root (whom
// permissions do not bind), no write permission for anyone else. binds()
// is false where neither holds (the test is then skipped).
class LockedFolder {
 public:
  explicit LockedFolder(std::string path);
  ~LockedFolder();
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  bool binds() const { return binds_; }

 private:
  std::string path_;
  bool immutable_ = false;
  bool binds_ = false;
};

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// Makes a sparse file of the given size; false when the file system
// refuses or stores it whole.
bool sparseFile(const std::string& path, uint64_t size);

// Makes a device at path that takes no byte (as /dev/full): outputs in a
// folder replace a link there instead of following it, so a full device
// must stand in the folder itself. False where no device can be made (a
// user who is not root).
bool makeFullDevice(const std::string& path);

// A sink that prints to standard output, for code whose messages a test
// captures with captureOutput.
vuk::Messages& stdoutSink();

// What action prints on standard output.
std::string captureOutput(const std::function<void()>& action);

// A file loaded as the tool loads its inputs, with what loading printed.
// Built from bytes, it is written to a temporary folder first.
struct LoadedImage {
  TempDir dir;
  vuk::ImgFile file;
  bool loaded = false;
  std::string output;
  uint32_t warnings = 0;  // counted while loading
  explicit LoadedImage(const std::vector<uint8_t>& bytes, bool verbose = false);
  explicit LoadedImage(const std::string& path, bool verbose = false);

 private:
  void load(bool verbose);
};

// The banner every run starts with.
std::string banner();

}  // namespace vuktest

// Helpers shared by the tests: running the built tool, temporary folders,
// reading and writing whole files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "io/file_error.h"
#include "io/messages.h"

namespace vuktest {

struct RunResult {
  int exitCode = -1;   // 128 + the signal for a run that a signal ended
  std::string output;  // standard output
  std::string errors;  // standard error
  // Why the run could not be made as asked (the user nobody cannot reach
  // the tool or the folder); the test then skips with it.
  std::string skipReason;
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
// nowhere. The caller waits for it with waitVuk.
pid_t startVuk(const std::vector<std::string>& args, const std::string& workDir);

// Replaces the calling process (a child) by the built vuk (or the copy of
// it at binary) with these arguments; ends it with 127 when that fails.
// POSIX only.
[[noreturn]] void execVuk(const std::vector<std::string>& args, std::string binary = "");

// Whether strace can trace a run here (it needs ptrace); the tests that
// inject faults, signals or delays into the system calls of a run skip
// otherwise.
bool straceUsable();
// Runs the built vuk under strace -f with these options, such as
// {"-e", "inject=openat:signal=SIGINT:when=3"}; strace's own lines go to
// traceLog when it is given, else nowhere. The leak checker of a sanitized
// build, which cannot run under ptrace, is off. POSIX only.
RunResult runVukTraced(const std::vector<std::string>& straceOptions, const std::vector<std::string>& args,
                       const std::string& workDir, const std::string& traceLog = "/dev/null");

// Waits for a run startVuk started: its exit code, 128 + the signal for a
// run that a signal ended.
int waitVuk(pid_t pid);

// Whether a run startVuk started is still under way; does not wait.
bool vukRunning(pid_t pid);

// Runs body in a child process in which no file may grow beyond
// maxFileBytes (a write past it fails as on a full disk); true when the
// child ended and body returned true. POSIX only.
bool inChildWithFileLimit(uint64_t maxFileBytes, const std::function<bool()>& body);

// Runs a command line through the shell: its exit code, 128 + the signal
// for one that a signal ended. POSIX only.
int shellExitCode(const std::string& command);
// The same, with what the command prints on standard output. POSIX only.
RunResult shellOutput(const std::string& command);

// Makes a named pipe; false where there are none.
bool makeFifo(const std::string& path);

// An exclusive lock of the whole file held while the object lives (or
// until release), of the kind the tool takes before it edits a file, and
// not inherited by the runs the test starts. held() is false where no such
// lock can be taken (the test is then skipped).
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::string& path);
  ~HeldFileLock();
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;
  bool held() const { return fd_ >= 0; }
  void release();
  // Whether another process holds the exclusive lock of the file at path.
  static bool heldElsewhere(const std::string& path);

 private:
  int fd_ = -1;
};

// A small file system of 64 KiB mounted at path while the object lives; not
// mounted where this process may not mount one (mounting needs root).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& path);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  // Fills the file system up with a file of that name.
  void fill(const std::string& name) const;

 private:
  std::string path_;
  bool mounted_ = false;
};

// A memory card's file system, FAT32 (through fusefat) or exFAT (through
// exfat-fuse), made in an image file beside path and mounted at path while
// the object lives: a folder that folds case, in which each spelling of a
// name has an identity of its own. exfat-fuse mounts block devices only, so
// the exFAT image is mounted through a loop device, which needs root. Not
// mounted where FUSE, the driver, the formatter (mkfs.vfat or mformat,
// mkfs.exfat) or a loop device is missing; reason() says which.
class FatFileSystem {
 public:
  enum class Format { fat32, exfat };
  explicit FatFileSystem(const std::string& path, Format format = Format::fat32);
  ~FatFileSystem();
  FatFileSystem(const FatFileSystem&) = delete;
  FatFileSystem& operator=(const FatFileSystem&) = delete;
  bool mounted() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// A run under way, its standard output a pipe of one page that the test
// stops reading: once the pipe is full the run waits in the middle of its
// work with its temporary files open. POSIX only.
class StalledRun {
 public:
  StalledRun(const std::vector<std::string>& args, const std::string& workDir);
  ~StalledRun();
  StalledRun(const StalledRun&) = delete;
  StalledRun& operator=(const StalledRun&) = delete;
  // Reads what the run prints until text has come. Each read takes all the
  // pipe holds, so the run has the whole pipe to fill afterwards.
  bool readUntil(const std::string& text);
  // Whether the run waits for the pipe: the pipe is nearly full (a line
  // that does not fit waits whole) and stays so.
  bool stalled();
  // The signal that ended the run, or -1; the log then holds all it printed.
  int endWith(int signal);
  const std::string& log() const { return log_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string log_;
};

// Runs the built vuk in folder as the user nobody when the tests run as
// root (whom permissions do not bind), handing that user every file but
// those named in keepOwner; standard output and error together. The tool
// run so is a copy in a folder that user may enter.
RunResult runVukUnprivileged(const std::vector<std::string>& args, const std::string& folder,
                             const std::vector<std::string>& keepOwner);

// Sets an environment variable for this process and the runs it starts;
// removes it when value is null.
void setEnvironment(const char* name, const char* value);

// An environment variable set (removed, for a null value) while the object
// lives, as it was again afterwards.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setEnvironment(name, value);
  }
  ~EnvironmentSetting() { setEnvironment(name_, before_ ? before_->c_str() : nullptr); }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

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
// Writes bytes at offset into an existing file.
void writeAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// The inode of the file at path, 0 when there is none. POSIX only.
uint64_t fileIdentity(const std::string& path);

// How many files this process holds open; 0 where that cannot be had
// (Windows).
size_t openFileCount();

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

// The message error prints: "" for success.
std::string messageOf(const vuk::FileError& error);

// What action prints on standard output.
std::string captureOutput(const std::function<void()>& action);

// A file loaded as the tool loads its inputs, with what loading printed.
// Built from bytes, it is written to a temporary folder first, or to path
// when one is given.
struct LoadedImage {
  vuk::ImgFile file;
  bool loaded = false;
  std::string output;
  uint32_t warnings = 0;  // counted while loading
  explicit LoadedImage(const std::vector<uint8_t>& bytes, bool verbose = false);
  explicit LoadedImage(const std::string& path, bool verbose = false);
  LoadedImage(const std::string& path, const std::vector<uint8_t>& bytes, bool verbose = false);
  // The description of a stand-alone file as a subfile.
  const vuk::Subfile& solo() const { return *file.solo; }

 private:
  void load(bool verbose);
  std::unique_ptr<TempDir> dir_;
};

// Whether the libgarmin judge was built (where libgarmin is installed, not on
// Windows); the tests that need it skip otherwise.
bool haveGarminJudge();
// The lines the libgarmin judge prints, in its order: for {"corners", BITS,
// FILE} the objects of one image at that level with their corners, for
// {"maps", FILE...} those of every map of the files with the map each is
// in. The test fails when the judge does.
std::vector<std::string> garminObjects(const std::vector<std::string>& args);

// The banner every run starts with.
std::string banner();

// The join's warning for a map written under a new number.
std::string renumberedWarning(uint32_t from, uint32_t to, const std::string& file, const std::string& first);

}  // namespace vuktest

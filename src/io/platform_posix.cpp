// The platform calls on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <thread>

#include "io/platform.h"

namespace vuk {

namespace {

void describe(const struct stat& info, EntryStatus& status) {
  using Kind = EntryStatus::Kind;
  status.kind = S_ISREG(info.st_mode)                            ? Kind::file
                : S_ISDIR(info.st_mode)                          ? Kind::folder
                : S_ISLNK(info.st_mode)                          ? Kind::link
                : S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode) ? Kind::device
                                                                 : Kind::other;
  status.volume = static_cast<uint64_t>(info.st_dev);
  status.index = static_cast<uint64_t>(info.st_ino);
  status.permissions = static_cast<uint32_t>(info.st_mode & 07777);
  status.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

void (*signalCleanUp)() = nullptr;
std::atomic<int> signalHolds{0};
std::atomic<int> heldSignal{0};  // the signal that came during a hold

extern "C" void cleanUpAndEnd(int signal) {
  if (signalHolds.load() > 0) {
    heldSignal.store(signal);
    return;
  }
  const int savedErrno = errno;
  if (signalCleanUp != nullptr) signalCleanUp();
  // The signal is held while its handler runs; with its usual action back,
  // it ends the process as soon as the handler returns.
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(signal, &usual, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

}  // namespace

// lstat also finds a link that leads nowhere, so OutputFile::open() takes such a name as present.
bool entryStatus(const std::string& path, EntryStatus& status) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  describe(info, status);
  return true;
}

bool linkedStatus(const std::string& path, EntryStatus& status) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  describe(info, status);
  return true;
}

bool openStatus(int fd, EntryStatus& status) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  describe(info, status);
  return true;
}

int openExisting(const std::string& path, bool forUpdate) {
  // Opened without waiting, so a FIFO is refused instead of blocking until
  // a writer comes.
  const int fd = ::open(path.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  // The flag served the open alone and is cleared again, so later transfers wait as usual. Folders
  // and character devices are refused here too.
  if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) &&
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    return fd;
  ::close(fd);
  return -1;
}

int openForWriting(const std::string& path, bool readable) {
  return ::open(path.c_str(), (readable ? O_RDWR : O_WRONLY) | O_CLOEXEC);
}

// O_EXCL makes the look and the creation one step and refuses even a dangling link, so two runs
// cannot create the same file. The umask narrows 0666, to 0644 under 022.
int createNewFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// Some file systems report a failed write only at the close, so OutputFile::commit() needs this
// result before it renames.
bool closeFile(int fd) { return ::close(fd) == 0; }

// pread leaves the descriptor's own offset alone, as pwrite does below. Either may move fewer
// bytes than asked, and the caller has to go on from there.
int64_t readFileAt(int fd, void* buffer, size_t length, uint64_t position) {
  ssize_t got;
  do {
    got = ::pread(fd, buffer, length, static_cast<off_t>(position));
  } while (got < 0 && errno == EINTR);
  return got;
}

int64_t writeFileAt(int fd, const void* buffer, size_t length, uint64_t position) {
  ssize_t put;
  do {
    put = ::pwrite(fd, buffer, length, static_cast<off_t>(position));
  } while (put < 0 && errno == EINTR);
  return put;
}

bool fileEnd(int fd, uint64_t& size) {
  // Seeking finds the end of a block device too, where st_size is 0.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

bool cutFile(int fd, uint64_t size) {
  int result;
  do {
    result = ::ftruncate(fd, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// fchmod ignores the umask, so the mode arrives whole. A refusal is let go: the file then keeps
// the mode it was created with.
void copyPermissions(int fd, uint32_t permissions) { (void)::fchmod(fd, static_cast<mode_t>(permissions)); }

bool lockFile(int fd, bool shared) {
  int result;
  do {
    result = ::flock(fd, shared ? LOCK_SH : LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

uint64_t openFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  return limit.rlim_cur == RLIM_INFINITY ? 0 : static_cast<uint64_t>(limit.rlim_cur);
}

std::string linkText(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::string();
  // Links in /proc can report a size of 0, hence the 255. readlink adds no closing zero byte, so
  // its count alone sets the length.
  std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
  link.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return link;
}

// The name changes over in one step, but only within one file system, which a temporary file
// beside its target satisfies.
bool renameOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool renameNew(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Refused for an existing name, or not offered by the file system.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A new link is refused for an existing name just as well.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) return false;
  // Neither (FAT through FUSE): the name is first taken by a new empty file,
  // which only one process can create, and the move then replaces it. The
  // signals that end the run wait meanwhile, so none leaves it behind.
  const EndingSignalsHeld held;
  const int reserved = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (reserved < 0) return false;
  ::close(reserved);
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  const int reason = errno;
  ::unlink(to.c_str());
  errno = reason;
  return false;
}

bool folderLists(const std::string& folder, const std::string& name) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (name == entry->d_name) {
      found = true;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// Takes a C string because building a std::string could allocate; unlink itself is allowed in a
// signal handler.
void removeFileAtSignal(const char* path) { ::unlink(path); }

bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::FILE* openStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool folderNames(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  while (const dirent* entry = ::readdir(folder))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  ::closedir(folder);
  return true;
}

namespace {

// Removes what the folder fd holds, then the folder name in parent.
bool removeTreeAt(int parent, const char* name, int depth) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return ::unlinkat(parent, name, 0) == 0;
  DIR* folder = depth < 32 ? ::fdopendir(fd) : nullptr;
  if (folder == nullptr) {
    ::close(fd);
    return false;
  }
  bool removed = true;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (::unlinkat(fd, entry->d_name, 0) != 0 && !removeTreeAt(fd, entry->d_name, depth + 1)) removed = false;
  }
  ::closedir(folder);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

}  // namespace

bool removeFolderTree(const std::string& path) { return removeTreeAt(AT_FDCWD, path.c_str(), 0); }

void removeFolderTreeAtSignal(const char* path) {
  // Another thread of the run may still make files in it while this one
  // removes them: the folder is gone only once nothing new is left in it.
  for (int attempt = 0; attempt < 100 && !removeTreeAt(AT_FDCWD, path, 0) && errno == ENOTEMPTY; ++attempt) {
  }
}

long processNumber() { return static_cast<long>(::getpid()); }

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string nameFromConsole(const std::string& name) { return name; }

std::string storableFileName(std::string name) { return name; }

void useBinaryStandardStreams() {}

void callOnEndingSignals(void (*cleanUp)()) {
  signalCleanUp = cleanUp;
  struct sigaction action {};
  action.sa_handler = cleanUpAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction before {};
    // A signal ignored by whoever started the run stays ignored.
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  // Past the limit a write fails with EFBIG, and the output that made it
  // reports it and goes as on a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
}

void holdEndingSignals() { signalHolds.fetch_add(1); }

void releaseEndingSignals() {
  if (signalHolds.fetch_sub(1) != 1) return;
  if (const int signal = heldSignal.exchange(0); signal != 0) cleanUpAndEnd(signal);
}

void useLargePageHeap() {
  constexpr size_t largePage = size_t{2} << 20;
  constexpr size_t advised = size_t{64} << 20;
  // Blocks up to twice the advised size come from the heap, which keeps
  // freed memory for the next block instead of giving it back: the advice
  // stays with those addresses.
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * advised)) != 1) return;
  // The block below is 64 + 2 = 66 MiB: under the 128 MiB threshold it comes from the heap, and
  // under 256 MiB freeing it does not trim the heap.
  if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * advised)) != 1) return;
  // Grow the heap once by the advised size and free it again: it stays
  // reserved address space, taking memory only where it is touched.
  void* block = std::malloc(advised + largePage);
  if (block == nullptr) return;
  // Rounds up to a 2 MiB boundary: 0x1234010 becomes 0x1400000. That skips less than one large
  // page, so the spare one keeps the advised range inside the block.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + largePage - 1) & ~(uintptr_t{largePage} - 1);
  madvise(reinterpret_cast<void*>(start), advised, MADV_HUGEPAGE);
  std::free(block);
}

bool localTimeNow(std::tm& local) {
  // localtime_r need not read the time zone settings itself, so they are loaded first.
  tzset();
  const std::time_t now = std::time(nullptr);
  return localtime_r(&now, &local) != nullptr;
}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

unsigned terminalColumns(std::FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool codePageToUtf8(uint32_t codePage, const std::string& bytes, std::string& utf8) {
  const std::string name = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = bytes;
  std::string out(bytes.size() * 4 + 4, '\0');
  char* from = in.data();
  size_t left = in.size();
  char* to = out.data();
  size_t room = out.size();
  const bool converted = iconv(converter, &from, &left, &to, &room) != static_cast<size_t>(-1) && left == 0;
  iconv_close(converter);
  if (!converted) return false;
  utf8.assign(out.data(), out.size() - room);
  return true;
}

unsigned usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// Both the tasks ready to run right now (this one left out) and the load of
// the last minute must say so, since a moment's count alone often catches a
// passing process: on such a machine a second thread waits for its turns
// and costs the command more than it saves.
bool processorsTaken(unsigned usable) {
#if defined(__linux__)
  if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
    double lastMinute = 0;
    unsigned running = 0;
    const bool read = std::fscanf(load, "%lf %*f %*f %u", &lastMinute, &running) == 2;
    std::fclose(load);
    return read && running > usable - 1 && lastMinute > usable - 0.5;
  }
#endif
  (void)usable;
  return false;
}

}  // namespace vuk

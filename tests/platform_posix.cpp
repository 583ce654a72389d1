// The test support that differs by system, here for Linux and other POSIX
// systems: running the tool, child processes, temporary folders, locks,
// locked folders, small file systems, sparse files and devices.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "test_support.h"

namespace vuktest {

const bool onWindows = false;

namespace {

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
    text.append(buffer, static_cast<size_t>(got));
  return text;
}

// Replaces the calling process by the built vuk with args, run through the
// program and options of prefix when it is not empty.
[[noreturn]] void execWith(const std::vector<std::string>& prefix, const std::vector<std::string>& args,
                           const std::string& binary = "") {
  std::vector<std::string> copies(prefix);
  copies.push_back(binary.empty() ? vukBinary() : binary);
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (!prefix.empty()) {
    // The leak checker stops under ptrace.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
  }
  // The tool starts as a shell starts a command in the foreground: a test
  // program started in the background by a script inherits an ignored
  // SIGINT, which the tool would keep ignoring.
  signal(SIGINT, SIG_DFL);
  execvp(argv[0], argv.data());
  _exit(127);
}

std::vector<std::string> straceCommand(const std::vector<std::string>& options, const std::string& log) {
  std::vector<std::string> command{"strace", "-f", "-o", log};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back("--");
  return command;
}

RunResult runLimited(const std::vector<std::string>& args, const std::string& workDir, uint64_t maxFileBytes,
                     const std::vector<std::string>& prefix = {}) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  // Standard error goes to a file of its own, read when the run has ended.
  std::FILE* errors = std::tmpfile();
  if (errors == nullptr) throw std::runtime_error("tmpfile");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(fileno(errors), 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    if (maxFileBytes != 0) {
      // SIGXFSZ has its usual action, which ends a process that does not
      // handle it.
      signal(SIGXFSZ, SIG_DFL);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(maxFileBytes);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execWith(prefix, args);
  }
  close(pipeFds[1]);
  RunResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = exitCodeOf(status);
  result.errors = readAll(fileno(errors));
  std::fclose(errors);
  return result;
}

}  // namespace

void execVuk(const std::vector<std::string>& args, std::string binary) { execWith({}, args, binary); }

bool straceUsable() {
  static const bool usable = std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0;
  return usable;
}

RunResult runVukTraced(const std::vector<std::string>& straceOptions, const std::vector<std::string>& args,
                       const std::string& workDir, const std::string& traceLog) {
  return runLimited(args, workDir, 0, straceCommand(straceOptions, traceLog));
}

pid_t startVuk(const std::vector<std::string>& args, const std::string& workDir) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    execVuk(args);
  }
  return pid;
}

RunResult runVuk(const std::vector<std::string>& args, const std::string& workDir) {
  return runLimited(args, workDir, 0);
}

RunResult runVukWithFileLimit(const std::vector<std::string>& args, const std::string& workDir,
                              uint64_t maxFileBytes) {
  return runLimited(args, workDir, maxFileBytes);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vuktest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

LockedFolder::LockedFolder(std::string path) : path_(std::move(path)) {
  if (geteuid() == 0) {
    int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  } else {
    chmod(path_.c_str(), 0555);
  }
  // Whether it holds: a file made in it must fail.
  const std::string probe = path_ + "/.probe";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  binds_ = fd < 0;
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
  }
}

LockedFolder::~LockedFolder() {
  if (immutable_) {
    int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  } else {
    chmod(path_.c_str(), 0755);
  }
}

uint64_t fileIdentity(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

size_t openFileCount() {
  size_t count = 0;
  std::error_code failed;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", failed), end; !failed && entry != end;
       entry.increment(failed))
    ++count;
  return count;
}

bool sparseFile(const std::string& path, uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  struct stat info;
  ok = ok && ::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_blocks) * 512 < size / 2;
  ::close(fd);
  return ok;
}

bool makeFullDevice(const std::string& path) {
  struct stat full;
  return stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode) &&
         mknod(path.c_str(), S_IFCHR | 0666, full.st_rdev) == 0;
}

int waitVuk(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return exitCodeOf(status);
}

bool vukRunning(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

bool inChildWithFileLimit(uint64_t maxFileBytes, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // A write past the limit fails with EFBIG instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(maxFileBytes);
    _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 && body() ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void setEnvironment(const char* name, const char* value) {
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

int shellExitCode(const std::string& command) { return exitCodeOf(std::system(command.c_str())); }

RunResult shellOutput(const std::string& command) {
  RunResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  result.exitCode = exitCodeOf(pclose(pipe));
  return result;
}

bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

HeldFileLock::HeldFileLock(const std::string& path) {
  // Not inherited by vuk, which would then hold the lock as well.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) release();
}

HeldFileLock::~HeldFileLock() { release(); }

bool HeldFileLock::heldElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool held = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (fd >= 0) ::close(fd);
  return held;
}

void HeldFileLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SmallFileSystem::SmallFileSystem(const std::string& path) : path_(path) {
  std::filesystem::create_directory(path_);
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill(const std::string& name) const {
  const int fd = ::open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<char> page(4096, 'f');
  while (::write(fd, page.data(), page.size()) > 0) {
  }
  while (::write(fd, page.data(), 1) > 0) {
  }
  ::close(fd);
}

namespace {

// Put before a shell command that names a formatter or a driver: they are
// in the administrator's folders, which a user's search path may leave out.
const std::string adminPath = "PATH=\"$PATH:/usr/sbin:/sbin\"; ";

bool found(const char* program) {
  return shellExitCode(adminPath + "command -v " + program + " >/dev/null 2>&1") == 0;
}

// Makes and mounts the FAT32 image; the reason when it cannot.
std::string mountFat32(const std::string& image, const std::string& path) {
  const bool vfat = found("mkfs.vfat");
  if (!found("fusefat")) return "fusefat is not installed";
  if (!vfat && !found("mformat")) return "neither mkfs.vfat (dosfstools) nor mformat (mtools) is installed";
  // Clusters of one sector, so that 40 MiB hold enough for FAT32.
  const std::string format = vfat ? "mkfs.vfat -F 32 -s 1 '" + image + "'" : "mformat -F -c 1 -i '" + image + "' ::";
  if (shellExitCode(adminPath + "truncate -s 40M '" + image + "' && " + format + " >/dev/null 2>&1") != 0)
    return "no FAT32 image could be made";
  if (shellExitCode(adminPath + "fusefat -o rw+ '" + image + "' '" + path + "' >/dev/null 2>&1") != 0)
    return "fusefat could not mount a FAT32 image";
  return "";
}

// Makes the exFAT image and mounts it through a loop device, which is let
// go as soon as it is mounted: the system then detaches it by itself when
// the file system is unmounted.
std::string mountExfat(const std::string& image, const std::string& path) {
  if (!found("mount.exfat-fuse")) return "exfat-fuse is not installed";
  if (!found("mkfs.exfat")) return "mkfs.exfat (exfatprogs) is not installed";
  if (!found("losetup")) return "losetup is not installed";
  if (shellExitCode(adminPath + "truncate -s 40M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null 2>&1") != 0)
    return "no exFAT image could be made";
  RunResult loop = shellOutput(adminPath + "losetup -f --show '" + image + "' 2>/dev/null");
  while (!loop.output.empty() && loop.output.back() == '\n') loop.output.pop_back();
  if (loop.exitCode != 0 || loop.output.empty())
    return "no loop device could be set up for exfat-fuse, which mounts block devices only";
  const bool mountedHere = shellExitCode(adminPath + "mount.exfat-fuse '" + loop.output + "' '" + path + "' >/dev/null 2>&1") == 0;
  shellExitCode(adminPath + "losetup -d '" + loop.output + "' 2>/dev/null");
  return mountedHere ? "" : "exfat-fuse could not mount an exFAT image";
}

}  // namespace

FatFileSystem::FatFileSystem(const std::string& path, Format format) : path_(path) {
  std::filesystem::create_directory(path_);
  const bool fat32 = format == Format::fat32;
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    reason_ = "/dev/fuse cannot be used here";
    return;
  }
  reason_ = fat32 ? mountFat32(path_ + ".fat32", path_) : mountExfat(path_ + ".exfat", path_);
  struct stat folder, above;
  if (reason_.empty() && (stat(path_.c_str(), &folder) != 0 ||
                          stat(std::filesystem::path(path_).parent_path().c_str(), &above) != 0 ||
                          folder.st_dev == above.st_dev))
    reason_ = std::string(fat32 ? "fusefat" : "exfat-fuse") + " mounted nothing";
}

FatFileSystem::~FatFileSystem() {
  if (mounted() && std::system(("fusermount -u '" + path_ + "' 2>/dev/null").c_str()) != 0)
    ::umount2(path_.c_str(), MNT_DETACH);
}

StalledRun::StalledRun(const std::vector<std::string>& args, const std::string& workDir) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  fcntl(fds[0], F_SETPIPE_SZ, 4096);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    execVuk(args);
  }
  close(fds[1]);
  out_ = fds[0];
}

StalledRun::~StalledRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(out_);
}

bool StalledRun::readUntil(const std::string& text) {
  char buffer[65536];
  while (log_.find(text) == std::string::npos) {
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) return false;
    log_.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool StalledRun::stalled() {
  const int capacity = fcntl(out_, F_GETPIPE_SZ);
  int before = -1;
  for (int i = 0; i < 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int queued = 0;
    if (ioctl(out_, FIONREAD, &queued) != 0) return false;
    if (queued == before && queued > capacity - 512) return true;
    before = queued;
  }
  return false;
}

int StalledRun::endWith(int signal) {
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  char buffer[65536];
  for (ssize_t got; (got = read(out_, buffer, sizeof buffer)) > 0;) log_.append(buffer, static_cast<size_t>(got));
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

namespace {

// The user nobody may not reach the build (a checkout in a home of mode
// 0700, such as /root): the tool it runs is a copy in a folder of its own,
// made once for the test process and removed with it.
const std::string& unprivilegedTool() {
  static const TempDir folder;
  static const std::string tool = [] {
    const std::string path = folder.file("vuk");
    std::filesystem::copy_file(vukBinary(), path);
    chmod(folder.path().c_str(), 0755);
    chmod(path.c_str(), 0755);
    return path;
  }();
  return tool;
}

constexpr int unreachable = 125;

}  // namespace

RunResult runVukUnprivileged(const std::vector<std::string>& args, const std::string& folder,
                             const std::vector<std::string>& keepOwner) {
  if (geteuid() != 0) return runVuk(args, folder);
  const std::string tool = unprivilegedTool();
  // The user nobody may enter the folder and read every file; it owns, and
  // so may write, all but the ones kept.
  chmod(folder.c_str(), 0755);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(keepOwner.begin(), keepOwner.end(), name) != keepOwner.end()) continue;
    if (chown(entry.path().c_str(), 65534, 65534) != 0) throw std::runtime_error("chown");
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      std::printf("the tests cannot become the user nobody");
      _exit(unreachable);
    }
    // A temporary folder under a home nobody cannot enter.
    for (const std::string& path : {folder, tool}) {
      if (access(path.c_str(), X_OK) != 0) {
        std::printf("the user nobody cannot reach %s", path.c_str());
        std::fflush(stdout);
        _exit(unreachable);
      }
    }
    if (chdir(folder.c_str()) != 0) _exit(unreachable);
    execVuk(args, tool);
  }
  close(pipeFds[1]);
  RunResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = exitCodeOf(status);
  if (result.exitCode == unreachable) result.skipReason = result.output;
  return result;
}

}  // namespace vuktest

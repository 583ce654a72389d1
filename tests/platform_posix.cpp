// The test support that differs by system, here for Linux and other POSIX
// systems: running the tool, temporary folders, locked folders, sparse
// files and devices.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "test_support.h"

namespace vuktest {

const bool onWindows = false;

namespace {

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
    text.append(buffer, static_cast<size_t>(got));
  return text;
}

RunResult runLimited(const std::vector<std::string>& args, const std::string& workDir, uint64_t maxFileBytes) {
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
      // A write past the limit fails with EFBIG instead of ending the process.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(maxFileBytes);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execVuk(args);
  }
  close(pipeFds[1]);
  RunResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.errors = readAll(fileno(errors));
  std::fclose(errors);
  return result;
}

}  // namespace

void execVuk(const std::vector<std::string>& args) {
  std::string binary = vukBinary();
  std::vector<std::string> copies(args);
  std::vector<char*> argv{binary.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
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

}  // namespace vuktest

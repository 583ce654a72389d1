#include "test_support.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "img/load.h"
#include "io/messages.h"

namespace vuktest {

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
  std::string binary = VUK_BINARY;
  // Another build of the tool, such as one with the thread sanitizer.
  if (const char* other = getenv("VUK_TEST_BINARY"); other != nullptr && *other != '\0') binary = other;
  std::vector<std::string> copies(args);
  std::vector<char*> argv{binary.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The tool starts as a shell starts a command in the foreground: a test
  // program started in the background by a script inherits an ignored
  // SIGINT, which the tool would keep ignoring.
  signal(SIGINT, SIG_DFL);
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

std::string dataPath(const std::string& name) { return std::string(VUK_TEST_DATA) + "/" + name; }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vuktest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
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

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  // In one piece: byte by byte, tens of megabytes took seconds under the
  // sanitizers.
  const std::streamoff size = in.tellg();
  if (size >= 0 && in.seekg(0)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (in.read(reinterpret_cast<char*>(bytes.data()), size) && in.gcount() == size) return bytes;
    in.clear();
    in.seekg(0);
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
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

vuk::Messages& stdoutSink() {
  static vuk::Messages sink(stdout);
  return sink;
}

std::string captureOutput(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

LoadedImage::LoadedImage(const std::vector<uint8_t>& bytes, bool verbose) : file(dir.file("t.img")) {
  writeFile(file.path, bytes);
  load(verbose);
}

LoadedImage::LoadedImage(const std::string& path, bool verbose) : file(path) { load(verbose); }

void LoadedImage::load(bool verbose) {
  vuk::Messages sink;
  vuk::LoadSettings settings;
  settings.verbose = verbose;
  loaded = vuk::loadImgFile(file, settings, sink);
  output = sink.text();
  warnings = sink.warningCount();
}

std::string banner() { return "vuk v0.8.220.853b\n\n"; }

}  // namespace vuktest

#include "test_support.h"

#include <fcntl.h>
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

#include "img/load.h"
#include "io/messages.h"

namespace vuktest {

namespace {

RunResult runLimited(const std::vector<std::string>& args, const std::string& workDir, uint64_t maxFileBytes) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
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
    std::vector<char*> argv;
    std::string binary = VUK_BINARY;
    // Another build of the tool, such as one with the thread sanitizer.
    if (const char* other = getenv("VUK_TEST_BINARY"); other != nullptr && *other != '\0') binary = other;
    argv.push_back(binary.data());
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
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
  return result;
}

}  // namespace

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

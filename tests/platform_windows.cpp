// The test support that differs by system, here for Windows: the tool runs
// through CreateProcessW with its arguments quoted as the C runtime splits
// them, standard output and standard error going to files of their own.
// What only POSIX systems offer is refused; the tests that need it skip.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "test_support.h"

namespace vuktest {

const bool onWindows = true;

namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted when it is empty or holds a blank or a quote; inside the quotes a
// quote is escaped by a backslash, and backslashes before a quote or the
// closing quote are doubled.
void appendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A file the child inherits as standard output or error, removed when the
// object goes.
class CaptureFile {
 public:
  CaptureFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"vuk", 0, name) == 0)
      throw std::runtime_error("GetTempFileNameW");
    name_ = name;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    handle_ = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW");
  }
  ~CaptureFile() {
    CloseHandle(handle_);
    DeleteFileW(name_.c_str());
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  HANDLE handle() const { return handle_; }

  std::string text() const {
    std::string out;
    LARGE_INTEGER start{};
    SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle_, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    return out;
  }

 private:
  std::wstring name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Starts the built vuk with its standard handles; false when it cannot be
// started.
bool startProcess(const std::vector<std::string>& args, const std::string& workDir, HANDLE output, HANDLE errors,
                  PROCESS_INFORMATION& process) {
  const std::wstring binary = wide(vukBinary());
  std::wstring line;
  appendArgument(line, binary);
  for (const std::string& arg : args) appendArgument(line, wide(arg));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output != nullptr ? output : input;
  startup.hStdError = errors != nullptr ? errors : input;
  const std::wstring folder = wide(workDir);
  // Wine on a busy machine now and then fails to start a process that
  // starts the next moment: a few tries, so that a test fails for what the
  // tool does, not for the start.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && started == FALSE; ++attempt) {
    if (attempt != 0) Sleep(200);
    started = CreateProcessW(binary.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  }
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  return started != FALSE;
}

int waitFor(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

// The runs startVuk started, by process id, until they are waited for.
std::map<pid_t, HANDLE>& startedRuns() {
  static std::map<pid_t, HANDLE> runs;
  return runs;
}

}  // namespace

RunResult runVuk(const std::vector<std::string>& args, const std::string& workDir) {
  CaptureFile output;
  CaptureFile errors;
  PROCESS_INFORMATION process{};
  RunResult result;
  if (!startProcess(args, workDir, output.handle(), errors.handle(), process)) {
    result.exitCode = 127;
    return result;
  }
  CloseHandle(process.hThread);
  result.exitCode = waitFor(process.hProcess);
  result.output = output.text();
  result.errors = errors.text();
  return result;
}

RunResult runVukUnprivileged(const std::vector<std::string>& args, const std::string& folder,
                             const std::vector<std::string>&) {
  // Read-only files bind every user of Windows.
  RunResult result = runVuk(args, folder);
  result.output += result.errors;
  result.errors.clear();
  return result;
}

pid_t startVuk(const std::vector<std::string>& args, const std::string& workDir) {
  PROCESS_INFORMATION process{};
  if (!startProcess(args, workDir, nullptr, nullptr, process)) throw std::runtime_error("CreateProcessW");
  CloseHandle(process.hThread);
  const auto pid = static_cast<pid_t>(process.dwProcessId);
  startedRuns()[pid] = process.hProcess;
  return pid;
}

int waitVuk(pid_t pid) {
  const auto run = startedRuns().find(pid);
  if (run == startedRuns().end()) return -1;
  const HANDLE process = run->second;
  startedRuns().erase(run);
  return waitFor(process);
}

bool vukRunning(pid_t pid) {
  const auto run = startedRuns().find(pid);
  return run != startedRuns().end() && WaitForSingleObject(run->second, 0) == WAIT_TIMEOUT;
}

void execVuk(const std::vector<std::string>&, std::string) { std::abort(); }

bool inChildWithFileLimit(uint64_t, const std::function<bool()>&) {
  throw std::logic_error("Windows has no file-size limit for a process");
}

RunResult runVukWithFileLimit(const std::vector<std::string>&, const std::string&, uint64_t) {
  throw std::logic_error("Windows has no file-size limit for a process");
}

void setEnvironment(const char* name, const char* value) {
  // An empty value removes the variable.
  _putenv_s(name, value != nullptr ? value : "");
}

int shellExitCode(const std::string&) { throw std::logic_error("the tests use no shell on Windows"); }

RunResult shellOutput(const std::string&) { throw std::logic_error("the tests use no shell on Windows"); }

bool makeFifo(const std::string&) { return false; }

// The tool's lock is not the test's to take here: the tests that need it
// skip.
HeldFileLock::HeldFileLock(const std::string&) {}

HeldFileLock::~HeldFileLock() = default;

bool HeldFileLock::heldElsewhere(const std::string&) { return false; }

void HeldFileLock::release() {}

SmallFileSystem::SmallFileSystem(const std::string& path) : path_(path) {}

SmallFileSystem::~SmallFileSystem() = default;

void SmallFileSystem::fill(const std::string&) const {}

FatFileSystem::FatFileSystem(const std::string& path, Format) : path_(path), reason_("no FUSE on Windows") {}

FatFileSystem::~FatFileSystem() = default;

bool straceUsable() { return false; }

RunResult runVukTraced(const std::vector<std::string>&, const std::vector<std::string>&, const std::string&,
                       const std::string&) {
  throw std::logic_error("strace is POSIX only");
}

StalledRun::StalledRun(const std::vector<std::string>&, const std::string&) {
  throw std::logic_error("signals are POSIX only");
}

StalledRun::~StalledRun() = default;

bool StalledRun::readUntil(const std::string&) { return false; }

bool StalledRun::stalled() { return false; }

int StalledRun::endWith(int) { return -1; }

TempDir::TempDir() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = base / ("vuktest-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) {
      path_ = folder.generic_string();
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

// Windows offers neither the immutable attribute nor folders that refuse
// new files to their owner: the lock never binds.
LockedFolder::LockedFolder(std::string path) : path_(std::move(path)) {}

LockedFolder::~LockedFolder() = default;

uint64_t fileIdentity(const std::string&) { return 0; }

size_t openFileCount() { return 0; }

bool sparseFile(const std::string&, uint64_t) { return false; }

bool makeFullDevice(const std::string&) { return false; }

}  // namespace vuktest

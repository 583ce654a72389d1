// The platform calls on Windows. Every name goes through the wide-character
// calls, so that names outside ASCII open and are made as they are; files
// are opened by the system's own call (which lets a file open here be
// renamed or removed, as on POSIX systems) and carried as C runtime
// descriptors in binary mode, so no line feed ever gains a carriage return.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "io/platform.h"

namespace vuk {

namespace {

std::wstring wide(const std::string& text, UINT codePage = CP_UTF8) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0)
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

std::string utf8(const wchar_t* text, size_t size) {
  if (size == 0) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), result.data(), length, nullptr, nullptr);
  return result;
}

// The errno value nearest to the system's last error, for the messages
// that give a reason.
void setErrno() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    default:
      errno = EIO;
  }
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A descriptor for a file the system call opens; -1 when it cannot.
int openDescriptor(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE handle = CreateFileW(wide(path).c_str(), access, shareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    setErrno();
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool describe(HANDLE handle, EntryStatus& status) {
  status = EntryStatus();
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    // A device such as NUL or CON, or a pipe.
    status.kind = EntryStatus::Kind::device;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    setErrno();
    return false;
  }
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryStatus::Kind::folder
                                                                         : EntryStatus::Kind::file;
  status.volume = info.dwVolumeSerialNumber;
  status.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  status.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return true;
}

OVERLAPPED at(uint64_t position) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(position);
  place.OffsetHigh = static_cast<DWORD>(position >> 32);
  return place;
}

// One transfer moves at most this much.
constexpr size_t largestTransfer = size_t{1} << 30;

void (*consoleCleanUp)() = nullptr;
std::atomic<int> signalHolds{0};

// The handler runs on a thread of its own: it waits for the holds to end.
BOOL WINAPI cleanUpOnConsoleEvent(DWORD) {
  while (signalHolds.load() > 0) Sleep(10);
  if (consoleCleanUp != nullptr) consoleCleanUp();
  // The handler the system has next ends the process.
  return FALSE;
}

}  // namespace

bool entryStatus(const std::string& path, EntryStatus& status) {
  // A link is taken for what it leads to: nothing here tells one apart.
  HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    setErrno();
    return false;
  }
  const bool described = describe(handle, status);
  CloseHandle(handle);
  return described;
}

bool linkedStatus(const std::string& path, EntryStatus& status) { return entryStatus(path, status); }

bool openStatus(int fd, EntryStatus& status) { return describe(handleOf(fd), status); }

int openExisting(const std::string& path, bool forUpdate) {
  const int fd = openDescriptor(path, forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING);
  if (fd >= 0 && GetFileType(handleOf(fd)) != FILE_TYPE_DISK) {
    _close(fd);
    return -1;
  }
  return fd;
}

int openForWriting(const std::string& path, bool readable) {
  return openDescriptor(path, readable ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, OPEN_EXISTING);
}

int createNewFile(const std::string& path) {
  return openDescriptor(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}

bool closeFile(int fd) { return _close(fd) == 0; }

int64_t readFileAt(int fd, void* buffer, size_t length, uint64_t position) {
  OVERLAPPED place = at(position);
  DWORD got = 0;
  if (!ReadFile(handleOf(fd), buffer, static_cast<DWORD>(std::min(length, largestTransfer)), &got, &place)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    setErrno();
    return -1;
  }
  return got;
}

int64_t writeFileAt(int fd, const void* buffer, size_t length, uint64_t position) {
  OVERLAPPED place = at(position);
  DWORD put = 0;
  if (!WriteFile(handleOf(fd), buffer, static_cast<DWORD>(std::min(length, largestTransfer)), &put, &place)) {
    setErrno();
    return -1;
  }
  return put;
}

bool fileEnd(int fd, uint64_t& size) {
  LARGE_INTEGER end;
  if (!GetFileSizeEx(handleOf(fd), &end)) {
    setErrno();
    return false;
  }
  size = static_cast<uint64_t>(end.QuadPart);
  return true;
}

bool cutFile(int fd, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end)) return true;
  setErrno();
  return false;
}

void copyPermissions(int, uint32_t) {}

bool lockFile(int fd, bool shared) {
  // A lock on Windows keeps every other descriptor off the bytes it covers,
  // those of this process too; so the lock is taken on one byte far past
  // any end a file reaches, which is allowed and which all runs agree on.
  OVERLAPPED place = at(maxFilePosition - 1);
  if (LockFileEx(handleOf(fd), shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place)) return true;
  setErrno();
  return false;
}

// The descriptor table of the C runtime.
uint64_t openFileLimit() { return 2048; }

std::string linkText(const std::string&) { return std::string(); }

bool renameOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  setErrno();
  return false;
}

bool renameNew(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0)) return true;
  setErrno();
  return false;
}

bool folderLists(const std::string& folder, const std::string& name) {
  // The search gives the name as the folder stores it.
  WIN32_FIND_DATAW found;
  const bool ended = !folder.empty() && std::strchr(pathSeparators, folder.back()) != nullptr;
  const std::string path = folder.empty() ? name : ended ? folder + name : folder + "\\" + name;
  HANDLE search = FindFirstFileW(wide(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return utf8(found.cFileName, wcslen(found.cFileName)) == name;
}

bool removeFile(const std::string& path) {
  if (DeleteFileW(wide(path).c_str())) return true;
  setErrno();
  return false;
}

void removeFileAtSignal(const char* path) {
  // One handler call at a time removes the files, so one buffer serves.
  static wchar_t name[32768];
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, name, static_cast<int>(std::size(name))) > 0) DeleteFileW(name);
}

bool makeFolder(const std::string& path) {
  const std::wstring name = wide(path);
  if (CreateDirectoryW(name.c_str(), nullptr)) return true;
  setErrno();
  // A drive ("C:") or the root cannot be made, but it is there.
  if (errno != EEXIST && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) errno = EEXIST;
  return false;
}

std::FILE* openStream(const std::string& path, const char* mode) {
  return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

bool folderNames(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    setErrno();
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8(name.data(), name.size()));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

namespace {

// A link or junction is removed itself, never followed.
bool removeTreeWide(const std::wstring& path, int depth) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != 0;
  bool removed = true;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < 32) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && !removeTreeWide(path + L"\\" + name, depth + 1)) removed = false;
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  return RemoveDirectoryW(path.c_str()) != 0 && removed;
}

}  // namespace

bool removeFolderTree(const std::string& path) { return removeTreeWide(wide(path), 0); }

// The console handler runs on a thread of its own, which may allocate.
// The run's threads may still make files in the folder meanwhile: it is
// gone only once nothing new is left in it.
void removeFolderTreeAtSignal(const char* path) {
  const std::wstring folder = wide(path);
  for (int attempt = 0; attempt < 100 && !removeTreeWide(folder, 0) &&
                        GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
       ++attempt)
    Sleep(1);
}

long processNumber() { return static_cast<long>(GetCurrentProcessId()); }

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(utf8(arguments[i], wcslen(arguments[i])));
  LocalFree(arguments);
  return result;
}

std::string storableFileName(std::string name) {
  for (char& c : name)
    if (std::strchr("<>\"|?*", c) != nullptr && c != '\0') c = '_';
  for (size_t end = name.size(); end > 0 && (name[end - 1] == '.' || name[end - 1] == ' '); --end) name[end - 1] = '_';
  // The device names, whatever follows them after a dot.
  std::string base = name.substr(0, name.find('.'));
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool numbered = base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
                        base[3] >= '1' && base[3] <= '9';
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || numbered) name.insert(0, 1, '_');
  return name;
}

std::string nameFromConsole(const std::string& name) {
  const bool isUtf8 = name.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                                          static_cast<int>(name.size()), nullptr, 0) > 0;
  if (isUtf8) return name;
  UINT codePage = GetConsoleCP();
  if (codePage == 0) codePage = GetACP();
  const std::wstring text = wide(name, codePage);
  return utf8(text.data(), text.size());
}

void useBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void callOnEndingSignals(void (*cleanUp)()) {
  consoleCleanUp = cleanUp;
  SetConsoleCtrlHandler(cleanUpOnConsoleEvent, TRUE);
}

void holdEndingSignals() { signalHolds.fetch_add(1); }

void releaseEndingSignals() { signalHolds.fetch_sub(1); }

void useLargePageHeap() {}

bool localTimeNow(std::tm& local) {
  const std::time_t now = std::time(nullptr);
  return localtime_s(&local, &now) == 0;
}

bool isTerminal(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

unsigned terminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &info)) return 0;
  return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool codePageToUtf8(uint32_t codePage, const std::string& bytes, std::string& utf8) {
  if (bytes.empty()) {
    utf8.clear();
    return true;
  }
  const int length = static_cast<int>(bytes.size());
  const int wide = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (wide <= 0) return false;
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), wide);
  // A byte that the code page leaves undefined comes back as a C1 control
  // character here, where the C library's converters refuse it.
  for (wchar_t c : text)
    if (c >= 0x80 && c <= 0x9f) return false;
  const int narrow = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return false;
  utf8.assign(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, utf8.data(), narrow, nullptr, nullptr);
  return true;
}

unsigned usableProcessors() { return std::thread::hardware_concurrency(); }

bool processorsTaken(unsigned) { return false; }

}  // namespace vuk

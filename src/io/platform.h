// The calls that differ between operating systems, each behind one
// function: files by name and at 64-bit positions, folders, links, locks,
// the start of the process (command line, standard streams, heap, signals)
// and the local time. platform_posix.cpp and platform_windows.cpp hold the
// two ways; the build takes the one of its system. Names are UTF-8 on every
// system, and a failed call leaves its reason in errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace vuk {

// The farthest position a file may be read or written at.
inline constexpr uint64_t maxFilePosition = INT64_MAX;

// The characters that end a folder's name in a path.
#ifdef _WIN32
inline constexpr const char* pathSeparators = "/\\";
#else
inline constexpr const char* pathSeparators = "/";
#endif

// What a name leads to. A volume and an index together tell one file from
// every other: two names of one file give the same pair.
struct EntryStatus {
  enum class Kind : uint8_t { file, folder, link, device, other };
  Kind kind = Kind::other;
  uint64_t volume = 0;
  uint64_t index = 0;
  uint32_t permissions = 0;  // the 07777 bits, where the system has them
  uint64_t size = 0;
};

// The entry path names, a link itself when it is one; false when there is
// none.
bool entryStatus(const std::string& path, EntryStatus& status);
// The same at the end of the links.
bool linkedStatus(const std::string& path, EntryStatus& status);
bool openStatus(int fd, EntryStatus& status);

// Opens an existing file that holds bytes at positions (a regular file or
// a block device), without waiting for a writer when path is a pipe; -1
// otherwise.
int openExisting(const std::string& path, bool forUpdate);
// Opens whatever path names (a device, a pipe) for writing, and for reading
// when readable is set.
int openForWriting(const std::string& path, bool readable);
// Creates a file that did not exist, for reading and writing; -1 with
// errno EEXIST when one does.
int createNewFile(const std::string& path);
bool closeFile(int fd);

// One transfer at position: the count moved, 0 at the end of the file, -1
// on failure. An interrupted call is made again.
int64_t readFileAt(int fd, void* buffer, size_t length, uint64_t position);
int64_t writeFileAt(int fd, const void* buffer, size_t length, uint64_t position);
bool fileEnd(int fd, uint64_t& size);
bool cutFile(int fd, uint64_t size);
// Gives the file the permission bits of another; nothing where files have
// none.
void copyPermissions(int fd, uint32_t permissions);
// Waits for the one exclusive lock of the file; the lock leaves every byte
// readable and writable through other descriptors.
bool lockFile(int fd);

// What the link at path holds; empty when path is no link (nor is read).
std::string linkText(const std::string& path);
// Moves from over to, replacing a file of that name.
bool renameOver(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Removes a file from a signal handler: no allocation, no lock.
void removeFileAtSignal(const char* path);
// Makes one folder; errno EEXIST when an entry of that name exists.
bool makeFolder(const std::string& path);
std::FILE* openStream(const std::string& path, const char* mode);

// A number for this process, different from that of any other running.
long processNumber();

// The arguments after the program name, in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// A name read from a list file: UTF-8 as it is, else taken from the
// console's code page where the system has one.
std::string nameFromConsole(const std::string& name);
// A file name made from file contents as this system stores it. Windows
// drops dots and blanks at the end of a name, refuses <>"|?* in one and
// keeps names such as CON or AUX (with any ending) for devices: there those
// characters become '_' and a device name gets '_' in front ("AUX.img"
// becomes "_AUX.img"). Elsewhere the name stays as it is.
std::string storableFileName(std::string name);
// Standard output and error carry the bytes as written, line feeds alone.
void useBinaryStandardStreams();
// Has the process call cleanUp when it is interrupted from the keyboard,
// terminated or loses its terminal or pipe, and then end as it would have.
// cleanUp must allocate nothing and take no lock.
void callOnEndingSignals(void (*cleanUp)());
// Lets the heap grow in large pages where the system offers them (see
// cli/heap_setup.h); nothing where it does not.
void useLargePageHeap();
// The local time now; false when it cannot be had.
bool localTimeNow(std::tm& local);

// Whether the stream is a terminal (a console on Windows), and how many
// columns it has; 0 when that is not known.
bool isTerminal(std::FILE* stream);
unsigned terminalColumns(std::FILE* stream);
// Bytes of a Windows code page (874, 1250 to 1258, 932, 936, 949, 950,
// 65001) as UTF-8; false when the bytes are no valid text of that code
// page (a byte it leaves undefined included) or the system does not know it.
bool codePageToUtf8(uint32_t codePage, const std::string& bytes, std::string& utf8);

}  // namespace vuk

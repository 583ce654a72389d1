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
// Waits for a lock of the file: the one exclusive lock, or a shared one
// that other shared locks may hold too. The lock leaves every byte readable
// and writable through other descriptors.
bool lockFile(int fd, bool shared);

// Raises the number of files the process may hold open to the most the
// system lets it have; that number, or 0 for no limit.
uint64_t openFileLimit();

// What the link at path holds; empty when path is no link (nor is read).
std::string linkText(const std::string& path);
// Moves from over to, replacing a file of that name.
bool renameOver(const std::string& from, const std::string& to);
// Moves the file from to to unless an entry of that name exists (then errno
// EEXIST), in one step that no other process can come between. Where the
// file system allows neither such a rename nor links (FAT through FUSE),
// the name is taken first by creating an empty file of it, which the move
// then replaces; only a process killed outright between the two leaves
// that empty file.
bool renameNew(const std::string& from, const std::string& to);
// Whether the folder's listing holds exactly this name; false also when the
// folder cannot be listed. A name that leads to an entry but is not listed
// is another spelling of an entry's name in a folder that folds case.
bool folderLists(const std::string& folder, const std::string& name);
bool removeFile(const std::string& path);
// Removes a file from a signal handler: no allocation, no lock.
void removeFileAtSignal(const char* path);
// Makes one folder; errno EEXIST when an entry of that name exists.
bool makeFolder(const std::string& path);
std::FILE* openStream(const std::string& path, const char* mode);
// The names in a folder, "." and ".." left out; false when it cannot be
// read.
bool folderNames(const std::string& path, std::vector<std::string>& names);
// Removes a folder with everything in it (links are removed, never
// followed); false when something stays.
bool removeFolderTree(const std::string& path);
// The same from a signal handler: no lock, no allocation beyond what the
// system's folder reading takes.
void removeFolderTreeAtSignal(const char* path);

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
// cleanUp must allocate nothing and take no lock, and may run on any
// thread. A write past the file size limit of the process fails (errno
// EFBIG) instead of ending it.
void callOnEndingSignals(void (*cleanUp)());
// While at least one hold lasts, such a signal waits: it takes effect (the
// clean-up, then the end) when the last hold is released. For writes that
// must be complete or undone before the process may end.
void holdEndingSignals();
void releaseEndingSignals();
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() { holdEndingSignals(); }
  ~EndingSignalsHeld() { releaseEndingSignals(); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};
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
// Processors this process may run on.
unsigned usableProcessors();
// Whether other work keeps the processors busy as the run starts, so that
// fewer than two of the usable ones are free; false where the system does
// not tell.
bool processorsTaken(unsigned usable);

}  // namespace vuk

// An open file with the name it is reported by. Every transfer works at an
// explicit 64-bit position and returns its failure as a FileError naming the
// file; nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/file_error.h"

namespace vuk {

class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens an existing regular file or block device; FileFailure::open on
  // failure. Anything else (a directory, a FIFO) is refused the same way.
  FileError openForReading(const std::string& path);
  FileError openForUpdate(const std::string& path);

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  void close();

  // Size of the file; FileFailure::seek when it cannot be taken.
  FileError size(uint64_t& size) const;

  // Reads exactly length bytes at position and unscrambles them with key;
  // FileFailure::seek or FileFailure::read on failure.
  FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const;

  // Reads up to length bytes at position as stored: the count read, short
  // at the end of the file or where reading fails.
  size_t readSome(void* buffer, uint64_t position, size_t length) const;

  // Writes length bytes at position, scrambled with key; the caller's buffer
  // is never changed. FileFailure::seek or FileFailure::write on failure.
  FileError writeAt(const void* buffer, uint64_t position, size_t length, uint8_t key = 0) const;

  // Cuts the file back to size bytes; false when the system refuses.
  bool truncate(uint64_t size) const;

 private:
  FileError open(const std::string& path, bool forUpdate);
  FileError failure(FileFailure kind) const { return FileError(kind, path_); }
  int fd_ = -1;
  std::string path_;
};

// True when an entry of that name exists.
bool fileExists(const std::string& path);

// Reads up to length bytes at position of an open descriptor, going on
// after short reads and interruptions: the count read, short at the end of
// the file or where the system refuses.
size_t readAllAt(int fd, uint8_t* bytes, size_t length, uint64_t position);

// Writes all length bytes at position of an open descriptor, going on after
// short writes and interruptions; false when the system refuses.
bool writeAllAt(int fd, const uint8_t* bytes, size_t length, uint64_t position);

}  // namespace vuk

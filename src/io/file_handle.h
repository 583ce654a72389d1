// An open file with the name it is reported by. Every transfer works at an
// explicit 64-bit position and prints its own message, to the sink given when
// the file was opened, when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/messages.h"

namespace vuk {

class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens an existing regular file or block device; "Open error, file %s.\n"
  // on failure. Anything else (a directory, a FIFO) is refused the same way.
  bool openForReading(const std::string& path, Messages& messages);
  bool openForUpdate(const std::string& path, Messages& messages);

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  void close();
  // Where the messages of later calls go.
  void reportTo(Messages& messages) { messages_ = &messages; }

  // Size of the file; "Seek error, file %s.\n" when it cannot be taken.
  bool size(uint64_t& size) const;

  // Reads exactly length bytes at position and unscrambles them with key.
  // "Seek error, file %s.\n" or "Read error, file %s.\n" on failure.
  bool readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const;

  // Reads up to length bytes at position as stored, without a message: the
  // count read, short at the end of the file or where reading fails.
  size_t readSome(void* buffer, uint64_t position, size_t length) const;

  // Writes length bytes at position, scrambled with key; the caller's buffer
  // is never changed. "Seek error, file %s.\n" or "Write error, file %s.\n".
  bool writeAt(const void* buffer, uint64_t position, size_t length, uint8_t key = 0) const;

  // Writes length copies of value at position.
  bool fillAt(uint8_t value, uint64_t position, uint64_t length) const;

  // Cuts the file back to size bytes, without a message; false when the
  // system refuses.
  bool truncate(uint64_t size) const;

 private:
  bool open(const std::string& path, bool forUpdate, Messages& messages);
  int fd_ = -1;
  Messages* messages_ = nullptr;
  std::string path_;
};

// True when an entry of that name exists.
bool fileExists(const std::string& path);

// Writes all length bytes at position of an open descriptor, going on after
// short writes and interruptions; false when the system refuses.
bool writeAllAt(int fd, const uint8_t* bytes, size_t length, uint64_t position);

}  // namespace vuk

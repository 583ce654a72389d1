// The bytes of an input: a file, or a buffer in memory (tests, the fuzzer).
// Reads work at explicit 64-bit positions, unscramble with the given key and
// print their own message, to the sink the source was made with, when they
// fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/file_handle.h"
#include "io/messages.h"

namespace vuk {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads exactly length bytes at position and unscrambles them with key;
  // "Seek error, file %s.\n" or "Read error, file %s.\n" on failure.
  virtual bool readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const = 0;
  // Reads up to length bytes at position as stored (not unscrambled), without
  // a message: the count read, short at the end or where reading fails.
  virtual size_t readSome(void* buffer, uint64_t position, size_t length) const = 0;
  // Size of the whole source; "Seek error, file %s.\n" when it cannot be taken.
  virtual bool size(uint64_t& size) const = 0;
  // The sink read failures go to.
  virtual Messages& messages() const = 0;
};

class FileSource : public ByteSource {
 public:
  // "Open error, file %s.\n" for a file that cannot be opened or is no
  // regular file.
  bool open(const std::string& path, Messages& messages);
  // Where the messages of later reads go: a second handle of a file read
  // by another thread reports to the sink of that thread's task.
  void reportTo(Messages& messages) {
    messages_ = &messages;
    file_.reportTo(messages);
  }
  bool readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override {
    return file_.readAt(buffer, position, length, key);
  }
  size_t readSome(void* buffer, uint64_t position, size_t length) const override {
    return file_.readSome(buffer, position, length);
  }
  bool size(uint64_t& size) const override { return file_.size(size); }
  Messages& messages() const override { return *messages_; }

 private:
  FileHandle file_;
  Messages* messages_ = nullptr;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(std::vector<uint8_t> bytes, std::string name, Messages& messages)
      : bytes_(std::move(bytes)), name_(std::move(name)), messages_(messages) {}
  bool readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override;
  size_t readSome(void* buffer, uint64_t position, size_t length) const override;
  bool size(uint64_t& size) const override {
    size = bytes_.size();
    return true;
  }
  Messages& messages() const override { return messages_; }

 private:
  std::vector<uint8_t> bytes_;
  std::string name_;
  Messages& messages_;
};

}  // namespace vuk

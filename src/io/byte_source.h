// The bytes of an input: a file, or a buffer in memory (tests, the fuzzer).
// Reads work at explicit 64-bit positions, unscramble with the given key and
// print their own message, to the sink the source was made with, when they
// fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/byte_patches.h"
#include "io/file_error.h"
#include "io/file_handle.h"

namespace vuk {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads exactly length bytes at position and unscrambles them with key;
  // FileFailure::seek or FileFailure::read on failure.
  virtual FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const = 0;
  // Reads up to length bytes at position as stored (not unscrambled): the
  // count read, short at the end or where reading fails.
  virtual size_t readSome(void* buffer, uint64_t position, size_t length) const = 0;
  // Size of the whole source; FileFailure::seek when it cannot be taken.
  virtual FileError size(uint64_t& size) const = 0;
};

class FileSource : public ByteSource {
 public:
  // FileFailure::open for a file that cannot be opened or is no regular
  // file.
  FileError open(const std::string& path) { return file_.openForReading(path); }
  FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override {
    return file_.readAt(buffer, position, length, key);
  }
  size_t readSome(void* buffer, uint64_t position, size_t length) const override {
    return file_.readSome(buffer, position, length);
  }
  FileError size(uint64_t& size) const override { return file_.size(size); }

 private:
  FileHandle file_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(std::vector<uint8_t> bytes, std::string name) : bytes_(std::move(bytes)), name_(std::move(name)) {}
  FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override;
  size_t readSome(void* buffer, uint64_t position, size_t length) const override;
  FileError size(uint64_t& size) const override {
    size = bytes_.size();
    return {};
  }

 private:
  std::vector<uint8_t> bytes_;
  std::string name_;
};

// Another source with some of its bytes replaced: the plain bytes of the
// patches, scrambled with key where bytes are read as stored. Both the
// source and the patches stay the caller's.
class PatchedSource : public ByteSource {
 public:
  PatchedSource(const ByteSource& source, std::span<const BytePatch> patches, uint8_t key)
      : source_(source), patches_(patches), key_(key) {}
  FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override;
  size_t readSome(void* buffer, uint64_t position, size_t length) const override;
  FileError size(uint64_t& size) const override { return source_.size(size); }

 private:
  // Puts the patch bytes that fall into [position, position + length) into
  // buffer, each combined with key.
  void overlay(uint8_t* buffer, uint64_t position, size_t length, uint8_t key) const;

  const ByteSource& source_;
  std::span<const BytePatch> patches_;
  uint8_t key_;
};

}  // namespace vuk

/*
 * Owns one descriptor and moves bytes between it and the caller's buffers at explicit positions.
 * readAt and writeAt check the range, then go through the readAllAt and writeAllAt loops, which
 * repeat partial transfers until the length is done or a call yields nothing. Scrambling happens
 * on this side of those loops, so they see bytes as stored. An fd_ of -1 means closed, and the
 * path outlives close so that errors can still name the file.
 */
#include "io/file_handle.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "io/file_error.h"
#include "io/platform.h"
#include "io/scramble.h"

namespace vuk {

namespace {

bool positionFits(uint64_t position, uint64_t length) {
  // The first test keeps the subtraction from wrapping, and no sum is formed that could overflow.
  return position <= maxFilePosition && length <= maxFilePosition - position;
}

}  // namespace

FileHandle::~FileHandle() { close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    // Leaves other closed, so its destructor cannot close the descriptor that now belongs here.
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void FileHandle::close() {
  if (fd_ >= 0) closeFile(fd_);
  fd_ = -1;
}

FileError FileHandle::open(const std::string& path, bool forUpdate) {
  close();
  // Set before the attempt, because failure() takes the name from path_.
  path_ = path;
  // Only regular files and block devices hold bytes to read at positions;
  // a FIFO is refused instead of waited for.
  fd_ = openExisting(path, forUpdate);
  if (fd_ >= 0) return {};
  return failure(FileFailure::open);
}

FileError FileHandle::openForReading(const std::string& path) { return open(path, false); }

FileError FileHandle::openForUpdate(const std::string& path) { return open(path, true); }

FileError FileHandle::size(uint64_t& size) const {
  if (fileEnd(fd_, size)) return {};
  return failure(FileFailure::seek);
}

FileError FileHandle::readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const {
  if (!positionFits(position, length)) return failure(FileFailure::seek);
  // A short read fails before unscrambling; the buffer may then hold part of the bytes, still as
  // stored.
  if (readSome(buffer, position, length) != length) return failure(FileFailure::read);
  scrambleBuffer(static_cast<uint8_t*>(buffer), length, key);
  return {};
}

size_t FileHandle::readSome(void* buffer, uint64_t position, size_t length) const {
  return readAllAt(fd_, static_cast<uint8_t*>(buffer), length, position);
}

namespace {

constexpr size_t scratchSize = 65536;

}  // namespace

FileError FileHandle::writeAt(const void* buffer, uint64_t position, size_t length, uint8_t key) const {
  if (!positionFits(position, length)) return failure(FileFailure::seek);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  bool ok = true;
  if (key == 0) {
    ok = writeAllAt(fd_, bytes, length, position);
  } else {
    // The caller's buffer is const, so scrambling works on a copy, a piece at a time: 150000 bytes
    // go out as 65536, 65536 and 18928. When a later piece fails, the earlier ones are already in
    // the file.
    uint8_t scratch[scratchSize];
    for (size_t done = 0; ok && done < length;) {
      size_t piece = std::min(scratchSize, length - done);
      std::memcpy(scratch, bytes + done, piece);
      scrambleBuffer(scratch, piece, key);
      ok = writeAllAt(fd_, scratch, piece, position + done);
      done += piece;
    }
  }
  if (!ok) return failure(FileFailure::write);
  return {};
}

bool FileHandle::truncate(uint64_t size) const {
  return size <= maxFilePosition && cutFile(fd_, size);
}

bool fileExists(const std::string& path) {
  EntryStatus status;
  return entryStatus(path, status);
}

size_t readAllAt(int fd, uint8_t* bytes, size_t length, uint64_t position) {
  if (!positionFits(position, length)) return 0;
  size_t done = 0;
  while (done < length) {
    const int64_t got = readFileAt(fd, bytes + done, length - done, position + done);
    // Zero is the end of the file and a negative count an error; both end the loop, and the bytes
    // read so far still count.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool writeAllAt(int fd, const uint8_t* bytes, size_t length, uint64_t position) {
  size_t done = 0;
  while (done < length) {
    const int64_t put = writeFileAt(fd, bytes + done, length - done, position + done);
    // Zero counts as failure too, since a write that makes no progress would loop forever.
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace vuk

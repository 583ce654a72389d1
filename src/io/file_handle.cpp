#include "io/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "io/message_texts.h"
#include "io/messages.h"
#include "io/scramble.h"

namespace vuk {

namespace {

constexpr uint64_t maxPosition = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

bool positionFits(uint64_t position, uint64_t length) {
  return position <= maxPosition && length <= maxPosition - position;
}

}  // namespace

FileHandle::~FileHandle() { close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), messages_(other.messages_), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    messages_ = other.messages_;
  }
  return *this;
}

void FileHandle::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileHandle::open(const std::string& path, int flags, Messages& messages) {
  close();
  path_ = path;
  messages_ = &messages;
  // Opened without waiting, so a FIFO is refused instead of blocking until a
  // writer comes; only regular files and block devices hold bytes to read
  // at positions.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct stat info;
    if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) &&
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
  printFileFailure(*messages_, FileFailure::open, path);
  return false;
}

bool FileHandle::openForReading(const std::string& path, Messages& messages) {
  return open(path, O_RDONLY, messages);
}

bool FileHandle::openForUpdate(const std::string& path, Messages& messages) { return open(path, O_RDWR, messages); }

bool FileHandle::size(uint64_t& size) const {
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    printFileFailure(*messages_, FileFailure::seek, path_);
    return false;
  }
  size = static_cast<uint64_t>(end);
  return true;
}

bool FileHandle::readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const {
  if (!positionFits(position, length)) {
    printFileFailure(*messages_, FileFailure::seek, path_);
    return false;
  }
  if (readSome(buffer, position, length) != length) {
    printFileFailure(*messages_, FileFailure::read, path_);
    return false;
  }
  scrambleBuffer(static_cast<uint8_t*>(buffer), length, key);
  return true;
}

size_t FileHandle::readSome(void* buffer, uint64_t position, size_t length) const {
  if (!positionFits(position, length)) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

namespace {

constexpr size_t scratchSize = 65536;

}  // namespace

bool FileHandle::writeAt(const void* buffer, uint64_t position, size_t length, uint8_t key) const {
  if (!positionFits(position, length)) {
    printFileFailure(*messages_, FileFailure::seek, path_);
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  bool ok = true;
  if (key == 0) {
    ok = writeAllAt(fd_, bytes, length, position);
  } else {
    uint8_t scratch[scratchSize];
    for (size_t done = 0; ok && done < length;) {
      size_t piece = std::min(scratchSize, length - done);
      std::memcpy(scratch, bytes + done, piece);
      scrambleBuffer(scratch, piece, key);
      ok = writeAllAt(fd_, scratch, piece, position + done);
      done += piece;
    }
  }
  if (!ok) printFileFailure(*messages_, FileFailure::write, path_);
  return ok;
}

bool FileHandle::fillAt(uint8_t value, uint64_t position, uint64_t length) const {
  if (!positionFits(position, length)) {
    printFileFailure(*messages_, FileFailure::seek, path_);
    return false;
  }
  uint8_t pattern[16384];
  std::memset(pattern, value, sizeof pattern);
  for (uint64_t done = 0; done < length;) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(sizeof pattern, length - done));
    if (!writeAllAt(fd_, pattern, piece, position + done)) {
      printFileFailure(*messages_, FileFailure::write, path_);
      return false;
    }
    done += piece;
  }
  return true;
}

bool FileHandle::truncate(uint64_t size) const {
  if (size > maxPosition) return false;
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool fileExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool writeAllAt(int fd, const uint8_t* bytes, size_t length, uint64_t position) {
  size_t done = 0;
  while (done < length) {
    ssize_t put = ::pwrite(fd, bytes + done, length - done, static_cast<off_t>(position + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace vuk

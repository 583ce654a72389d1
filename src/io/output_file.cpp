#include "io/output_file.h"

#include <cerrno>
#include <cstdio>

#include "io/byte_sum.h"
#include "io/file_handle.h"
#include "io/platform.h"
#include "io/progress.h"
#include "io/temporary_files.h"

namespace vuk {

namespace {

constexpr int mostLinksFollowed = 40;
constexpr int temporaryNameAttempts = 100;

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of(pathSeparators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of(pathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path ends at when its symbolic links are followed; the path
// itself when it is no link. Empty when the links do not end.
std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int i = 0; i < mostLinksFollowed; ++i) {
    const std::string link = linkText(current);
    if (link.empty()) return current;
    current = link.front() == '/' ? link : folderOf(current) + link;
  }
  return std::string();
}

// A new file beside target, open for writing; -1 when none can be made.
int createTemporary(const std::string& target, std::string& name) {
  const std::string stem = folderOf(target) + "." + nameOf(target) + ".";
  for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%ld-%d.tmp", processNumber(), attempt);
    name = stem + suffix;
    const int fd = createNewFile(name);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string joinOutputPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (std::string(pathSeparators).find(directory.back()) != std::string::npos) return directory + name;
  return directory + "/" + name;
}

OutputFile::~OutputFile() { discard(); }

FileError OutputFile::create(const std::string& path, bool overwrite) { return open(path, overwrite, true); }

FileError OutputFile::createIn(const std::string& directory, const std::string& name, bool overwrite) {
  return open(joinOutputPath(directory, name), overwrite, false);
}

FileError OutputFile::createFailed(int error) {
  if (guard_ != nullptr) guard_->countFailure();
  return failure(FileFailure::create, error);
}

FileError OutputFile::open(const std::string& path, bool overwrite, bool followTargetLink) {
  discard();
  target_ = path;
  if (Progress* progress = guard_ ? guard_->progress() : nullptr) progress->writing(path);
  EntryStatus info;
  const bool present = entryStatus(path, info);
  if (!overwrite && present) {
    if (guard_ != nullptr) guard_->countExisting();
    return failure(FileFailure::outputExists);
  }
  if (present && guard_ != nullptr) {
    if (FileError error = guard_->check(path); error.failed()) return error;
  }
  final_ = path;
  bool exists = present;
  using Kind = EntryStatus::Kind;
  if (present && info.kind == Kind::link && followTargetLink) {
    // The file at the end of the links is replaced; a loop of links is an
    // error.
    final_ = followLinks(path);
    if (final_.empty()) return createFailed(ELOOP);
    exists = linkedStatus(final_, info);
  }
  if (exists && info.kind != Kind::file && info.kind != Kind::link) {
    // A device or a pipe takes the bytes as they come; read back when
    // allowed, a target that is only writable is written all the same.
    fd_ = openForWriting(final_, true);
    if (fd_ < 0) fd_ = openForWriting(final_, false);
    return fd_ >= 0 ? FileError() : createFailed(errno);
  }
  // A file is never written in place, not even where the folder takes no
  // new file: a failed run would leave it cut short.
  fd_ = createTemporary(final_, temporary_);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return createFailed(error);
  }
  temporaryNumber_ = rememberTemporary(temporary_);
  // The new file keeps the permissions of the one it replaces.
  if (exists && info.kind == Kind::file) copyPermissions(fd_, info.permissions);
  return {};
}

FileError OutputFile::writeAt(const void* buffer, uint64_t position, size_t length) {
  if (FileError error = waitForWrites(); error.failed()) return error;
  if (position > maxFilePosition || length > maxFilePosition - position) return failure(FileFailure::seek);
  if (fd_ < 0) return failure(FileFailure::write);
  if (!writeAllAt(fd_, static_cast<const uint8_t*>(buffer), length, position))
    return failure(FileFailure::write, errno);
  if (Progress* progress = guard_ ? guard_->progress() : nullptr) progress->wrote(length);
  return {};
}

FileError OutputFile::startWriteAt(const void* buffer, uint64_t position, size_t length, uint64_t& ticket,
                                   uint32_t* sum) {
  ticket = 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (writes_ == nullptr || length == 0 || fd_ < 0 || position > maxFilePosition ||
      length > maxFilePosition - position) {
    if (sum != nullptr) *sum = byteSum(bytes, length);
    return writeAt(buffer, position, length);
  }
  // A write that failed before stops the file.
  if (backgroundFailed_.load(std::memory_order_acquire)) return waitForWrites();
  ticket = lastTicket_ = writes_->submit(fd_, bytes, length, position, backgroundFailed_, sum);
  if (Progress* progress = guard_ ? guard_->progress() : nullptr) progress->wrote(length);
  return {};
}

FileError OutputFile::waitForWrite(uint64_t ticket) {
  if (writes_ != nullptr && ticket != 0) writes_->waitQuietly(ticket);
  if (!backgroundFailed_.load(std::memory_order_acquire)) return {};
  return failure(FileFailure::write);
}

void OutputFile::abandonWrites() {
  if (writes_ != nullptr && lastTicket_ != 0) writes_->waitQuietly(lastTicket_);
}

bool OutputFile::readBack(void* buffer, uint64_t position, size_t length) {
  abandonWrites();
  return length == 0 || (fd_ >= 0 && readAllAt(fd_, static_cast<uint8_t*>(buffer), length, position) == length);
}

FileError OutputFile::commit() {
  if (FileError error = waitForWrites(); error.failed()) {
    discard();
    return error;
  }
  if (fd_ < 0) return failure(FileFailure::write);
  const int fd = fd_;
  fd_ = -1;
  if (!closeFile(fd)) {
    FileError error = failure(FileFailure::write, errno);
    discard();
    return error;
  }
  if (!temporary_.empty() && !renameOver(temporary_, final_)) {
    FileError error = createFailed(errno);
    discard();
    return error;
  }
  forgetTemporary(temporaryNumber_);
  temporaryNumber_ = -1;
  temporary_.clear();
  if (guard_ != nullptr) guard_->countMade();
  return {};
}

void OutputFile::discard() {
  abandonWrites();
  lastTicket_ = 0;
  backgroundFailed_ = false;
  if (fd_ >= 0) closeFile(fd_);
  fd_ = -1;
  if (!temporary_.empty()) removeFile(temporary_);
  forgetTemporary(temporaryNumber_);
  temporaryNumber_ = -1;
  temporary_.clear();
}

}  // namespace vuk

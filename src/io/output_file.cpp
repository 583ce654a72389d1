#include "io/output_file.h"

#include <cerrno>
#include <cstdio>

#include "io/byte_sum.h"
#include "io/file_handle.h"
#include "io/folders.h"
#include "io/format.h"
#include "io/platform.h"
#include "io/progress.h"
#include "io/temporary_files.h"

namespace vuk {

namespace {

constexpr int temporaryNameAttempts = 100;

// A new file beside target, open for writing and remembered for removal on
// a signal under number; -1 when none can be made.
int createBeside(const std::string& target, std::string& name, int& number) {
  const std::string stem = folderOf(target) + "." + baseName(target) + ".";
  for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%ld-%d.tmp", processNumber(), attempt);
    name = stem + suffix;
    const int fd = createTemporary(name, number);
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

FileError OutputFile::createNew(const std::string& path, const std::string& shownAs) {
  discard();
  target_ = shownAs;
  final_ = path;
  fd_ = createNewFile(path);
  if (fd_ >= 0) return {};
  return errno == EEXIST ? failure(FileFailure::outputExists) : createFailed(errno);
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
  fd_ = createBeside(final_, temporary_, temporaryNumber_);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return createFailed(error);
  }
  replaces_ = overwrite;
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
  if (backgroundFailure_.load(std::memory_order_acquire) != 0) return waitForWrites();
  ticket = lastTicket_ = writes_->submit(fd_, bytes, length, position, backgroundFailure_, sum);
  if (Progress* progress = guard_ ? guard_->progress() : nullptr) progress->wrote(length);
  return {};
}

FileError OutputFile::waitForWrite(uint64_t ticket) {
  if (writes_ != nullptr && ticket != 0) writes_->waitQuietly(ticket);
  const int reason = backgroundFailure_.load(std::memory_order_acquire);
  if (reason == 0) return {};
  return failure(FileFailure::write, reason);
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
  // A file that must be new takes its name only while no other has it: a
  // run that made one of that name meanwhile keeps its file.
  if (!temporary_.empty() && !(replaces_ ? renameOver(temporary_, final_) : renameNew(temporary_, final_))) {
    FileError error = !replaces_ && errno == EEXIST ? failure(FileFailure::outputExists) : createFailed(errno);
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
  backgroundFailure_ = 0;
  if (fd_ >= 0) closeFile(fd_);
  fd_ = -1;
  if (!temporary_.empty()) removeFile(temporary_);
  forgetTemporary(temporaryNumber_);
  temporaryNumber_ = -1;
  temporary_.clear();
}

}  // namespace vuk

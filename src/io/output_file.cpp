#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "io/byte_sum.h"
#include "io/file_handle.h"
#include "io/message_texts.h"
#include "io/temporary_files.h"

namespace vuk {

namespace {

constexpr int mostLinksFollowed = 40;
constexpr int temporaryNameAttempts = 100;
constexpr uint64_t maxPosition = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path ends at when its symbolic links are followed; the path
// itself when it is no link. Empty when the links do not end.
std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int i = 0; i < mostLinksFollowed; ++i) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
    if (length <= 0) return current;
    link.resize(static_cast<size_t>(length));
    current = link.front() == '/' ? link : folderOf(current) + link;
  }
  return std::string();
}

// A new file beside target, open for writing; -1 when none can be made.
int createTemporary(const std::string& target, std::string& name) {
  const std::string stem = folderOf(target) + "." + nameOf(target) + ".";
  for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%ld-%d.tmp", static_cast<long>(::getpid()), attempt);
    name = stem + suffix;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string joinOutputPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

OutputFile::OutputFile(Messages& messages, OutputGuard* guard) : messages_(&messages), guard_(guard) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& path, bool overwrite) { return open(path, overwrite, true); }

bool OutputFile::createIn(const std::string& directory, const std::string& name, bool overwrite) {
  return open(joinOutputPath(directory, name), overwrite, false);
}

bool OutputFile::createFailed(int error) {
  printFileFailure(*messages_, FileFailure::create, target_);
  messages_->systemReason(target_, error);
  if (guard_ != nullptr) guard_->countFailure();
  return false;
}

bool OutputFile::open(const std::string& path, bool overwrite, bool followTargetLink) {
  discard();
  target_ = path;
  struct stat info;
  const bool present = ::lstat(path.c_str(), &info) == 0;
  if (!overwrite && present) {
    messages_->message("Output file already exist, file %s.\n", path.c_str());
    return false;
  }
  if (present && guard_ != nullptr && guard_->refuses(path, *messages_)) return false;
  final_ = path;
  bool exists = present;
  if (present && S_ISLNK(info.st_mode) && followTargetLink) {
    // The file at the end of the links is replaced; a loop of links is an
    // error.
    final_ = followLinks(path);
    if (final_.empty()) return createFailed(ELOOP);
    exists = ::stat(final_.c_str(), &info) == 0;
  }
  if (exists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    // A device or a pipe takes the bytes as they come; read back when
    // allowed, a target that is only writable is written all the same.
    fd_ = ::open(final_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) fd_ = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0 || createFailed(errno);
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
  if (exists && S_ISREG(info.st_mode)) (void)::fchmod(fd_, info.st_mode & 07777);
  return true;
}

bool OutputFile::writeAt(const void* buffer, uint64_t position, size_t length) {
  if (!waitForWrites()) return false;
  if (position > maxPosition || length > maxPosition - position) {
    printFileFailure(*messages_, FileFailure::seek, target_);
    return false;
  }
  if (fd_ < 0 || !writeAllAt(fd_, static_cast<const uint8_t*>(buffer), length, position)) {
    const int error = errno;
    printFileFailure(*messages_, FileFailure::write, target_);
    if (fd_ >= 0) messages_->systemReason(target_, error);
    return false;
  }
  return true;
}

bool OutputFile::startWriteAt(const void* buffer, uint64_t position, size_t length, uint64_t& ticket,
                              uint32_t* sum) {
  ticket = 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (writes_ == nullptr || length == 0 || fd_ < 0 || position > maxPosition || length > maxPosition - position) {
    if (sum != nullptr) *sum = byteSum(bytes, length);
    return writeAt(buffer, position, length);
  }
  // A write that failed before stops the file.
  if (backgroundFailed_.load(std::memory_order_acquire)) return waitForWrites();
  ticket = lastTicket_ = writes_->submit(fd_, bytes, length, position, backgroundFailed_, sum);
  return true;
}

bool OutputFile::waitForWrite(uint64_t ticket) {
  if (writes_ != nullptr && ticket != 0) writes_->waitQuietly(ticket);
  if (!backgroundFailed_.load(std::memory_order_acquire)) return true;
  if (!failureShown_) printFileFailure(*messages_, FileFailure::write, target_);
  failureShown_ = true;
  return false;
}

void OutputFile::abandonWrites() {
  if (writes_ != nullptr && lastTicket_ != 0) writes_->waitQuietly(lastTicket_);
}

bool OutputFile::readBack(void* buffer, uint64_t position, size_t length) {
  abandonWrites();
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    if (fd_ < 0 || position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const ssize_t got = ::pread(fd_, bytes, length, static_cast<off_t>(position));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    position += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool OutputFile::commit() {
  if (!waitForWrites()) {
    discard();
    return false;
  }
  if (fd_ < 0) {
    printFileFailure(*messages_, FileFailure::write, target_);
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    printFileFailure(*messages_, FileFailure::write, target_);
    messages_->systemReason(target_, error);
    discard();
    return false;
  }
  if (!temporary_.empty() && ::rename(temporary_.c_str(), final_.c_str()) != 0) {
    createFailed(errno);
    discard();
    return false;
  }
  forgetTemporary(temporaryNumber_);
  temporaryNumber_ = -1;
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  abandonWrites();
  lastTicket_ = 0;
  backgroundFailed_ = false;
  failureShown_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  forgetTemporary(temporaryNumber_);
  temporaryNumber_ = -1;
  temporary_.clear();
}

}  // namespace vuk

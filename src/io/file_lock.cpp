#include "io/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace vuk {

FileLocks::~FileLocks() {
  for (int fd : descriptors_) ::close(fd);
}

std::vector<size_t> FileLocks::lock(const std::vector<std::string>& paths) {
  struct Opened {
    dev_t device;
    ino_t inode;
    size_t index;
    int fd;
  };
  std::vector<Opened> opened;
  std::vector<size_t> firstOf(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    firstOf[i] = i;
    // Opened without waiting, so a FIFO does not block the run.
    const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      continue;
    }
    opened.push_back({info.st_dev, info.st_ino, i, fd});
  }
  std::sort(opened.begin(), opened.end(), [](const Opened& a, const Opened& b) {
    return std::tie(a.device, a.inode, a.index) < std::tie(b.device, b.inode, b.index);
  });
  for (size_t k = 0; k < opened.size(); ++k) {
    const Opened& file = opened[k];
    if (k != 0 && opened[k - 1].device == file.device && opened[k - 1].inode == file.inode) {
      firstOf[file.index] = firstOf[opened[k - 1].index];
      ::close(file.fd);
      continue;
    }
    while (::flock(file.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    descriptors_.push_back(file.fd);
  }
  return firstOf;
}

}  // namespace vuk

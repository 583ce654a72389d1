#include "io/file_lock.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "io/platform.h"

namespace vuk {

FileLocks::~FileLocks() {
  for (int fd : descriptors_) closeFile(fd);
}

std::vector<size_t> FileLocks::lock(const std::vector<std::string>& paths, bool shared) {
  struct Opened {
    uint64_t device;
    uint64_t inode;
    size_t index;
    int fd;
  };
  std::vector<size_t> firstOf(paths.size());
  // The locks take at most half the files the process may hold open; the
  // run needs the rest to read and write. Files past that go unlocked.
  const uint64_t limit = openFileLimit();
  const size_t mostLocks = limit == 0 ? paths.size() : std::min(paths.size(), static_cast<size_t>(limit / 2));
  // The lists are sized before the first file is opened, and a file name
  // that cannot be converted for the system (memory runs out) closes what
  // was opened: running out of memory leaves no file open and none locked.
  std::vector<Opened> opened;
  opened.reserve(mostLocks);
  descriptors_.reserve(descriptors_.size() + mostLocks);
  try {
    for (size_t i = 0; i < paths.size(); ++i) {
      firstOf[i] = i;
      if (opened.size() >= mostLocks) continue;
      // A FIFO is not waited for.
      const int fd = openExisting(paths[i], false);
      if (fd < 0) continue;
      EntryStatus status;
      if (!openStatus(fd, status) || status.kind != EntryStatus::Kind::file) {
        closeFile(fd);
        continue;
      }
      opened.push_back({status.volume, status.index, i, fd});
    }
  } catch (...) {
    for (const Opened& file : opened) closeFile(file.fd);
    throw;
  }
  std::sort(opened.begin(), opened.end(), [](const Opened& a, const Opened& b) {
    return std::tie(a.device, a.inode, a.index) < std::tie(b.device, b.inode, b.index);
  });
  for (size_t k = 0; k < opened.size(); ++k) {
    const Opened& file = opened[k];
    if (k != 0 && opened[k - 1].device == file.device && opened[k - 1].inode == file.inode) {
      firstOf[file.index] = firstOf[opened[k - 1].index];
      closeFile(file.fd);
      continue;
    }
    lockFile(file.fd, shared);
    descriptors_.push_back(file.fd);
  }
  return firstOf;
}

}  // namespace vuk

// Exclusive locks that keep two runs from editing one file at the same time:
// a run that changes its inputs in place locks them all before it reads
// them and holds the locks until it ends, so a second run waits and then
// reads what the first one wrote.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vuk {

class FileLocks {
 public:
  FileLocks() = default;
  ~FileLocks();  // releases every lock
  FileLocks(const FileLocks&) = delete;
  FileLocks& operator=(const FileLocks&) = delete;

  // Locks the regular files that paths name, waiting while another process
  // holds one of them. They are locked in one fixed order (by device and
  // inode), whatever the order of paths, so two runs that name the same
  // files never wait for each other forever. A path that cannot be opened
  // is left out; reading it reports that. Returns, for each path, the index
  // of the first path that names the same file: its own index, unless an
  // earlier path (another name or a link) names that file too.
  std::vector<size_t> lock(const std::vector<std::string>& paths);

 private:
  std::vector<int> descriptors_;
};

}  // namespace vuk

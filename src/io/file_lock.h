// Locks that keep a run off a file that another run is editing: a run that
// changes its inputs in place locks them all, each with the one exclusive
// lock, before it reads them, and a run that only reads its inputs takes a
// shared lock of each; both hold the locks until they end. So a second
// editor waits and then reads what the first one wrote, and a reader sees
// a file as it was before an edit or after it, never half edited.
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

  // Locks the regular files that paths name, exclusively or shared, waiting
  // while another process holds a lock of one of them that keeps this one
  // off. They are locked in one fixed order (by device and inode), whatever
  // the order of paths, so two runs that name the same files never wait for
  // each other forever. A path that cannot be opened is left out; reading
  // it reports that. So are the files past half of those the process may
  // hold open, which the run needs to read and write. Returns, for each
  // path, the index of the first path that names the same file: its own
  // index, unless an earlier path (another name or a link) names that file
  // too.
  std::vector<size_t> lock(const std::vector<std::string>& paths, bool shared);

 private:
  std::vector<int> descriptors_;
};

}  // namespace vuk

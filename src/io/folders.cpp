#include "io/folders.h"

#include <cerrno>

#include "io/platform.h"

namespace vuk {

bool isFolder(const std::string& path) {
  EntryStatus status;
  return linkedStatus(path, status) && status.kind == EntryStatus::Kind::folder;
}

bool createFolders(const std::string& path, int& error) {
  error = 0;
  // Each folder from the top down; those that exist are passed.
  for (size_t end = 0; end != std::string::npos;) {
    end = path.find_first_of(pathSeparators, end + 1);
    const std::string part = path.substr(0, end);
    if (!makeFolder(part) && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  if (isFolder(path)) return true;
  error = ENOTDIR;
  return false;
}

}  // namespace vuk

#include "io/folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace vuk {

bool isFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createFolders(const std::string& path, int& error) {
  error = 0;
  // Each folder from the top down; those that exist are passed.
  for (size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  if (isFolder(path)) return true;
  error = ENOTDIR;
  return false;
}

}  // namespace vuk

#include "io/folders.h"

#include <cerrno>

#include "io/platform.h"

namespace vuk {

namespace {

constexpr int mostLinksFollowed = 40;

}  // namespace

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of(pathSeparators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int i = 0; i < mostLinksFollowed; ++i) {
    const std::string link = linkText(current);
    if (link.empty()) return current;
    current = link.front() == '/' ? link : folderOf(current) + link;
  }
  return std::string();
}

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

#include "io/output_guard.h"

#include <sys/stat.h>

namespace vuk {

void OutputGuard::protect(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return;
  protected_.push_back({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
}

bool OutputGuard::refuses(const std::string& path, Messages& messages) {
  struct stat info;
  if (protected_.empty() || ::stat(path.c_str(), &info) != 0) return false;  // not there yet: no input
  for (const Identity& input : protected_) {
    if (input.device == static_cast<uint64_t>(info.st_dev) && input.inode == static_cast<uint64_t>(info.st_ino)) {
      messages.message("Output file is one of the input files, file %s.\n", path.c_str());
      countFailure();
      return true;
    }
  }
  return false;
}

}  // namespace vuk

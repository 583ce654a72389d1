/*
 * Files are compared by volume and index, not by name, so an input is recognised under another
 * spelling, a hard link or a symbolic link; only files given to protect() before a check() count.
 */
#include "io/output_guard.h"

#include "io/platform.h"

namespace vuk {

void OutputGuard::protect(const std::string& path) {
  EntryStatus status;
  if (!linkedStatus(path, status)) return;
  protected_.push_back({status.volume, status.index});
}

FileError OutputGuard::check(const std::string& path) {
  EntryStatus status;
  if (protected_.empty() || !linkedStatus(path, status)) return {};  // not there yet: no input
  for (const Identity& input : protected_) {
    if (input.device == status.volume && input.inode == status.index) {
      countFailure();
      return FileError(FileFailure::outputIsInput, path);
    }
  }
  return {};
}

}  // namespace vuk

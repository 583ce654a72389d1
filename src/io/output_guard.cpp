#include "io/output_guard.h"

#include "io/platform.h"

namespace vuk {

void OutputGuard::protect(const std::string& path) {
  EntryStatus status;
  if (!linkedStatus(path, status)) return;
  protected_.push_back({status.volume, status.index});
}

bool OutputGuard::refuses(const std::string& path, Messages& messages) {
  EntryStatus status;
  if (protected_.empty() || !linkedStatus(path, status)) return false;  // not there yet: no input
  for (const Identity& input : protected_) {
    if (input.device == status.volume && input.inode == status.index) {
      messages.message("Output file is one of the input files, file %s.\n", path.c_str());
      countFailure();
      return true;
    }
  }
  return false;
}

}  // namespace vuk

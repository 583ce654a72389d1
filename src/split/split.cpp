// Placeholder until the split commands land.
#include "split/split.h"

#include "io/messages.h"

namespace vuk {

bool splitFiles(std::vector<ImgFile>&, const RunOptions&) {
  line("Split commands are not available in this build.");
  return false;
}

}  // namespace vuk

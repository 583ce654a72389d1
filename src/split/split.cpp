// Placeholder until the split commands land.
#include "split/split.h"

namespace vuk {

bool splitFiles(std::vector<ImgFile>&, const RunContext& context) {
  context.messages.line("Split commands are not available in this build.");
  return false;
}

}  // namespace vuk

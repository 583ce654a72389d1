// Placeholder until the in-place changes land.
#include "modify/modify.h"

namespace vuk {

bool modifyFile(ImgFile&, std::vector<ImgFile>&, const RunContext& context) {
  context.messages.line("Command -w is not available in this build.");
  return false;
}

}  // namespace vuk

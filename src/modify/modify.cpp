// Placeholder until the in-place changes land.
#include "modify/modify.h"

#include "io/messages.h"

namespace vuk {

bool modifyFile(ImgFile&, std::vector<ImgFile>&, const RunOptions&) {
  line("Command -w is not available in this build.");
  return false;
}

}  // namespace vuk

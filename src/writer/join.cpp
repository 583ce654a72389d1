// Placeholder until the join lands.
#include "writer/join.h"

#include "io/messages.h"

namespace vuk {

bool joinFiles(std::vector<ImgFile>&, const RunOptions&) {
  line("Command -j is not available in this build.");
  return false;
}

}  // namespace vuk

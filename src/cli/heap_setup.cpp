#include "cli/heap_setup.h"

#include <cstdlib>
#include <cstring>

#include "io/platform.h"

namespace vuk {

void setUpHeap() {
  // VUK_HEAP_SETUP=0 leaves the heap as the C library sets it up.
  if (const char* setting = std::getenv("VUK_HEAP_SETUP"); setting != nullptr && std::strcmp(setting, "0") == 0)
    return;
  useLargePageHeap();
}

}  // namespace vuk

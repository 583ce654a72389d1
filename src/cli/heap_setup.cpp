#include "cli/heap_setup.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vuk {

void setUpHeap() {
  // VUK_HEAP_SETUP=0 leaves the heap as the C library sets it up.
  if (const char* setting = std::getenv("VUK_HEAP_SETUP"); setting != nullptr && std::strcmp(setting, "0") == 0)
    return;
  constexpr size_t largePage = size_t{2} << 20;
  constexpr size_t advised = size_t{64} << 20;
  // Blocks up to twice the advised size come from the heap, which keeps
  // freed memory for the next block instead of giving it back: the advice
  // stays with those addresses.
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * advised)) != 1) return;
  if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * advised)) != 1) return;
  // Grow the heap once by the advised size and free it again: it stays
  // reserved address space, taking memory only where it is touched.
  void* block = std::malloc(advised + largePage);
  if (block == nullptr) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + largePage - 1) & ~(uintptr_t{largePage} - 1);
  madvise(reinterpret_cast<void*>(start), advised, MADV_HUGEPAGE);
  std::free(block);
}

}  // namespace vuk

/*
 * Replaces the global operator new and delete of the test program with versions that can number
 * the allocations and make a chosen one throw std::bad_alloc. An AllocationFailure switches this
 * on in its constructor and off in its destructor. The state is global, so allocations of every
 * thread count, and only one such object should live at a time.
 */
#include "allocation_failure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> made{0};
// Numbers start at 1, so 0 matches no allocation.
std::atomic<uint64_t> failing{0};

void* allocate(std::size_t size, std::align_val_t alignment = std::align_val_t{alignof(std::max_align_t)}) {
  if (counting.load(std::memory_order_relaxed)) {
    // fetch_add returns the old value, and being atomic it gives each allocation its own number,
    // even across threads. With failing at 3 the third throws, while the fourth succeeds again.
    const uint64_t number = made.fetch_add(1) + 1;
    if (number == failing.load()) throw std::bad_alloc();
  }
  const auto align = static_cast<std::size_t>(alignment);
  void* block = nullptr;
  if (align <= alignof(std::max_align_t)) {
    // malloc(0) may return null, which would be taken for memory running out below.
    block = std::malloc(size == 0 ? 1 : size);
  } else {
#ifdef _WIN32
    block = _aligned_malloc(size == 0 ? 1 : size, align);
#else
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
    block = std::aligned_alloc(align, (size + align - 1) / align * align);
#endif
  }
  if (block != nullptr) return block;
  throw std::bad_alloc();
}

// Frees what allocate gave with that alignment.
void release(void* block, std::align_val_t alignment) noexcept {
#ifdef _WIN32
  // Must use the same limit as allocate, because memory from _aligned_malloc can't go to free.
  if (static_cast<std::size_t>(alignment) > alignof(std::max_align_t)) {
    _aligned_free(block);
    return;
  }
#endif
  (void)alignment;
  std::free(block);
}

}  // namespace

// Every form, so that nothing this file allocates is freed by another
// allocator's delete, nor the other way round.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The forms that don't throw turn a planned failure into null, as their callers expect.
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}
// Forms without an alignment belong to blocks that came from malloc, so free is enough.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t alignment) noexcept { release(block, alignment); }
void operator delete[](void* block, std::align_val_t alignment) noexcept { release(block, alignment); }
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
  release(block, alignment);
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
  release(block, alignment);
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  release(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  release(block, alignment);
}

namespace vuktest {

AllocationFailure::AllocationFailure(uint64_t number) {
  made = 0;
  failing = number;
  // Switched on last, so that no allocation is numbered before the counter and the target are set.
  counting = true;
}

AllocationFailure::~AllocationFailure() {
  counting = false;
  failing = 0;
}

// Includes the allocation that was made to fail.
uint64_t AllocationFailure::count() const { return made.load(); }

// Later allocations raise the counter past the target, hence >= and not ==. Without the test for
// 0, a run that only counts would report a failure.
bool AllocationFailure::failed() const { return failing.load() != 0 && made.load() >= failing.load(); }

}  // namespace vuktest

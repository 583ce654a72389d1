#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> made{0};
std::atomic<uint64_t> failing{0};

void* allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    const uint64_t number = made.fetch_add(1) + 1;
    if (number == failing.load()) throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace vuktest {

AllocationFailure::AllocationFailure(uint64_t number) {
  made = 0;
  failing = number;
  counting = true;
}

AllocationFailure::~AllocationFailure() {
  counting = false;
  failing = 0;
}

uint64_t AllocationFailure::count() const { return made.load(); }

bool AllocationFailure::failed() const { return failing.load() != 0 && made.load() >= failing.load(); }

}  // namespace vuktest

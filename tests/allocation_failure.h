// Memory that runs out, on purpose: while an AllocationFailure lives, the
// allocation of the given number (counted from 1 after it began) fails with
// std::bad_alloc, as operator new does when memory is gone. Without one it
// counts the allocations, so a test can learn how many a run makes and then
// fail each of them in turn.
#pragma once

#include <cstdint>

namespace vuktest {

class AllocationFailure {
 public:
  // failing 0: none fails; the allocations are only counted.
  explicit AllocationFailure(uint64_t failing);
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;
  // Allocations made since it began.
  uint64_t count() const;
  // Whether the failing one was reached.
  bool failed() const;
};

}  // namespace vuktest

#include "io/write_behind.h"

#include <sched.h>

#include <new>
#include <system_error>

#include "io/byte_sum.h"
#include "io/file_handle.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vuk {

namespace {

// How long either side looks for the other before it sleeps: longer than
// one buffer takes to fill or to write, since waking a sleeping thread
// costs more than that on a virtual machine.
constexpr int spinRounds = 20000;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Set in the count of writes handed over when the thread is to end.
constexpr uint64_t stopBit = uint64_t{1} << 63;

// Waits until value is no longer seen: first looking, then asleep.
void awaitChange(const std::atomic<uint64_t>& value, uint64_t seen) {
  for (int i = 0; i < spinRounds; ++i) {
    if (value.load(std::memory_order_acquire) != seen) return;
    relax();
  }
  value.wait(seen, std::memory_order_acquire);
}

// Processors this process may run on.
unsigned usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

std::unique_ptr<WriteBehind> WriteBehind::start() {
  // On a single processor the two would only take turns, and each would
  // spend its turn looking for the other.
  if (usableProcessors() < 2) return nullptr;
  std::unique_ptr<WriteBehind> writes(new (std::nothrow) WriteBehind);
  if (!writes) return nullptr;
  try {
    writes->thread_ = std::thread([w = writes.get()] { w->run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return writes;
}

WriteBehind::~WriteBehind() {
  submitted_.fetch_or(stopBit, std::memory_order_release);
  submitted_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t WriteBehind::submit(int fd, const uint8_t* bytes, size_t length, uint64_t position,
                             std::atomic<bool>& failed, uint32_t* sum) {
  return queue(Job{fd, bytes, length, position, &failed, sum, nullptr});
}

uint64_t WriteBehind::submit(const std::function<void()>& task) {
  Job job;
  job.task = &task;
  return queue(job);
}

uint64_t WriteBehind::queue(const Job& job) {
  const uint64_t ticket = submitted_.load(std::memory_order_relaxed) + 1;
  if (ticket > queueLength) waitFor(ticket - queueLength);
  jobs_[ticket % queueLength] = job;
  submitted_.store(ticket, std::memory_order_release);
  submitted_.notify_one();
  return ticket;
}

void WriteBehind::waitFor(uint64_t ticket) {
  for (uint64_t done = done_.load(std::memory_order_acquire); done < ticket;
       done = done_.load(std::memory_order_acquire))
    awaitChange(done_, done);
}

void WriteBehind::run() {
  uint64_t done = 0;
  for (;;) {
    const uint64_t submitted = submitted_.load(std::memory_order_acquire);
    if ((submitted & ~stopBit) == done) {
      if ((submitted & stopBit) != 0) return;
      awaitChange(submitted_, submitted);
      continue;
    }
    const Job& job = jobs_[(done + 1) % queueLength];
    if (job.task != nullptr) {
      (*job.task)();
    } else {
      if (job.sum != nullptr) *job.sum = byteSum(job.bytes, job.length);
      if (!writeAllAt(job.fd, job.bytes, job.length, job.position))
        job.failed->store(true, std::memory_order_release);
    }
    done_.store(++done, std::memory_order_release);
    done_.notify_all();
  }
}

}  // namespace vuk

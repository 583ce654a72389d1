#include "io/write_behind.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

#include "io/byte_sum.h"
#include "io/file_handle.h"
#include "io/platform.h"

namespace vuk {

std::unique_ptr<WriteBehind> WriteBehind::start(ThreadUse use) {
  // Where fewer than two processors are free the two threads would only
  // take turns.
  if (use == ThreadUse::one) return nullptr;
  if (use == ThreadUse::automatic) {
    const unsigned usable = usableProcessors();
    if (usable < 2 || processorsTaken(usable)) return nullptr;
  }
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

uint64_t WriteBehind::submit(int fd, const uint8_t* bytes, size_t length, uint64_t position,
                             std::atomic<int>& failure, uint32_t* sum) {
  return queue(Job{fd, bytes, length, position, &failure, sum, nullptr, false});
}

uint64_t WriteBehind::submit(const Task& task) {
  Job job;
  job.task = &task;
  return queue(job);
}

uint64_t WriteBehind::queue(const Job& job) {
  uint64_t ticket = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ticket = submitted_.load(std::memory_order_relaxed) + 1;
    // The oldest job leaves room for this one; a write of it that failed
    // is seen by its output, what a task threw by the next waitFor.
    if (ticket > queueLength) awaitDone(lock, ticket - queueLength);
    jobs_[ticket % queueLength] = job;
    submitted_.store(ticket, std::memory_order_release);
  }
  work_.notify_one();
  return ticket;
}

void WriteBehind::waitFor(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  awaitDone(lock, ticket);
  if (thrown_) {
    const std::exception_ptr thrown = thrown_;
    thrown_ = nullptr;
    std::rethrow_exception(thrown);
  }
}

void WriteBehind::waitQuietly(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  awaitDone(lock, ticket);
}

void WriteBehind::awaitDone(std::unique_lock<std::mutex>& lock, uint64_t ticket) {
  while (done_.load(std::memory_order_relaxed) < ticket) {
    if (begun_ < ticket && begun_ < submitted_.load(std::memory_order_relaxed))
      runJob(lock, ++begun_, false);  // not taken by the other thread: done here
    else
      finished_.wait(lock);
  }
}

void WriteBehind::runJob(std::unique_lock<std::mutex>& lock, uint64_t ticket, bool onSecondThread) {
  Job& job = jobs_[ticket % queueLength];
  std::exception_ptr thrown;
  lock.unlock();
  try {
    if (job.task != nullptr) {
      (*job.task)(onSecondThread);
    } else {
      if (job.sum != nullptr) *job.sum = byteSum(job.bytes, job.length);
      if (!writeAllAt(job.fd, job.bytes, job.length, job.position)) {
        // The first failure is the one its output reports.
        int none = 0;
        job.failure->compare_exchange_strong(none, errno != 0 ? errno : EIO, std::memory_order_release);
      }
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  lock.lock();
  if (thrown && !thrown_) thrown_ = thrown;
  job.finished = true;
  // Jobs end out of order when both threads run one: done counts those
  // that ended with every job before them.
  uint64_t done = done_.load(std::memory_order_relaxed);
  while (done < begun_ && jobs_[(done + 1) % queueLength].finished) {
    jobs_[(done + 1) % queueLength].finished = false;
    ++done;
  }
  done_.store(done, std::memory_order_release);
  finished_.notify_all();
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (begun_ < submitted_.load(std::memory_order_relaxed)) {
      runJob(lock, ++begun_, true);
    } else if (stop_) {
      return;
    } else {
      work_.wait(lock);
    }
  }
}

}  // namespace vuk

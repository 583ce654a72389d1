// A second thread that takes jobs off the command's thread: writes made
// while the command fills its next buffer, or whole tasks (a split into
// many images has it write images of its own while the command writes the
// others). One is made for the whole run and shared by every output: a
// split into hundreds of files starts no thread per file.
//
// It never makes the command wait for work that has not begun: a thread
// that waits for a job the other thread has not taken yet does that job
// itself. On a machine whose processors are busy with other work the second
// thread may get no turn at all; the command then does every job on its own
// thread, as without one. Waits sleep until they are woken; nothing spins.
//
// Failures of writes are only recorded here; the output that made the
// write prints the message. An exception a job throws is carried to the
// thread that waits for it and thrown there again, as if the job had run on
// that thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vuk {

// How a run divides its work between threads.
enum class ThreadUse : uint8_t {
  automatic,  // a second thread where two processors or more are free for it
  one,        // everything on the command's thread
  two,        // a second thread on any machine
};

class WriteBehind {
 public:
  // Jobs handed over and not yet done, at most.
  static constexpr unsigned queueLength = 4;

  // The second thread the setting asks for, or none: none for one thread,
  // on a single processor when chosen automatically, or when no thread can
  // be started. Without one, outputs write at once.
  static std::unique_ptr<WriteBehind> start(ThreadUse use = ThreadUse::automatic);
  // Does the jobs still queued, then ends the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues a write of length bytes at position of the open file fd; when
  // the queue is full, the oldest job is waited for (or done here). The
  // bytes must stay as they are until it is done. A failed write leaves the
  // system's reason (errno) in failure, unless an earlier one did; failure
  // stays 0 while none fails. When sum is given, it receives the sum of the bytes (byteSum),
  // so that the thread that fills the buffers does not read them again.
  // The ticket it returns is waited for.
  uint64_t submit(int fd, const uint8_t* bytes, size_t length, uint64_t position, std::atomic<int>& failure,
                  uint32_t* sum);
  // Queues a task, which must stay in place until it is done; it must not
  // use this queue itself. It is told whether it runs on the second thread
  // (true) or on the thread that waits for it.
  using Task = std::function<void(bool onSecondThread)>;
  uint64_t submit(const Task& task);
  // Waits until the job of ticket and all before it are done, doing those
  // not begun yet itself. Throws again what a job threw.
  void waitFor(uint64_t ticket);
  // The same, keeping what a job threw for a later waitFor: for
  // destructors and for writers that give up.
  void waitQuietly(uint64_t ticket);
  // Whether the job of ticket and all before it are done, without waiting.
  bool isDone(uint64_t ticket) const { return done_.load(std::memory_order_acquire) >= ticket; }
  // Jobs handed over and not yet done.
  uint64_t pending() const {
    return submitted_.load(std::memory_order_acquire) - done_.load(std::memory_order_acquire);
  }

 private:
  struct Job {
    int fd = -1;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    uint64_t position = 0;
    std::atomic<int>* failure = nullptr;
    uint32_t* sum = nullptr;
    const Task* task = nullptr;  // instead of a write
    bool finished = false;
  };
  WriteBehind() = default;
  uint64_t queue(const Job& job);
  // With the lock held: waits until ticket is done, doing jobs itself.
  void awaitDone(std::unique_lock<std::mutex>& lock, uint64_t ticket);
  // Runs the job of ticket with the lock released, then marks it done.
  void runJob(std::unique_lock<std::mutex>& lock, uint64_t ticket, bool onSecondThread);
  void run();

  std::mutex mutex_;
  std::condition_variable work_;      // the second thread waits for jobs
  std::condition_variable finished_;  // waiters wait for jobs to end
  std::array<Job, queueLength> jobs_;
  uint64_t begun_ = 0;  // jobs taken by either thread, in ticket order
  bool stop_ = false;
  std::exception_ptr thrown_;           // by a job, not thrown again yet
  std::atomic<uint64_t> submitted_{0};  // written under the lock
  std::atomic<uint64_t> done_{0};       // every job up to it has ended
  std::thread thread_;
};

}  // namespace vuk

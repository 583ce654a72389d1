// Writes made by a thread of their own, so that a command fills its next
// buffer while the last one goes out to the file. One is made for the
// whole run and shared by every output: a split into hundreds of files
// starts no thread per file. Writes are done in the order they are handed
// over. Failures are only recorded here; the output that made the write
// prints the message. The thread also takes whole tasks in the same queue:
// a split into many images has it write images of its own while the
// command writes the others.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace vuk {

class WriteBehind {
 public:
  // Writes handed over and not yet done, at most.
  static constexpr unsigned queueLength = 4;

  // None on a single processor or when no thread can be started: outputs
  // then write at once.
  static std::unique_ptr<WriteBehind> start();
  // Does the writes still queued, then ends the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues a write of length bytes at position of the open file fd, waiting
  // while the queue is full; the bytes must stay as they are until it is
  // done. A failed write sets failed. When sum is given, it receives the
  // sum of the bytes (byteSum), so that the thread that fills the buffers
  // does not read them again. The ticket it returns is waited for.
  uint64_t submit(int fd, const uint8_t* bytes, size_t length, uint64_t position, std::atomic<bool>& failed,
                  uint32_t* sum);
  // Queues a task, which must stay in place until it is done; it must not
  // use this queue itself.
  uint64_t submit(const std::function<void()>& task);
  // Waits until the job of ticket and all before it are done.
  void waitFor(uint64_t ticket);
  // Whether the job of ticket and all before it are done, without waiting.
  bool isDone(uint64_t ticket) const { return done_.load(std::memory_order_acquire) >= ticket; }
  // Jobs handed over and not yet done.
  uint64_t pending() const {
    return submitted_.load(std::memory_order_relaxed) - done_.load(std::memory_order_acquire);
  }

 private:
  struct Job {
    int fd = -1;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    uint64_t position = 0;
    std::atomic<bool>* failed = nullptr;
    uint32_t* sum = nullptr;
    const std::function<void()>* task = nullptr;  // instead of a write
  };
  WriteBehind() = default;
  uint64_t queue(const Job& job);
  void run();

  std::array<Job, queueLength> jobs_;
  std::atomic<uint64_t> submitted_{0};  // and the bit that ends the thread
  std::atomic<uint64_t> done_{0};
  std::thread thread_;
};

}  // namespace vuk

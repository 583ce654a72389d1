#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "io/write_behind.h"

namespace {

using vuk::ThreadUse;
using vuk::WriteBehind;

TEST(WriteBehind, OneThreadStartsNoneTwoStartOneOnAnyMachine) {
  EXPECT_EQ(WriteBehind::start(ThreadUse::one), nullptr);
  EXPECT_NE(WriteBehind::start(ThreadUse::two), nullptr);
}

// A job the second thread has not taken is done by the thread that waits
// for it, so nothing ever waits for a thread that gets no turn.
TEST(WriteBehind, WaiterDoesJobsNotBegunItself) {
  auto writes = WriteBehind::start(ThreadUse::two);
  ASSERT_TRUE(writes);
  std::promise<void> firstBegun;
  std::promise<void> secondDone;
  std::shared_future<void> secondDoneFuture = secondDone.get_future().share();
  bool firstOnSecond = false;
  bool secondOnSecond = true;
  bool firstSawSecond = false;
  const WriteBehind::Task first = [&](bool onSecondThread) {
    firstOnSecond = onSecondThread;
    firstBegun.set_value();
    // Bounded, so that a fault fails the test instead of hanging it.
    firstSawSecond = secondDoneFuture.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  };
  const WriteBehind::Task second = [&](bool onSecondThread) {
    secondOnSecond = onSecondThread;
    secondDone.set_value();
  };
  const uint64_t firstTicket = writes->submit(first);
  firstBegun.get_future().wait();
  const uint64_t secondTicket = writes->submit(second);
  writes->waitFor(secondTicket);
  EXPECT_TRUE(writes->isDone(firstTicket));
  EXPECT_TRUE(firstOnSecond);
  EXPECT_FALSE(secondOnSecond);
  EXPECT_TRUE(firstSawSecond);
  EXPECT_EQ(writes->pending(), 0u);
}

// What a job throws on the second thread reaches the thread that waits for
// it, once; the process and the queue go on.
TEST(WriteBehind, ExceptionOfAJobIsThrownToItsWaiterOnce) {
  auto writes = WriteBehind::start(ThreadUse::two);
  ASSERT_TRUE(writes);
  const WriteBehind::Task failing = [](bool) { throw std::runtime_error("broken task"); };
  const uint64_t ticket = writes->submit(failing);
  try {
    writes->waitFor(ticket);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& thrown) {
    EXPECT_STREQ(thrown.what(), "broken task");
  }
  writes->waitFor(ticket);  // nothing left to throw
  int runs = 0;
  const WriteBehind::Task counting = [&](bool) { ++runs; };
  uint64_t last = 0;
  for (int i = 0; i < 10; ++i) last = writes->submit(counting);
  writes->waitFor(last);
  EXPECT_EQ(runs, 10);
  // Kept by a quiet wait for the next waitFor.
  writes->waitQuietly(writes->submit(failing));
  EXPECT_THROW(writes->waitFor(last), std::runtime_error);
}

}  // namespace

#include "platform/dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quillix::dispatch {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kBound = 10s;

TEST(SerialQueue, RunsWorkInOrderOneItemAtATimeOnItsOwnThread) {
  SerialQueue queue(queueLabel(".test"));
  EXPECT_EQ(queue.label(), QUILLIX_APP_ID_PREFIX ".test");
  std::vector<int> seen;
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> elsewhere{0};
  // Several producers: each one's items keep their order, and no two items
  // of any producer ever run at once.
  std::vector<std::thread> producers;
  for (int producer = 0; producer < 3; ++producer) {
    producers.emplace_back([&, producer] {
      for (int i = 0; i < 200; ++i) {
        queue.async([&, value = producer * 1000 + i] {
          if (running.fetch_add(1) != 0) overlaps++;
          if (!queue.isCurrent()) elsewhere++;
          seen.push_back(value);
          running.fetch_sub(1);
        });
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  queue.sync([] {});
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(elsewhere.load(), 0);
  ASSERT_EQ(seen.size(), 600u);
  int last[3] = {-1, -1, -1};
  for (int value : seen) {
    int producer = value / 1000;
    EXPECT_GT(value % 1000, last[producer]);
    last[producer] = value % 1000;
  }
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncReturnsTheResultOrRethrowsAndRunsInlineOnTheQueue) {
  SerialQueue queue(queueLabel(".test"));
  EXPECT_EQ(queue.sync([] { return 41 + 1; }), 42);
  EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("work failed"); }), std::runtime_error);
  // From the queue itself a nested sync cannot wait for itself.
  int nested = queue.sync([&] { return queue.sync([&] { return queue.isCurrent() ? 7 : 0; }); });
  EXPECT_EQ(nested, 7);
  std::string moved = queue.sync([] { return std::string("text"); });
  EXPECT_EQ(moved, "text");
}

TEST(SerialQueue, AnExceptionFromAsyncWorkLeavesTheQueueRunning) {
  SerialQueue queue(queueLabel(".test"));
  queue.async([] { throw std::runtime_error("dropped"); });
  EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

TEST(SerialQueue, DelayedWorkWaitsForItsDelayAndRunsByDueTime) {
  SerialQueue queue(queueLabel(".test"));
  std::mutex mutex;
  std::vector<std::pair<int, SteadyClock::duration>> runs;
  std::promise<void> scheduled;
  std::promise<void> last;
  SteadyClock::time_point start = SteadyClock::now();
  auto record = [&](int id) {
    std::lock_guard lock(mutex);
    runs.emplace_back(id, SteadyClock::now() - start);
  };
  // The queue is held until everything is scheduled, so a loaded machine
  // cannot run the overdue work before the plain work is even queued.
  queue.async([future = scheduled.get_future().share()] { future.wait(); });
  queue.after(200ms, [&] {
    record(200);
    last.set_value();
  });
  queue.after(20ms, [&] { record(20); });
  queue.after(-5ms, [&] { record(0); });
  queue.async([&] { record(-1); });
  scheduled.set_value();
  ASSERT_EQ(last.get_future().wait_for(kBound), std::future_status::ready);
  std::lock_guard lock(mutex);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].first, -1);
  EXPECT_EQ(runs[1].first, 0);
  EXPECT_EQ(runs[2].first, 20);
  EXPECT_EQ(runs[3].first, 200);
  EXPECT_GE(runs[2].second, 20ms);
  EXPECT_GE(runs[3].second, 200ms);
}

TEST(SerialQueue, CancelledDelayedWorkNeverRuns) {
  SerialQueue queue(queueLabel(".test"));
  std::atomic<bool> cancelledRan{false};
  ScheduledWork cancelled = queue.after(10ms, [&] { cancelledRan = true; });
  cancelled.cancel();
  EXPECT_TRUE(cancelled.isCancelled());
  // Cancelled while already due and waiting behind a busy item.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue.async([released] { released.wait(); });
  ScheduledWork due = queue.after(0ms, [&] { cancelledRan = true; });
  std::this_thread::yield();
  due.cancel();
  release.set_value();
  std::promise<void> marker;
  queue.after(30ms, [&] { marker.set_value(); });
  ASSERT_EQ(marker.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(cancelledRan.load());
}

TEST(SerialQueue, ATimerRepeatsUntilCancelledFromItsOwnRun) {
  SerialQueue queue(queueLabel(".test"));
  std::atomic<int> runs{0};
  std::promise<void> third;
  ScheduledWork timer;
  timer = queue.every(2ms, [&] {
    if (++runs == 3) {
      timer.cancel();
      third.set_value();
    }
  });
  ASSERT_EQ(third.get_future().wait_for(kBound), std::future_status::ready);
  std::promise<void> later;
  queue.after(20ms, [&] { later.set_value(); });
  ASSERT_EQ(later.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(runs.load(), 3);
}

TEST(SerialQueue, DestructionRunsQueuedWorkAndDropsDelayedWork) {
  std::vector<int> ran;
  std::atomic<bool> delayedRan{false};
  {
    SerialQueue queue(queueLabel(".test"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    queue.async([released] { released.wait(); });
    for (int i = 0; i < 5; ++i) queue.async([&ran, i] { ran.push_back(i); });
    queue.after(1h, [&] { delayedRan = true; });
    queue.every(1h, [&] { delayedRan = true; });
    release.set_value();
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(delayedRan.load());
}

}  // namespace
}  // namespace quillix::dispatch

#include "platform/dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/dispatch/dispatch_error.h"
#include "testing/expect_failure.h"

namespace quillix::dispatch {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 10s;

TEST(MainQueue, WorkRunsOnlyWhileTheMainThreadPumps) {
  MainQueue& main = MainQueue::shared();
  EXPECT_TRUE(main.isCurrent());
  int runs = 0;
  main.async([&] { runs++; });
  main.async([&] { main.async([&] { runs++; }); });
  EXPECT_EQ(runs, 0);
  main.drain();
  EXPECT_EQ(runs, 2);
  main.drain();
  EXPECT_EQ(runs, 2);
}

// Work chaining itself without delay would otherwise hold the loop until
// the chain ends, and keep waiting events out.
TEST(MainQueue, DelayedWorkThatFallsDueDuringADrainWaitsForTheNextOne) {
  MainQueue& main = MainQueue::shared();
  int runs = 0;
  main.after(Duration::zero(), [&] {
    runs++;
    const auto queued = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() == queued) {
    }
    main.after(Duration::zero(), [&] { runs++; });
  });
  main.drain();
  EXPECT_EQ(runs, 1);
  main.drain();
  EXPECT_EQ(runs, 2);
}

TEST(MainQueue, SyncFromAWorkerRunsOnTheMainThreadAndBringsItsExceptionBack) {
  MainQueue& main = MainQueue::shared();
  std::atomic<bool> ranOnMain{false};
  std::atomic<int> result{0};
  std::atomic<bool> rethrown{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    EXPECT_FALSE(main.isCurrent());
    result = main.sync([&] {
      ranOnMain = main.isCurrent();
      return 5;
    });
    try {
      main.sync([] { throw std::invalid_argument("on main"); });
    } catch (const std::invalid_argument&) {
      rethrown = true;
    }
    finished = true;
  });
  EXPECT_TRUE(main.runUntil([&] { return finished.load(); }, kBound));
  worker.join();
  EXPECT_TRUE(ranOnMain.load());
  EXPECT_EQ(result.load(), 5);
  EXPECT_TRUE(rethrown.load());
}

TEST(MainQueue, SyncOnTheMainThreadRunsInline) {
  MainQueue& main = MainQueue::shared();
  EXPECT_EQ(main.sync([] { return 3; }), 3);
  EXPECT_THROW(main.sync([] { throw std::runtime_error("inline"); }), std::runtime_error);
}

TEST(MainQueue, DelayedWorkAndTimersRunWhenDueAndNeverOnceCancelled) {
  MainQueue& main = MainQueue::shared();
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration delayedAt{};
  bool delayedRan = false;
  bool cancelledRan = false;
  int ticks = 0;
  main.after(seconds(0.03), [&] {
    delayedRan = true;
    delayedAt = std::chrono::steady_clock::now() - start;
  });
  main.after(5ms, [&] { cancelledRan = true; }).cancel();
  ScheduledWork timer = main.every(3ms, [&] { ticks++; });
  ASSERT_TRUE(main.nextDeadline().has_value());
  main.drain();
  EXPECT_FALSE(delayedRan);
  EXPECT_TRUE(main.runUntil([&] { return delayedRan && ticks >= 2; }, kBound));
  EXPECT_GE(delayedAt, 30ms);
  timer.cancel();
  int seen = ticks;
  bool markerRan = false;
  main.after(15ms, [&] { markerRan = true; });
  EXPECT_TRUE(main.runUntil([&] { return markerRan; }, kBound));
  EXPECT_EQ(ticks, seen);
  EXPECT_FALSE(cancelledRan);
}

TEST(MainQueue, RunUntilGivesUpAfterItsTimeoutAndSeesOtherThreads) {
  MainQueue& main = MainQueue::shared();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(main.runUntil([] { return false; }, 20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  // A predicate that another thread makes true is seen without main work.
  std::atomic<bool> flag{false};
  std::thread setter([&] { flag = true; });
  EXPECT_TRUE(main.runUntil([&] { return flag.load(); }, kBound));
  setter.join();
}

TEST(MainQueue, PumpingIsRefusedOffTheMainThreadAndTheOwnerIsWoken) {
  MainQueue& main = MainQueue::shared();
  std::atomic<int> wakes{0};
  main.setWakeHandler([&] { wakes++; });
  std::thread other([&] {
    EXPECT_FAILURE(main.drain(), DispatchError::notMainThread);
    EXPECT_FAILURE(main.runUntil([] { return true; }, 1ms), DispatchError::notMainThread);
    main.async([] {});
  });
  other.join();
  EXPECT_EQ(wakes.load(), 1);
  main.setWakeHandler(nullptr);
  main.drain();
}

}  // namespace
}  // namespace quillix::dispatch

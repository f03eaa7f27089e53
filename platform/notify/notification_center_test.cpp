#include "platform/notify/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix::notify {
namespace {

using namespace std::chrono_literals;

TEST(NotificationCenter, AHandlerRunsOncePerPostOfItsNameAndNeverOnceRemoved) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  int first = 0;
  int second = 0;
  int other = 0;
  ObserverToken one = center.addObserver("changed", [&] { first++; });
  ObserverToken two = center.addObserver("changed", [&] { second++; });
  center.addObserver("other", [&] { other++; });
  EXPECT_NE(one, two);
  center.post("changed");
  center.post("changed");
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(other, 0);
  center.removeObserver(one);
  center.removeObserver(one);  // a second removal is harmless
  center.post("changed");
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 3);
  center.post("nobody listens");
}

TEST(NotificationCenter, HandlersMayRemoveAddAndPostDuringAPost) {
  NotificationCenter center;
  int selfRemoving = 0;
  int added = 0;
  int nested = 0;
  ObserverToken token;
  token = center.addObserver("event", [&] {
    selfRemoving++;
    center.removeObserver(token);
  });
  center.addObserver("event", [&] {
    // Registered during the post: not part of it.
    if (added == 0) center.addObserver("event", [&] { added++; });
    center.post("nested");
  });
  center.addObserver("nested", [&] { nested++; });
  center.post("event");
  EXPECT_EQ(selfRemoving, 1);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(nested, 1);
  center.post("event");
  EXPECT_EQ(selfRemoving, 1);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(nested, 2);
}

TEST(NotificationCenter, AnObserverOnTheMainQueueRunsOnlyWhenTheMainLoopIsPumped) {
  NotificationCenter center;
  dispatch::MainQueue& main = dispatch::MainQueue::shared();
  std::atomic<int> runs{0};
  std::atomic<bool> onMain{false};
  ObserverToken kept = center.addObserver("updated", main, [&] {
    runs++;
    onMain = main.isCurrent();
  });
  int removedRuns = 0;
  ObserverToken removed = center.addObserver("updated", main, [&] { removedRuns++; });
  std::thread poster([&] { center.post("updated"); });
  poster.join();
  EXPECT_EQ(runs.load(), 0);
  // Removed after the post but before the loop ran its call.
  center.removeObserver(removed);
  main.drain();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(onMain.load());
  EXPECT_EQ(removedRuns, 0);
  center.removeObserver(kept);
}

TEST(NotificationCenter, AnObserverOnASerialQueueRunsThere) {
  NotificationCenter center;
  dispatch::SerialQueue queue(dispatch::queueLabel(".test"));
  std::atomic<bool> onQueue{false};
  center.addObserver("updated", queue, [&] { onQueue = queue.isCurrent(); });
  center.post("updated");
  queue.sync([] {});
  EXPECT_TRUE(onQueue.load());
}

TEST(NotificationCenter, OnceRemovalReturnsAHandlerRunningElsewhereHasFinishedAndNeverRunsAgain) {
  NotificationCenter center;
  std::atomic<int> runs{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  ObserverToken token = center.addObserver("tick", [&] {
    inside = true;
    while (!release.load()) std::this_thread::yield();
    runs++;
  });
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop.load()) center.post("tick");
  });
  while (!inside.load()) std::this_thread::yield();
  std::thread remover([&] { center.removeObserver(token); });
  release = true;
  remover.join();
  int seen = runs.load();
  EXPECT_GE(seen, 1);
  for (int i = 0; i < 1000; ++i) center.post("tick");
  stop = true;
  poster.join();
  EXPECT_EQ(runs.load(), seen);
}

}  // namespace
}  // namespace quillix::notify

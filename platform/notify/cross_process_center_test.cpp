#include "platform/notify/cross_process_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/notify/notification_name.h"
#include "platform/notify/notify_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::notify {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 10s;
constexpr auto kHungBound = 120s;

bool waitFor(const std::function<bool()>& predicate) {
  return dispatch::MainQueue::shared().runUntil(predicate, kBound);
}

int watcherThreads() {
  int count = 0;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name == "quillix-notify") count++;
  }
  return count;
}

// The centre is the process's: each case removes its observers, whose
// handlers see the case's own variables.
class CrossProcess : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ObserverToken token : tokens) center.removeObserver(token);
  }

  ObserverToken observe(std::string name, Handler handler) {
    return tokens.emplace_back(center.addObserver(std::move(name), std::move(handler)));
  }

  testing::TemporaryHome home;
  CrossProcessCenter& center = CrossProcessCenter::shared();
  std::vector<ObserverToken> tokens;
};

// Set by the first delivery; the watcher thread calls it.
struct Delivery {
  std::promise<void> promise;
  std::future<void> arrived = promise.get_future();
  std::atomic<int> count{0};
  Handler handler() {
    return [this] {
      if (count++ == 0) promise.set_value();
    };
  }
  // Waits for the delivery itself: only a hung watcher takes this long.
  bool waited() const { return arrived.wait_for(kHungBound) == std::future_status::ready; }
};

TEST_F(CrossProcess, ANamePostedByAChildReachesTheParentAndTheChildItself) {
  Delivery parent;
  observe(QUILLIX_APP_ID_PREFIX ".personal-reset", parent.handler());
  testing::ChildProcess child([&](testing::Channel&) {
    Delivery own;
    CrossProcessCenter::shared().addObserver(QUILLIX_APP_ID_PREFIX ".personal-reset", own.handler());
    CrossProcessCenter::shared().post(QUILLIX_APP_ID_PREFIX ".personal-reset");
    return own.waited() && own.count == 1 ? 0 : 2;
  });
  EXPECT_EQ(child.wait(), 0);
  EXPECT_TRUE(parent.waited());
  EXPECT_EQ(parent.count.load(), 1);
}

TEST_F(CrossProcess, OneWatcherServesEveryObserverAndEachPostIsDeliveredOnce) {
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  std::atomic<int> marker{0};
  observe("org.example.changed", [&] { first++; });
  EXPECT_EQ(watcherThreads(), 1);
  ObserverToken removable = observe("org.example.changed", [&] { second++; });
  observe("org.example.marker", [&] { marker++; });
  EXPECT_EQ(watcherThreads(), 1);
  center.post("org.example.changed");
  center.post("org.example.marker");
  ASSERT_TRUE(waitFor([&] { return marker.load() == 1; }));
  // The temporary file of the post is never taken for a post of its own.
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 1);
  center.removeObserver(removable);
  center.post("org.example.changed");
  center.post("org.example.marker");
  ASSERT_TRUE(waitFor([&] { return marker.load() == 2; }));
  EXPECT_EQ(first.load(), 2);
  EXPECT_EQ(second.load(), 1);
  auto mode = fs::status(notificationFolder()).permissions();
  EXPECT_EQ(mode, fs::perms::owner_all);
}

TEST_F(CrossProcess, WhenTheEventQueueOverflowsEveryObservedNameIsDeliveredOnce) {
  int limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit <= 0 || limit > 100000) GTEST_SKIP() << "event queue limit " << limit;
  std::atomic<bool> blocking{false};
  std::atomic<bool> release{false};
  std::atomic<int> flood{0};
  std::atomic<int> quiet{0};
  observe("org.example.block", [&] {
    blocking = true;
    while (!release.load()) std::this_thread::yield();
  });
  observe("org.example.flood", [&] { flood++; });
  observe("org.example.quiet", [&] { quiet++; });
  center.post("org.example.block");
  ASSERT_TRUE(waitFor([&] { return blocking.load(); }));
  // Each post queues two events (the temporary file's close and the rename),
  // so this is more than the kernel keeps while the watcher is held up.
  for (int i = 0; i < limit / 2 + 100; ++i) center.post("org.example.flood");
  release = true;
  ASSERT_TRUE(waitFor([&] { return quiet.load() >= 1; }));
  std::atomic<int> marker{0};
  observe("org.example.marker", [&] { marker++; });
  center.post("org.example.marker");
  ASSERT_TRUE(waitFor([&] { return marker.load() == 1; }));
  EXPECT_EQ(quiet.load(), 1);
  EXPECT_GE(flood.load(), 1);
}

TEST_F(CrossProcess, NamesThatCannotBeFileNamesAreRefused) {
  const std::string refused[] = {"a/b", ".x", "", "..", "a b", "caf\xC3\xA9", std::string(256, 'n'), "a\nb"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FAILURE(center.post(name), NotifyError::invalidName);
    EXPECT_FAILURE(center.addObserver(name, [] {}), NotifyError::invalidName);
  }
  EXPECT_FALSE(fs::exists(notificationFolder()));
  center.post(std::string(255, 'n'));
  center.post("Quillix_1-Connection.v2");
  EXPECT_TRUE(fs::exists(notificationFolder() / std::string(255, 'n')));
}

}  // namespace
}  // namespace quillix::notify

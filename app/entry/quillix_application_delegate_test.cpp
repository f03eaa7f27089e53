#include "app/entry/quillix_application_delegate.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/frontend/controller/acceptance_log.h"
#include "testing/log_capture.h"
#include "testing/manual_queue.h"
#include "testing/recording_archive_capture.h"

namespace quillix {
namespace {

struct RecordingWindow final : SettingsWindowOpener {
  std::vector<std::optional<MacSettingsPage>> shown;
  void show(std::optional<MacSettingsPage> page) override { shown.push_back(page); }
};

class DelegateTest : public ::testing::Test {
 protected:
  QuillixApplicationDelegate::Environment environment(QuillixApplicationDelegate::ServerStart start,
                                                      std::optional<std::string> controllerClass = "QuillixController") {
    QuillixApplicationDelegate::Environment e;
    e.controllerClass = std::move(controllerClass);
    e.createServer = [this, start] {
      ++serversCreated;
      return start;
    };
    e.startBackgroundPairing = [this] { ++syncStarts; };
    e.archive = &archive;
    e.settingsWindow = &window;
    e.mainQueue = &queue;
    e.terminate = [this](int status) { terminated = status; };
    e.postReopen = [this] { ++reopensPosted; };
    e.err = &err;
    e.settings = true;
    return e;
  }

  testing::RecordingArchiveCapture archive;
  RecordingWindow window;
  testing::ManualQueue queue;
  std::ostringstream err;
  std::optional<int> terminated;
  int serversCreated = 0;
  int reopensPosted = 0;
  int syncStarts = 0;
};

TEST_F(DelegateTest, AFailedLaunchSaysSoEndsWithAFailureAndStartsNothing) {
  using Start = QuillixApplicationDelegate::ServerStart;
  const struct {
    const char* name;
    std::optional<std::string> controllerClass;
    Start start;
    int servers;
  } cases[] = {
      {"another controller class", "OtherController", Start::created, 0},
      {"no controller class", std::nullopt, Start::created, 0},
      {"no server", "QuillixController", Start::failed, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serversCreated = 0;
    err.str("");
    terminated.reset();
    QuillixApplicationDelegate delegate(environment(c.start, c.controllerClass));
    delegate.applicationDidFinishLaunching();
    queue.drain();
    EXPECT_EQ(err.str(), "Quillix: input server unavailable\n");
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(serversCreated, c.servers);
    EXPECT_FALSE(delegate.serving());
    EXPECT_EQ(syncStarts, 0);
    EXPECT_TRUE(archive.refreshes.empty());
    EXPECT_TRUE(window.shown.empty());
  }
}

TEST_F(DelegateTest, ALaunchStartsTheBackgroundWorkAndOpensSettingsFromTheMainQueue) {
  testing::LogCapture log;
  acceptance::enable(true);
  auto e = environment(QuillixApplicationDelegate::ServerStart::created);
  e.acceptance = true;
  QuillixApplicationDelegate delegate(std::move(e));
  delegate.applicationDidFinishLaunching();
  acceptance::enable(false);
  EXPECT_TRUE(delegate.serving());
  EXPECT_EQ(syncStarts, 1);
  EXPECT_EQ(archive.refreshes, (std::vector<testing::RecordingArchiveCapture::Refresh>{{true, false}}));
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text, "QUILLIX_IMK application-ready");
  EXPECT_TRUE(window.shown.empty());
  queue.drain();
  EXPECT_EQ(window.shown, (std::vector<std::optional<MacSettingsPage>>{std::nullopt}));
  EXPECT_FALSE(terminated.has_value());
  EXPECT_TRUE(err.str().empty());

  // Every reopen fronts the window again, without choosing a page.
  EXPECT_TRUE(delegate.applicationShouldHandleReopen());
  EXPECT_TRUE(delegate.applicationShouldHandleReopen());
  queue.drain();
  EXPECT_EQ(window.shown.size(), 3u);
  EXPECT_EQ(window.shown.back(), std::nullopt);
}

TEST_F(DelegateTest, AServerAlreadyRunningIsAskedToReopenAndThisStartEnds) {
  QuillixApplicationDelegate delegate(environment(QuillixApplicationDelegate::ServerStart::alreadyRunning));
  delegate.applicationDidFinishLaunching();
  queue.drain();
  EXPECT_EQ(reopensPosted, 1);
  EXPECT_EQ(terminated, 0);
  EXPECT_TRUE(err.str().empty());
  EXPECT_EQ(syncStarts, 0);
  EXPECT_TRUE(window.shown.empty());
}

}  // namespace
}  // namespace quillix

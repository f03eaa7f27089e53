// This device's real coordinator and bridges against the fake clipboard
// service over HTTPS on loopback, with the other device polling under a
// grant and directories of its own: what is copied on either side reaches
// the other once, never travels back, and survives restarts.

#include <gtest/gtest.h>

#include "app/desktopclipboard/live/clipboard_live_coordinator.h"
#include "testing/app/automatic_clipboard_fixtures.h"

namespace quillix {
namespace {

using testing::liveNow;

class LiveClipboardEndToEnd : public ::testing::Test, protected testing::LiveClipboardWorld {
 protected:
  // One tick a second, its poll run to the end.
  void second() {
    setNow(clock.wallTime() + 1);
    live->tick(true, false, [] { return true; });
    ASSERT_TRUE(until([this] { return !live->polling(); }));
  }
  void seconds(int count) {
    for (int n = 0; n < count; ++n) second();
  }
  std::uint64_t now() const { return clock.now(); }
  // Restarts this device's side: new coordinator, new bridges, nothing in memory.
  void restart() { live = ClipboardLiveCoordinator::make(coordinator()); }

  std::shared_ptr<ClipboardLiveCoordinator> live = ClipboardLiveCoordinator::make(coordinator());
  testing::LiveClipboardPeer peer{*this, home.root() / "peer", endpoint};
};

TEST_F(LiveClipboardEndToEnd, ACopyHereReachesTheOtherDeviceOnceWithinTwoTicks) {
  peer.poll(now());  // the other device starts at the head of the stream
  second();
  board->copyText("你好");
  int ticks = 0;
  while (published() == 0 && ticks < 2) {
    second();
    ++ticks;
  }
  ASSERT_EQ(published(), 1u);
  peer.poll(now());
  EXPECT_EQ(peer.receivedTexts(now()), std::vector<std::string>{"你好"});
  seconds(10);
  EXPECT_EQ(published(), 1u);
}

TEST_F(LiveClipboardEndToEnd, ACopyThereIsWrittenHereOnceNeverSentBackAndNotAgainAfterARestart) {
  seconds(2);
  peer.copy("再见", now());
  peer.poll(now());
  seconds(4);
  EXPECT_EQ(board->plainText(), "再见");
  EXPECT_EQ(board->changeCount(), 1);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].version, 1);
  EXPECT_EQ(written[0].sender, peer.device.device());
  seconds(10);
  EXPECT_EQ(published(), 1u);

  // Both bridges of a restarted process: the coordinator's and the devices model's.
  restart();
  const auto modelBridge = AutomaticClipboardBridge::make(bridge());
  settle();
  const auto clips = store().snapshot(scope, now()).value().received;
  const sync::AutomaticClipboardSession session{scope, identity.device(), clips, false};
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_FALSE(modelBridge->prepare(session, false));
    modelBridge->begin();
    finish(*modelBridge, session, pass == 0 ? 1 : 0, now());
  }
  seconds(10);
  EXPECT_EQ(board->changeCount(), 1);
  EXPECT_EQ(published(), 1u);
}

TEST_F(LiveClipboardEndToEnd, ClipsHeldBeforeTheFirstPollOfANewScopeAreNeverWritten) {
  // Held by the service before this device's store took its place in the stream.
  peer.copy("旧的", now());
  peer.poll(now());
  seconds(4);
  // Fetched by the first poll of a bridge that has not served the scope yet.
  restart();
  peer.copy("也旧", now());
  peer.poll(now());
  seconds(12);
  EXPECT_EQ(board->changeCount(), 0);
  // What arrives once sharing is under way is written.
  peer.copy("新的", now());
  peer.poll(now());
  seconds(4);
  EXPECT_EQ(board->plainText(), "新的");
}

}  // namespace
}  // namespace quillix

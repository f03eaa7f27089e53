// The devices model driving its own real pasteboard bridge through its
// cycles, against a scripted session: a received clip reaches the pasteboard
// once the bridge is armed, and what the user copies is queued.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"
#include "testing/app/automatic_clipboard_fixtures.h"
#include "testing/app/device_sync_model_fixture.h"
#include "testing/identity_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::liveNow;

class DeviceSyncModelBridge : public testing::DeviceSyncModelTest {
 protected:
  DeviceSyncModelBridge() {
    files::createPrivateFolder(paths::sharedFolder());
    defaults::Defaults::appGroup().set("automatic-clipboard-scope", "S");
    clock.setWallTime(static_cast<double>(liveNow));
    ownBridge = AutomaticClipboardBridge::make(surroundings.bridge());
    sync::DeviceSyncInfo info = DeviceSyncModel::emptySnapshot();
    info.configured = true;
    info.count = 2;
    info.clipboard = true;
    session->setInfo(info);
  }
  ~DeviceSyncModelBridge() override { endModel(); }

  void share(std::vector<ReceivedClipboard> clips, int received) {
    session->setAutomaticSession(sync::AutomaticClipboardSession{"S", testing::uuidOf(1), std::move(clips), false});
    session->setResult({0, received});
  }

  testing::TemporaryHome home;
  testing::AutomaticClipboardSurroundings surroundings;
};

TEST_F(DeviceSyncModelBridge, WritesAReceivedClipOnceArmedAndQueuesTheUsersCopy) {
  share({}, 0);
  makeModel();
  start();
  EXPECT_FALSE(model->automaticClipboardPreparing());

  share({{testing::uuidOf(0x30), testing::uuidOf(2), "再见", liveNow + 300, std::nullopt}}, 1);
  advance(15);
  EXPECT_EQ(surroundings.board->plainText(), "再见");
  EXPECT_EQ(surroundings.board->changeCount(), 1);

  surroundings.board->copyText("mine");
  advance(5);
  const auto enqueued = session->arguments();
  EXPECT_NE(std::find(enqueued.begin(), enqueued.end(), "enqueueAutomaticClipboard:mine@S"), enqueued.end());
  EXPECT_EQ(std::count(enqueued.begin(), enqueued.end(), "enqueueAutomaticClipboard:再见@S"), 0);
}

}  // namespace
}  // namespace quillix

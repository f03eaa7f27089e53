// The session's port over the real live store, journal and keychain, with
// the clipboard service over HTTPS on loopback. The sender judges freshness
// by the system clock, so these steps run at the wall clock's now.

#include "app/desktopclipboard/live/desktop_live_clipboard.h"

#include <gtest/gtest.h>

#include <ctime>

#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/clipboard/service/clipboard_live_http_error.h"
#include "kit/identity/identity_store_error.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_origin.h"
#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"
#include "platform/files/folders.h"
#include "platform/paths/paths.h"
#include "testing/clipboard_live_management_fixture.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

class DesktopLiveClipboardPort : public ::testing::Test, public testing::LiveManagementFixture {
 protected:
  DesktopLiveClipboardPort() { service.setClock(now); }
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  DesktopLiveClipboard port;
};

TEST_F(DesktopLiveClipboardPort, AGrantInstalledThroughThePortServesUntilItIsRevoked) {
  EXPECT_FAILURE(port.snapshot(scope, now), IdentityStoreError::absent);  // no key before the first grant
  port.provision(scope, endpoint, identity, setup, now);
  const auto seen = port.snapshot(scope, now).value();
  EXPECT_EQ(seen.certificateGroup, setup.membership().statement().group);
  EXPECT_EQ(seen.certificateEpoch, setup.membership().statement().epoch);
  EXPECT_EQ(seen.pending, 0u);

  const ClipboardLiveStore store = AppleClipboardLiveStorage::store(false);
  store.enqueue("through the port", scope, 1, now);
  EXPECT_EQ(port.snapshot(scope, now)->pending, 1u);
  const ClipboardLiveClient client(endpoint, false);
  client.batch(store.claim(scope, now).value(), now);
  EXPECT_EQ(service.stream(setup.membership().statement().group).size(), 1u);

  const auto claimed = store.claim(scope, now + 31).value();
  port.fence();
  EXPECT_EQ(suite().text(clipboardLiveGrantKeys::readyScope), std::nullopt);
  port.revokeAndClear(identity, now);
  EXPECT_FALSE(port.snapshot(scope, now));
  port.refreshPendingRevocations(identity, now);
  port.sendPendingRevocations();
  EXPECT_EQ(revokeRequests(), 1u);
  EXPECT_THROW(client.batch(claimed, now + 31), ClipboardLiveHTTPFailure);
}

TEST_F(DesktopLiveClipboardPort, ClearingTheOriginRemovesTheMarkerFile) {
  files::createPrivateFolder(paths::sharedFolder());
  AutomaticClipboardOrigin::write({scope, 3, std::string(64, 'a'), encoding::Uuid::random(), peer.device()});
  ASSERT_TRUE(AutomaticClipboardOrigin::read());
  port.clearOrigin();
  EXPECT_FALSE(std::filesystem::exists(paths::sharedFolder() / AutomaticClipboardOrigin::fileName));
}

}  // namespace
}  // namespace quillix

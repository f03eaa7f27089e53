#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/devices/device_sync_model.h"
#include "app/devices/session_device_sync_operations.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/relay/relay_operation.h"
#include "testing/app/device_sync_model_fixture.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"

namespace quillix {
namespace {

// The model over the real session of a device in a group on our relay.
class DeviceSyncModelSessionTest : public testing::SyncSessionTest, public testing::DeviceSyncModelHarness {
 public:
  std::size_t relayPulls() const {
    const auto sent = operations();
    return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), RelayOperation::pull));
  }
};

TEST_F(DeviceSyncModelSessionTest, TheFirstCycleSynchronisesAndSyncNowRunsOneRound) {
  joinGroup();
  open();
  std::shared_ptr<sync::DeviceSyncSession> real = std::move(SyncSessionTest::session);
  makeModel(std::make_shared<SessionDeviceSyncOperations>(std::move(real)));
  start();
  const std::size_t round = relayPulls();
  EXPECT_GE(round, 1u);
  EXPECT_TRUE(model->info().configured);
  EXPECT_EQ(model->info().count, 2);
  EXPECT_EQ(model->status(), "");

  // Cycles 1 and 2 only advance pairing.
  server.clearLog();
  advance(10);
  EXPECT_EQ(relayPulls(), 0u);

  model->run(DeviceSyncActionKind::synchronization, [](DeviceSyncOperations& s) { s.synchronize(); });
  ASSERT_TRUE(until([&] { return !model->busy(); }));
  EXPECT_EQ(relayPulls(), round);
  EXPECT_EQ(model->status(), "");
}

// The page passes no code when it showed none: with no confirmation of the
// user's to retry, nothing is confirmed and the relay hears nothing.
TEST_F(DeviceSyncModelSessionTest, AConfirmationWithoutACodeOrAnEarlierOneIsRefusedBeforeTheRelayHearsOfIt) {
  joinGroup();
  open();
  SessionDeviceSyncOperations operations(std::move(SyncSessionTest::session));
  EXPECT_FAILURE(operations.confirmPair(std::nullopt), PairingError::confirmationMismatch);
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillix

#include "app/sync/entry_device_sync_session.h"

#include <gtest/gtest.h>

#include "kit/identity/replica/replica_store_error.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"

namespace quillix {
namespace {

class EntryDeviceSyncSessionTest : public testing::SyncSessionTest {
 protected:
  // Over a session opened on the stored configuration as it is now.
  EntryDeviceSyncSession entry() {
    real = std::make_shared<sync::DeviceSyncSession>(sync::DeviceSyncSession::Services{
        &clock, defaults::Defaults::appGroup(), defaults::Defaults::standard(), live});
    return EntryDeviceSyncSession(real);
  }

  std::shared_ptr<sync::DeviceSyncSession> real;
};

TEST_F(EntryDeviceSyncSessionTest, WithoutAGroupTheRoundIsRefusedBeforeAnyRequest) {
  auto session = entry();
  EXPECT_FAILURE(session.synchronize(), ReplicaStoreError::missingGroup);
  EXPECT_TRUE(server.log().empty());
  const DeviceSyncInfo info = session.info();
  EXPECT_FALSE(info.cloudLearning);
  EXPECT_EQ(info.cloudPhase, "未迁移");
}

TEST_F(EntryDeviceSyncSessionTest, ARoundGoesToTheRelayAndTheSnapshotShowsCloudLearning) {
  joinGroup([](sync::SyncConfiguration& c) { c.cloudMigrationRequested = true; });
  auto session = entry();
  session.synchronize();
  EXPECT_FALSE(operations().empty());
  const DeviceSyncInfo info = session.info();
  EXPECT_TRUE(info.cloudLearning);
  EXPECT_EQ(info.cloudPhase, real->cloudPhase());
}

TEST_F(EntryDeviceSyncSessionTest, CloudLearningIsSwitchedOnThroughTheSessionAndRefusedWithoutAGroup) {
  auto session = entry();
  EXPECT_FAILURE(session.enableCloudLearningMigration(), ReplicaStoreError::missingGroup);
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/paths/paths.h"
#include "testing/expect_failure.h"
#include "testing/refusing_port.h"
#include "testing/sync_session_fixture.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::SyncSessionTest;

class DepartureTest : public SyncSessionTest {
 protected:
  void touch(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    files::writeAtomically(path, bytesOf("x"));
  }
  SyncConsent consentOfGate() const {
    return session->authorization().withLease(session->authorization().lease(), [](SyncConsent c) { return c; });
  }
  std::vector<GroupMember> both() const {
    return {GroupMember(a.identity, DevicePermissions::all), GroupMember(*self, DevicePermissions::all)};
  }
};

// What a departure removes and what it keeps, after leaving the group.
TEST_F(DepartureTest, TheWipeRemovesTheMembershipsDataAndKeepsTheEndpoint) {
  joinGroup([](SyncConfiguration& c) {
    c.cloudMigrationRequested = true;
    c.automaticClipboard = true;
    c.lastLearningGroup = encoding::Uuid::random();
  });
  struct Item {
    fs::path path;
    bool kept;
  };
  const std::vector<Item> items = {
      {base / "Database" / "replica-v1.sqlite", false},
      {base / "Identity", false},
      {base / "CloudMigrationSeeds" / "seed.json", false},
      {base / "learning-delta-checkpoint-v2.json", false},
      {base / "cloud-learning-components-v1.json", false},
      {base / "cloud-migration-status-v1.json", false},
      {base / "cloud-learning-components-v1.lock", true},
      {base / kConfigurationFileName, true},
  };
  for (const auto& item : items) {
    if (!fs::exists(item.path)) touch(item.path);
  }
  auto& session = open();
  ASSERT_EQ(session.cloudPhase(), "待同步");
  const std::string epochBefore = PersonalDataReset::generation();
  session.disconnect();

  EXPECT_EQ(operations(), std::vector{RelayOperation::leaveGroup});
  EXPECT_EQ(relayRow(self->device()).reason, "left");
  for (const auto& item : items) {
    SCOPED_TRACE(item.path.string());
    EXPECT_EQ(fs::exists(item.path), item.kept);
  }
  EXPECT_FALSE(keychainItemExists());
  EXPECT_EQ(session.cloudPhase(), "未迁移");
  EXPECT_TRUE(session.deviceStatuses().empty());
  EXPECT_NE(PersonalDataReset::generation(), epochBefore);

  SyncConfiguration expected;
  expected.endpoint = Url::parse(server.baseUrl());
  expected.departed = "left";
  expected.personalEpoch = PersonalDataReset::generation();
  EXPECT_EQ(session.configuration().toJson(), expected.toJson());
  EXPECT_EQ(json::parse(files::read(base / kConfigurationFileName, 1 << 20)), expected.toJson());
  // Nothing shared any more: every lease is refused.
  EXPECT_FAILURE(consentOfGate(), ReplicaStoreError::sharingDisabled);
  EXPECT_EQ(defaults::Defaults::appGroup().boolean("learning-sharing-enabled"), false);

  session.drainRevocations();
  const auto calls = live->calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "fence");
  EXPECT_EQ(calls[1], "revokeAndClear");
  for (const char* call : {"sendPendingRevocations", "clearOrigin"}) {
    EXPECT_EQ(std::ranges::count(calls, call), 1) << call;
  }
}

TEST_F(DepartureTest, WithoutAGroupDisconnectingWipesAtOnceAndALinkedFolderGoesWithoutItsTarget) {
  const fs::path target = home.root() / "elsewhere";
  touch(target / "precious.txt");
  fs::create_directories(base);
  fs::create_directory_symlink(target, base / "Database");
  auto& session = open();
  session.disconnect();
  EXPECT_TRUE(server.log().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(base / "Database")));
  EXPECT_TRUE(fs::exists(target / "precious.txt"));
  EXPECT_EQ(session.configuration().departed, "left");
}

TEST_F(DepartureTest, APersonalResetSinceJoiningIsNotRequestedAgain) {
  struct Case {
    const char* name;
    bool resetBefore;        // an epoch other than "initial" exists before the wipe
    bool joinedAtTheEpoch;   // the configuration names the current epoch
    bool requested;
  };
  for (const auto& c : {Case{"initial epoch, joined at it", false, true, true},
                        Case{"initial epoch, joined under another", false, false, true},
                        Case{"joined at the current epoch", true, true, true},
                        Case{"reset since joining", true, false, false}}) {
    SCOPED_TRACE(c.name);
    if (c.resetBefore) {
      PersonalDataReset::request("test", defaults::Defaults::appGroup(), defaults::Defaults::standard());
    } else {
      fs::remove(paths::storageFolder() / PersonalDataReset::epochFileName);
    }
    SyncConfiguration stored;
    stored.personalEpoch = c.joinedAtTheEpoch ? PersonalDataReset::generation() : "earlier-epoch";
    writeConfiguration(stored);
    const std::string before = PersonalDataReset::generation();
    open().disconnect();
    EXPECT_EQ(PersonalDataReset::generation() != before, c.requested);
    session.reset();
  }
}

TEST_F(DepartureTest, AWipeCutShortIsLeftPendingAndCompletedByTheNextOne) {
  joinGroup();
  auto& session = open();
  PersonalDataReset::setEngineClearing([] { throw std::runtime_error("engine busy"); });
  EXPECT_ANY_THROW(session.disconnect());
  EXPECT_EQ(session.configuration().wipePending, true);
  EXPECT_EQ(json::parse(files::read(base / kConfigurationFileName, 1 << 20)).at("wipePending"), true);
  EXPECT_TRUE(fs::exists(base / "Database"));

  PersonalDataReset::setEngineClearing([] {});
  session.disconnect();
  EXPECT_FALSE(session.configuration().wipePending);
  EXPECT_FALSE(session.configuration().group);
  EXPECT_FALSE(fs::exists(base / "Database"));
}

TEST_F(DepartureTest, AFailedLeaveWipesNothing) {
  joinGroup();
  auto& session = open();
  relay.setHostility({.refused = {RelayOperation::leaveGroup}});
  EXPECT_FAILURE(session.disconnect(), RelayClientError::httpStatus);
  EXPECT_EQ(session.configuration().group, id);
  EXPECT_TRUE(fs::exists(base / "Database"));
  EXPECT_TRUE(keychainItemExists());
  EXPECT_TRUE(live->calls().empty());
}

// ---- Removing a device -----------------------------------------------------

TEST_F(DepartureTest, RemovingThisDevicePublishesTheChangeAndLeavesWithoutARotation) {
  joinGroup();
  desktopsOnly();
  auto& session = open();
  session.removeDevice(self->device());
  EXPECT_EQ(requestsTo("/change"), 1u);
  EXPECT_EQ(std::ranges::count(operations(), RelayOperation::keyPackage), 0);
  const auto members = relay.group(id).statement->members;
  EXPECT_TRUE(std::ranges::none_of(members, [&](const auto& m) { return m.device == self->device(); }));
  EXPECT_EQ(session.configuration().departed, "left");
  EXPECT_FALSE(fs::exists(base / "Database"));
}

TEST_F(DepartureTest, RemovingAnotherDeviceFollowsTheNewKeyAndRefreshesTheTable) {
  joinGroup();
  desktopsOnly();
  auto& session = open();
  session.removeDevice(a.identity.device());
  const auto statement = *relay.group(id).statement;
  ASSERT_EQ(statement.members.size(), 1u);
  EXPECT_EQ(statement.members.front().device, self->device());
  EXPECT_TRUE(relayRow(a.identity.device()).departed);
  EXPECT_EQ(operations().back(), RelayOperation::deviceStatus);
  server.clearLog();
  session.refreshMembership();  // the new statement is already the stored one
  EXPECT_EQ(operations(), std::vector{RelayOperation::membership});
}

TEST_F(DepartureTest, ARemovalThisDeviceMayNotMakeChangesNothing) {
  joinGroup();
  desktopsOnly();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    encoding::Uuid device;
  };
  const std::vector<Case> cases = {
      {"a device the relay does not list", [] {}, encoding::Uuid::random()},
      {"while an active phone is in the group",
       [&] {
         auto row = relayRow(a.identity.device());
         row.kind = "ios";
         relay.setDevice(id, row);
       },
       a.identity.device()},
  };
  auto& session = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    server.clearLog();
    EXPECT_FAILURE(session.removeDevice(c.device), MembershipError::notMember);
    EXPECT_EQ(requestsTo("/change"), 0u);
  }
  SyncConfiguration none;
  writeConfiguration(none);
  EXPECT_FAILURE(open().removeDevice(a.identity.device()), ReplicaStoreError::missingGroup);
}

// ---- Consent ----------------------------------------------------------------

TEST_F(DepartureTest, AConsentThatCannotBeSavedChangesNeitherConfigurationNorGate) {
  joinGroup();
  touch(home.root() / "blocked");
  auto& session = open(defaults::Defaults(home.root() / "blocked" / "group.json"));
  const auto lease = session.authorization().lease();
  EXPECT_FAILURE(session.consent(false, true, false), files::FileError::notRegularFile);
  EXPECT_TRUE(session.configuration().learning && session.configuration().clipboard);
  EXPECT_EQ(session.authorization().withLease(lease, [](SyncConsent c) { return c; }), (SyncConsent{true, true}));
}

TEST_F(DepartureTest, EachConsentChangeEndsTheLeasesBeforeIt) {
  joinGroup();
  auto& session = open();
  const auto lease = session.authorization().lease();
  session.consent(true, true, false);
  EXPECT_FAILURE(session.authorization().withLease(lease, [](SyncConsent) { return 0; }),
                 ReplicaStoreError::sharingDisabled);
}

TEST_F(DepartureTest, LearningOffRetiresTheCloudRankingAndMarksTheRevocation) {
  joinGroup([](SyncConfiguration& c) {
    c.cloudMigrationRequested = true;
    c.lastCloudModelVerifiedAt = 5;
  });
  auto appGroup = defaults::Defaults::appGroup();
  for (const char* key : {"cloud-learning-group", "cloud-learning-epoch", "cloud-learning-model-token"}) {
    appGroup.set(key, "x");
  }
  const fs::path ranking = *LocalLearningCoordinator::sharedDirectory() / "cloud-learning-ranking-v1.json";
  touch(ranking);
  auto& session = open();
  session.consent(false, true, false);
  const auto stored = session.configuration();
  EXPECT_EQ(stored.cloudMigrationRequested, false);
  EXPECT_EQ(stored.cloudRevocationPending, true);
  EXPECT_FALSE(stored.lastCloudModelVerifiedAt);
  EXPECT_EQ(session.cloudPhase(), "已关闭");
  EXPECT_EQ(appGroup.boolean("cloud-learning-enabled"), false);
  for (const char* key : {"cloud-learning-group", "cloud-learning-epoch", "cloud-learning-model-token"}) {
    EXPECT_FALSE(appGroup.object(key)) << key;
  }
  EXPECT_FALSE(fs::exists(ranking));
  EXPECT_TRUE(live->calls().empty());  // clipboard stays shared
}

TEST_F(DepartureTest, ClipboardOffEndsTheAutomaticExchangeAndWithdrawsTheLiveClipboard) {
  joinGroup([](SyncConfiguration& c) { c.newGroupSharingDefaultsPending = true; });
  auto& session = open();
  session.setAutomaticClipboard(true, true);
  EXPECT_EQ(session.configuration().newGroupSharingDefaultsPending, true);
  ASSERT_TRUE(session.configuration().automaticClipboardGeneration);
  session.consent(true, false, false);
  const auto stored = session.configuration();
  EXPECT_EQ(stored.automaticClipboard, false);
  EXPECT_FALSE(stored.automaticClipboardGeneration);
  EXPECT_FALSE(stored.newGroupSharingDefaultsPending);
  EXPECT_EQ(consentOfGate(), (SyncConsent{true, false}));
  session.drainRevocations();
  EXPECT_EQ(live->calls(), (std::vector<std::string>{"fence", "revokeAndClear", "sendPendingRevocations"}));
  EXPECT_FAILURE(session.setAutomaticClipboard(true, false), ReplicaStoreError::sharingDisabled);
}

// A device without a live clipboard key: its withdrawal has nothing to
// revoke, and neither consent nor departure fails for it.
TEST_F(DepartureTest, WithoutALiveClipboardWithdrawalsAndDeparturesGoThrough) {
  joinGroup();
  session = std::make_unique<DeviceSyncSession>(DeviceSyncSession::Services{
      &clock, defaults::Defaults::appGroup(), defaults::Defaults::standard(), std::make_shared<AbsentLiveClipboard>()});
  session->consent(true, false, false);
  EXPECT_FALSE(session->configuration().clipboard);
  session->disconnect();
  session->drainRevocations();
  EXPECT_EQ(session->configuration().departed, "left");
}

// A consent change does not wait for a refresh that waits on the relay, and
// the refresh saves on top of it.
TEST_F(DepartureTest, AConsentChangeDuringARefreshsWaitCompletesAtOnce) {
  joinGroup();
  auto& session = open();
  std::mutex lock;
  std::condition_variable changed;
  bool inExchange = false;
  bool released = false;
  relay.onSignedRequest([&] {
    std::unique_lock held(lock);
    inExchange = true;
    changed.notify_all();
    // Bounded: a session that kept its lock would fail here, not hang.
    EXPECT_TRUE(changed.wait_for(held, std::chrono::seconds(60), [&] { return released; }));
  });
  std::thread refresh([&] { session.refreshDeviceStatus(); });
  {
    std::unique_lock held(lock);
    EXPECT_TRUE(changed.wait_for(held, std::chrono::seconds(60), [&] { return inExchange; }));
  }
  session.consent(false, false, false);
  {
    std::lock_guard held(lock);
    released = true;
  }
  changed.notify_all();
  refresh.join();
  relay.onSignedRequest(nullptr);
  const auto stored = json::parse(files::read(base / kConfigurationFileName, 1 << 20));
  EXPECT_EQ(stored.at("learning"), false);
  EXPECT_EQ(stored.at("lastActivity"), kNow);
}

// A group founded here that no relay answered for is only this device's:
// an interrupted removal finishes as it began, keeping the learning; once a
// relay answered, or another device is in it, leaving is a real departure.
TEST_F(DepartureTest, OnlyAGroupThatNeverLeftThisDeviceIsRemovedWithoutTheRelay) {
  testing::RefusingPort unreachable;
  {
    SCOPED_TRACE("an interrupted removal");
    auto& founding = open();
    EXPECT_ANY_THROW(founding.create(unreachable.address()));
    SyncConfiguration interrupted = founding.configuration();
    ASSERT_EQ(interrupted.groupUnconfirmed, true);
    interrupted.wipePending = true;
    writeConfiguration(interrupted);
    const std::string epoch = PersonalDataReset::generation();
    const DeviceSyncInfo info = open().info();
    EXPECT_FALSE(info.configured);
    EXPECT_FALSE(info.departed);
    EXPECT_EQ(PersonalDataReset::generation(), epoch);
    EXPECT_FALSE(keychainItemExists());
    EXPECT_FALSE(session->configuration().wipePending);
  }
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"another member",
       [&] {
         joinGroup([](SyncConfiguration& c) { c.groupUnconfirmed = true; });
         open();
       }},
      {"a relay answered after its answer to the founding was lost",
       [&] {
         open().create(server.baseUrl());
         SyncConfiguration lost = session->configuration();
         lost.groupUnconfirmed = true;
         writeConfiguration(lost);
         open().refreshDeviceStatus();
         EXPECT_FALSE(session->configuration().groupUnconfirmed);
         EXPECT_FALSE(session->info().unconfirmed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto& session = *this->session;
    const std::string epoch = PersonalDataReset::generation();
    server.clearLog();
    session.disconnect();
    EXPECT_EQ(operations(), (std::vector<RelayOperation>{RelayOperation::leaveGroup}));
    EXPECT_EQ(session.configuration().departed, "left");
    EXPECT_NE(PersonalDataReset::generation(), epoch);
  }
}

}  // namespace
}  // namespace quillix::sync

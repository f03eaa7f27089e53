#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/identity/replica/replica_store_error.h"
#include "app/sync/sync_configuration_file.h"
#include "platform/defaults/defaults_error.h"
#include "platform/files/file_io.h"
#include "platform/paths/paths.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"

namespace quillix::sync {
namespace {

using testing::SyncSessionTest;

constexpr const char* kResetEpoch = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

class ClipboardSharingTest : public SyncSessionTest {
 public:
  DeviceSyncSession& openShared() {
    session = std::make_unique<DeviceSyncSession>(DeviceSyncSession::Services{
        &clock, defaults::Defaults::appGroup(), defaults::Defaults::standard(), served});
    return *session;
  }
  void automatic(SyncConfiguration& c) const {
    c.automaticClipboard = true;
    c.automaticClipboardGeneration = "5C1C4E4A-0D7A-4E0B-9A53-2B7A6B0F7C11";
  }
  void setCurrentEpoch(const std::string& epoch) const {
    std::filesystem::create_directories(paths::storageFolder());
    files::writeAtomically(paths::storageFolder() / PersonalDataReset::epochFileName, viewOf(epoch));
  }
  // Back to before the first join, for the next case of a table.
  void forgetTheGroup() {
    session.reset();
    std::filesystem::remove_all(base);
    std::filesystem::remove(paths::storageFolder() / PersonalDataReset::epochFileName);
    KeychainIdentityStore("primary", false).removeForConfirmedDeparture();
  }
  std::vector<GroupMember> members(DevicePermissions selfPermissions) const {
    return {GroupMember(a.identity, DevicePermissions::all), GroupMember(*self, selfPermissions)};
  }

  defaults::Defaults appGroup = defaults::Defaults::appGroup();
  std::shared_ptr<testing::ServingLiveClipboard> served = std::make_shared<testing::ServingLiveClipboard>();
};

TEST_F(ClipboardSharingTest, TheScopeNamesGroupEpochPersonalEpochAndGeneration) {
  setCurrentEpoch(kResetEpoch);
  joinGroup([&](SyncConfiguration& c) { automatic(c); });
  changeAtA(members(DevicePermissions::all));
  auto& session = openShared();
  session.refreshMembership();
  ASSERT_EQ(replicaA.group(id).membership().statement().epoch, 3u);

  appGroup.set("automatic-clipboard-receive-ready", true);
  const auto described = session.automaticClipboardSession();
  ASSERT_TRUE(described);
  const std::string scope = id.text() + ":3:" + kResetEpoch + ":5C1C4E4A-0D7A-4E0B-9A53-2B7A6B0F7C11";
  EXPECT_EQ(described->scope, scope);
  EXPECT_EQ(described->device, self->device());
  EXPECT_FALSE(described->outgoingPending);
  EXPECT_EQ(appGroup.text("automatic-clipboard-scope"), scope);
  EXPECT_EQ(appGroup.text("automatic-clipboard-device"), self->device().text());
  EXPECT_EQ(appGroup.boolean("automatic-clipboard-receive-ready"), false);
  EXPECT_EQ(appGroup.boolean("automatic-clipboard-outgoing-pending"), false);
  EXPECT_EQ(served->provisioned(), std::vector{scope});

  // The same scope again leaves the bridge's readiness alone.
  appGroup.set("automatic-clipboard-receive-ready", true);
  session.automaticClipboardSession();
  EXPECT_EQ(appGroup.boolean("automatic-clipboard-receive-ready"), true);
}

TEST_F(ClipboardSharingTest, NoSessionWhenThisDeviceMayNotShareClips) {
  struct Case {
    std::string name;
    std::function<void(SyncConfiguration&)> configure;
    std::optional<DevicePermissions> permissions;  // a rotation giving this device these
  };
  const std::vector<Case> cases = {
      {"automatic exchange off", [](SyncConfiguration& c) { c.automaticClipboard = false; }, std::nullopt},
      {"clipboard off", [](SyncConfiguration& c) { c.clipboard = false; }, std::nullopt},
      {"no generation", [](SyncConfiguration& c) { c.automaticClipboardGeneration.reset(); }, std::nullopt},
      {"wipe pending", [](SyncConfiguration& c) { c.wipePending = true; }, std::nullopt},
      {"without the clipboard permission", nullptr, DevicePermissions::learning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetTheGroup();
    joinGroup([&](SyncConfiguration& configuration) {
      automatic(configuration);
      if (c.configure) c.configure(configuration);
    });
    auto& session = openShared();
    if (c.permissions) {
      changeAtA(members(*c.permissions));
      session.refreshMembership();
    }
    EXPECT_FALSE(session.automaticClipboardSession());
    EXPECT_TRUE(served->provisioned().empty());
  }
}

TEST_F(ClipboardSharingTest, QueuedTextsFollowTheTextRuleAndTheScope) {
  joinGroup([&](SyncConfiguration& c) { automatic(c); });
  auto& session = openShared();
  const std::string scope = session.automaticClipboardSession()->scope;
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"the longest", std::string(65'536, 'x'), true},
      {"one byte over", std::string(65'537, 'x'), false},
      {"empty", "", false},
      {"a null character", std::string("a\0b", 3), false},
      {"several scripts", "墨舟 clipboard ✓", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    appGroup.set("automatic-clipboard-outgoing-pending", false);
    if (c.accepted) {
      session.enqueueAutomaticClipboard(c.text, scope);
      EXPECT_EQ(appGroup.boolean("automatic-clipboard-outgoing-pending"), true);
      EXPECT_TRUE(session.automaticClipboardSession()->outgoingPending);
    } else {
      EXPECT_FAILURE(session.enqueueAutomaticClipboard(c.text, scope), ReplicaStoreError::sharingDisabled);
    }
  }
}

TEST_F(ClipboardSharingTest, AScopeFromBeforeARotationOrAResetIsRefused) {
  const std::vector<std::pair<std::string, std::function<void(ClipboardSharingTest&)>>> changes = {
      {"rotation",
       [](ClipboardSharingTest& t) {
         t.changeAtA(t.members(DevicePermissions::all));
         t.session->refreshMembership();
       }},
      {"personal data reset", [](ClipboardSharingTest& t) { t.setCurrentEpoch(kResetEpoch); }},
      {"new generation", [](ClipboardSharingTest& t) { t.session->setAutomaticClipboard(true, false); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    forgetTheGroup();
    joinGroup([&](SyncConfiguration& c) { automatic(c); });
    auto& session = openShared();
    const std::string before = session.automaticClipboardSession()->scope;
    change(*this);
    EXPECT_NE(session.automaticClipboardSession()->scope, before);
    EXPECT_FAILURE(session.enqueueAutomaticClipboard("text", before), ReplicaStoreError::sharingDisabled);
  }
}

TEST_F(ClipboardSharingTest, SwitchingSharingOnStartsANewPeriodOnce) {
  joinGroup([](SyncConfiguration& c) { c.clipboard = false; });
  auto& session = openShared();
  session.setClipboardSynchronization(true);
  const auto first = session.configuration();
  EXPECT_TRUE(first.clipboard);
  EXPECT_EQ(first.automaticClipboard, true);
  ASSERT_TRUE(first.automaticClipboardGeneration);
  const auto lease = session.authorization().lease();

  // Already on with the automatic exchange: nothing changes.
  session.setClipboardSynchronization(true);
  EXPECT_EQ(session.configuration().automaticClipboardGeneration, first.automaticClipboardGeneration);
  EXPECT_NO_THROW(session.authorization().withLease(lease, [](const SyncConsent&) {}));

  // Off, then on again: a new generation, a new scope, the bridge not ready.
  const std::string scope = session.automaticClipboardSession()->scope;
  appGroup.set("automatic-clipboard-receive-ready", true);
  session.setClipboardSynchronization(false);
  EXPECT_FALSE(session.configuration().clipboard);
  EXPECT_FALSE(session.configuration().automaticClipboardGeneration);
  session.setClipboardSynchronization(true);
  EXPECT_NE(session.configuration().automaticClipboardGeneration, first.automaticClipboardGeneration);
  EXPECT_NE(session.automaticClipboardSession()->scope, scope);
  EXPECT_EQ(appGroup.boolean("automatic-clipboard-receive-ready"), false);
}

// The app-group suite a few bytes short of its 4 MiB limit: the consent
// changes nothing there and is saved, the automatic exchange's new
// generation does not fit. Sharing is switched off again before the error.
TEST_F(ClipboardSharingTest, AFailedSwitchOfTheAutomaticExchangeTurnsSharingOffAgain) {
  joinGroup([](SyncConfiguration& c) { c.clipboard = false; });
  auto& session = openShared();
  session.consent(true, true, false);
  appGroup.set("padding", std::string());
  const auto size = std::filesystem::file_size(appGroup.file());
  appGroup.set("padding", std::string(4 * 1024 * 1024 - size - 16, 'x'));

  EXPECT_FAILURE(session.setClipboardSynchronization(true), defaults::DefaultsError::oversized);
  const auto configuration = session.configuration();
  EXPECT_FALSE(configuration.clipboard);
  EXPECT_NE(configuration.automaticClipboard, true);
  EXPECT_FALSE(configuration.automaticClipboardGeneration);
  EXPECT_FALSE(loadConfiguration(base / kConfigurationFileName).clipboard);
  const auto& gate = session.authorization();
  EXPECT_FALSE(gate.withLease(gate.lease(), [](const SyncConsent& consent) { return consent.clipboard; }));
  EXPECT_EQ(appGroup.boolean("clipboard-sharing-enabled"), false);
}

TEST_F(ClipboardSharingTest, SwitchingSharingOnWithLearningOffRetiresTheCloudRanking) {
  joinGroup([](SyncConfiguration& c) {
    c.learning = false;
    c.clipboard = false;
  });
  const auto ranking = paths::sharedFolder() / "cloud-learning-ranking-v1.json";
  std::filesystem::create_directories(ranking.parent_path());
  files::writeAtomically(ranking, bytesOf("{}"));
  appGroup.set("cloud-learning-enabled", true);
  auto& session = openShared();
  session.setClipboardSynchronization(true);
  EXPECT_TRUE(session.configuration().clipboard);
  EXPECT_FALSE(session.configuration().learning);
  EXPECT_EQ(session.cloudPhase(), "已关闭");
  EXPECT_FALSE(std::filesystem::exists(ranking));
  EXPECT_EQ(appGroup.boolean("cloud-learning-enabled"), false);
}

TEST_F(ClipboardSharingTest, SendWithoutAGroupIsRefusedBeforeAnyRequest) {
  EXPECT_FAILURE(openShared().send("text"), ReplicaStoreError::missingGroup);
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillix::sync

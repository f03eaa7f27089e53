#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/identity/replica/replica_store_error.h"
#include "platform/files/file_io.h"
#include "testing/cloud_session_fixture.h"
#include "testing/expect_failure.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::CloudSessionTest;
using testing::uuidOf;

constexpr std::uint64_t kNow = CloudSessionTest::kNow;

class CloudLearningEnablementTest : public CloudSessionTest {
 public:
  // The bodies of the cloud requests of `operation` so far.
  std::vector<json::Value> bodiesOf(int operation) const {
    std::vector<json::Value> bodies;
    for (const auto& call : cloud.calls()) {
      if (call.operation == operation) bodies.push_back(json::parse(call.body));
    }
    return bodies;
  }
  // This device as the server first sees it: running `serverInstallation`,
  // with that consent record if any.
  void serverKnows(const encoding::Uuid& serverInstallation,
                   std::optional<testing::FakeCloudLearning::Consent> consent) {
    cloud.seedDevice(id, self->device(), self->signingKey().publicKey().raw(), serverInstallation);
    if (consent) cloud.seedConsent(id, serverInstallation, *consent);
  }
  // Withdrawn here, not yet told.
  void withdrawn() {
    restart([&](SyncConfiguration& c) {
      c.cloudMigrationRequested = false;
      c.cloudRevocationPending = true;
      c.cloudInstallation = installation;
    });
  }
};

TEST_F(CloudLearningEnablementTest, EnablingNeedsLearningSharingAGroupAndAnEndpoint) {
  struct Case {
    const char* name;
    std::function<void(SyncConfiguration&)> adjust;
  } cases[] = {
      {"learning not shared", [](SyncConfiguration& c) { c.learning = false; }},
      {"no group", [](SyncConfiguration& c) { c.group.reset(); }},
      {"no endpoint", [](SyncConfiguration& c) { c.endpoint.reset(); }},
  };
  joinCloud(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart(c.adjust);
    server.clearLog();
    EXPECT_FAILURE(session->enableCloudLearningMigration(), ReplicaStoreError::missingGroup);
    EXPECT_TRUE(server.log().empty());
    EXPECT_NE(stored().cloudMigrationRequested, true);
  }
}

TEST_F(CloudLearningEnablementTest, EnablingAsksTheServerOnlyForWhatIsMissing) {
  struct Case {
    const char* name;
    bool groupEnabled;
    std::optional<encoding::Uuid> storedInstallation;
    std::optional<testing::FakeCloudLearning::Consent> serverConsent;
    std::vector<int> configureCalls;
    std::optional<std::uint64_t> expectedConsentVersion;  // of the configureDevice sent
  } cases[] = {
      {"all in place", true, installation, {{4, true}}, {}, std::nullopt},
      {"the group switched off", false, installation, {{4, true}}, {2}, std::nullopt},
      {"the server's enabled consent adopted", true, std::nullopt, {{4, true}}, {}, std::nullopt},
      {"the server's disabled consent adopted and switched on", true, std::nullopt, {{4, false}}, {3}, 4},
      {"a consent of its own", true, std::nullopt, std::nullopt, {3}, 0},
  };
  joinCloud(false);
  unsigned fresh = 0xD0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud.seedGroup(id, {c.groupEnabled, 5, kGeneration, 0, "shared-lexeme-decay-v2"});
    // An installation the server has not seen in an earlier case.
    const encoding::Uuid known = c.storedInstallation ? *c.storedInstallation : uuidOf(fresh++);
    serverKnows(known, c.serverConsent);
    restart([&](SyncConfiguration& configuration) { configuration.cloudInstallation = c.storedInstallation; });
    const std::size_t before = cloud.calls().size();

    session->enableCloudLearningMigration();
    std::vector<int> configured;
    for (int operation : cloudOperations()) {
      if (operation == 2 || operation == 3) configured.push_back(operation);
    }
    EXPECT_EQ(configured, c.configureCalls);
    const SyncConfiguration recorded = stored();
    EXPECT_EQ(recorded.cloudMigrationRequested, true);
    EXPECT_EQ(recorded.cloudRevocationPending, false);
    ASSERT_TRUE(recorded.cloudInstallation);
    if (c.serverConsent) {
      EXPECT_EQ(*recorded.cloudInstallation, known);
    } else {
      EXPECT_NE(*recorded.cloudInstallation, known);
    }
    if (c.groupEnabled == false) {
      EXPECT_EQ(json::parse(cloud.calls()[before + 1].body)["expected_version"], 5);
    }
    if (c.expectedConsentVersion) {
      const json::Value sent = bodiesOf(3).back();
      EXPECT_EQ(sent["expected_version"], *c.expectedConsentVersion);
      EXPECT_EQ(sent["enabled"], true);
      EXPECT_EQ(sent["installation_id"], recorded.cloudInstallation->text());
    }
    EXPECT_EQ(appGroup.boolean("cloud-learning-enabled"), true);
    // The pass ran at once and shows its outcome.
    EXPECT_EQ(session->cloudPhase(), "迁移中 · 等待聚合对账");
  }
}

TEST_F(CloudLearningEnablementTest, EnablingRecordsNothingWhenTheStateMovedMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(CloudLearningEnablementTest&, json::Value& envelope)> meanwhile;
  } cases[] = {
      {"learning sharing switched off",
       [](CloudLearningEnablementTest& t, json::Value&) { t.session->consent(false, true, false); }},
      {"the server's answer without this consent on",
       [](CloudLearningEnablementTest&, json::Value& envelope) { envelope["result"]["consent"]["enabled"] = false; }},
  };
  joinCloud(false);
  unsigned fresh = 0xE0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serverKnows(uuidOf(fresh++), std::nullopt);
    restart();
    cloud.tamper([&, done = false](json::Value& envelope) mutable {
      if (done || envelope["operation"] != 3) return;
      done = true;
      c.meanwhile(*this, envelope);
    });
    EXPECT_FAILURE(session->enableCloudLearningMigration(), ReplicaStoreError::changedState);
    EXPECT_NE(session->configuration().cloudMigrationRequested, true);
    EXPECT_FALSE(session->configuration().cloudInstallation);
    EXPECT_NE(stored().cloudMigrationRequested, true);
    cloud.tamper(nullptr);
  }
}

TEST_F(CloudLearningEnablementTest, DisablingRetiresRankingAndTellsTheServer) {
  joinCloud();
  openCloud();
  session->enableCloudLearningMigration();
  files::writeAtomically(shared / "cloud-learning-ranking-v1.json", bytesOf("{}"));
  cloudOperations();

  session->disableCloudLearningMigration();
  EXPECT_EQ(cloudOperations(), (std::vector<int>{1, 3}));
  const json::Value sent = bodiesOf(3).back();
  EXPECT_EQ(sent["enabled"], false);
  EXPECT_EQ(sent["installation_id"], installation.text());
  EXPECT_EQ(cloud.consent(id, installation)->enabled, false);
  const SyncConfiguration c = stored();
  EXPECT_EQ(c.cloudMigrationRequested, false);
  EXPECT_EQ(c.cloudRevocationPending, false);
  EXPECT_EQ(c.cloudInstallation, installation);
  EXPECT_EQ(session->cloudPhase(), "已关闭");
  EXPECT_EQ(appGroup.boolean("cloud-learning-enabled"), false);
  EXPECT_FALSE(fs::exists(shared / "cloud-learning-ranking-v1.json"));
  // Later rounds leave the cloud alone.
  session->synchronize();
  EXPECT_TRUE(cloudOperations().empty());
}

TEST_F(CloudLearningEnablementTest, AFailedWithdrawalIsTriedAgainAMinuteLater) {
  joinCloud();
  withdrawn();
  server.inject(cloud.rpcPattern(), {.status = 500, .body = "down"});
  session->flushCloudLearningRevocation();
  EXPECT_EQ(stored().cloudRevocationPending, true);
  server.clearFault(cloud.rpcPattern());

  at(kNow + 59);
  session->flushCloudLearningRevocation();
  EXPECT_EQ(cloudOperations(), (std::vector<int>{1}));
  at(kNow + 60);
  session->flushCloudLearningRevocation();
  EXPECT_EQ(cloudOperations(), (std::vector<int>{1, 3}));
  EXPECT_EQ(stored().cloudRevocationPending, false);
}

TEST_F(CloudLearningEnablementTest, AWithdrawalTheServerNeedsNotHearSendsNothing) {
  const encoding::Uuid other = uuidOf(0xCC);
  struct Case {
    const char* name;
    std::function<void(CloudLearningEnablementTest&)> serve;
  } cases[] = {
      {"consent already off", [](CloudLearningEnablementTest& t) { t.serverKnows(t.installation, {{3, false}}); }},
      {"consent of another installation", [&](CloudLearningEnablementTest& t) { t.serverKnows(other, {{3, true}}); }},
  };
  joinCloud();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve(*this);
    withdrawn();
    session->flushCloudLearningRevocation();
    EXPECT_EQ(cloudOperations(), (std::vector<int>{1}));
    EXPECT_EQ(stored().cloudRevocationPending, false);
  }
}

TEST_F(CloudLearningEnablementTest, AMembershipChangeDuringTheWithdrawalKeepsItPending) {
  joinCloud();
  withdrawn();
  whileAnswering(1, [&] {
    changeAtA({GroupMember(a.identity, DevicePermissions::all), GroupMember(*self, DevicePermissions::all)});
    session->refreshMembership();
  });
  session->flushCloudLearningRevocation();
  EXPECT_EQ(cloudOperations(), (std::vector<int>{1}));
  EXPECT_EQ(stored().cloudRevocationPending, true);
  EXPECT_EQ(cloud.consent(id, installation)->enabled, true);
}

}  // namespace
}  // namespace quillix::sync

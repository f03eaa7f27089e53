#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/coordination/cloud_rank_state.h"
#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "platform/files/file_io.h"
#include "testing/cloud_session_fixture.h"
#include "testing/lock_holder.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::CloudSessionTest;
using testing::FakeCloudLearning;
using testing::sharedTerm;
using testing::uuidOf;
using Migration = CloudLearningComponentMigration;

constexpr std::uint64_t kNow = CloudSessionTest::kNow;
constexpr const char* kIncomplete = "迁移中 · 等待聚合对账";
constexpr const char* kRetry = "迁移待重试";

class CloudLearningPassTest : public CloudSessionTest {
 protected:
  fs::path stateFile() const { return base / "cloud-learning-components-v1.json"; }
  Migration storedState() const { return Migration::restore(files::read(stateFile(), Migration::kLargestState)); }

  // One pass that publishes the producer's words, then the service folds
  // them into its model and the next pass verifies it.
  void reachVerifiedModel(std::uint64_t second = kNow + 30) {
    produce(producer, 3);
    session->synchronize();
    cloud.putTerm(id, sharedTerm("ci yu", "词0", 0, 3000));
    cloud.includeComponent(id, producer);
    at(second);
    session->synchronize();
  }
};

TEST_F(CloudLearningPassTest, AModelThatIsCompleteIsVerifiedAndFeedsRanking) {
  joinCloud();
  openCloud();
  produce(producer, 3);
  session->synchronize();
  const auto first = cloudOperations();
  EXPECT_EQ(first.front(), 1);
  EXPECT_EQ(count(first, 7), 1u);
  EXPECT_EQ(count(first, 6), 1u);
  EXPECT_EQ(count(first, 5), 1u);
  EXPECT_EQ(session->cloudPhase(), kIncomplete);
  EXPECT_EQ(session->cloudRetryAfter(), kNow + 30);
  EXPECT_EQ(storedState().producers().size(), 1u);
  EXPECT_FALSE(fs::exists(shared / "cloud-learning-ranking-v1.json"));

  cloud.putTerm(id, sharedTerm("ci yu", "词0", 0, 3000));
  cloud.includeComponent(id, producer);
  at(kNow + 30);
  session->synchronize();
  const std::uint64_t version = cloud.group(id).modelVersion;
  EXPECT_EQ(session->cloudPhase(), "已迁移 · 模型 " + std::to_string(version));
  EXPECT_EQ(session->cloudRetryAfter(), kNow + 30 + 600);
  EXPECT_TRUE(storedState().ready());
  EXPECT_TRUE(fs::exists(shared / "cloud-learning-ranking-v1.json"));
  const std::uint64_t epoch = setupEpoch();
  EXPECT_EQ(appGroup.text("cloud-learning-group"), id.text());
  EXPECT_EQ(appGroup.integer("cloud-learning-epoch"), static_cast<std::int64_t>(epoch));
  const SyncConfiguration c = stored();
  EXPECT_EQ(c.lastCloudModelVerifiedAt, kNow + 30);
  EXPECT_EQ(c.cloudVerifiedGroup, id);
  EXPECT_EQ(c.cloudVerifiedEpoch, epoch);
  EXPECT_EQ(c.cloudVerifiedInstallation, installation);

  const auto status = statusFile();
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["modelAndWatermarksVerified"], true);
  EXPECT_EQ((*status)["modelVersion"], version);
  EXPECT_EQ((*status)["producerCount"], 1);
  EXPECT_EQ((*status)["acceptedComponents"], 3);
  cloudOperations();

  // Verified again no earlier than ten minutes later.
  at(kNow + 30 + 599);
  session->synchronize();
  EXPECT_TRUE(cloudOperations().empty());
}

TEST_F(CloudLearningPassTest, TheModelTokenCountsWholeHours) {
  // kNow is a whole hour: 500,000 hours since 1970.
  static_assert(kNow % 3600 == 0);
  struct Case {
    std::uint64_t verifiedAt;
    std::string hours;
  } cases[] = {{kNow + 3599, "500000"}, {kNow + 3600, "500001"}};
  joinCloud();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hours);
    restart();
    reachVerifiedModel(c.verifiedAt);
    const std::string expected = id.text() + ":" + std::to_string(setupEpoch()) + ":" +
                                 std::to_string(cloud.group(id).modelVersion) + ":" + c.hours;
    EXPECT_EQ(appGroup.text("cloud-learning-model-token"), expected);
  }
}

TEST_F(CloudLearningPassTest, APassThatIsNotDueChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(SyncConfiguration&)> adjust;
  } cases[] = {
      {"not requested", [](SyncConfiguration& c) { c.cloudMigrationRequested = false; }},
      {"learning not shared", [](SyncConfiguration& c) { c.learning = false; }},
      {"no installation", [](SyncConfiguration& c) { c.cloudInstallation.reset(); }},
  };
  joinCloud();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart(c.adjust);
    const std::string phase = session->cloudPhase();
    session->synchronize();
    EXPECT_TRUE(cloudOperations().empty());
    EXPECT_EQ(session->cloudPhase(), phase);
    EXPECT_EQ(session->cloudRetryAfter(), 0u);
    EXPECT_FALSE(statusFile());
  }
}

TEST_F(CloudLearningPassTest, AFailedPassBacksOffAMinuteAndEnablingRunsOneAtOnce) {
  joinCloud();
  openCloud();
  server.inject(cloud.rpcPattern(), {.status = 500, .body = "down"});
  session->synchronize();
  EXPECT_EQ(cloudOperations(), (std::vector<int>{1}));
  EXPECT_EQ(session->cloudPhase(), kRetry);
  EXPECT_EQ(session->cloudRetryAfter(), kNow + 60);
  ASSERT_TRUE(statusFile());
  EXPECT_EQ((*statusFile())["phase"], kRetry);

  server.clearFault(cloud.rpcPattern());
  at(kNow + 59);
  session->synchronize();
  EXPECT_TRUE(cloudOperations().empty());

  session->enableCloudLearningMigration();
  const auto operations = cloudOperations();
  EXPECT_EQ(count(operations, 5), 1u);
  EXPECT_EQ(session->cloudPhase(), kIncomplete);
}

TEST_F(CloudLearningPassTest, APassRunsOnceInOneSessionAndInTwoProcesses) {
  joinCloud();
  openCloud();
  std::string phaseMeanwhile;
  std::uint64_t retryBefore = 0, retryMeanwhile = 0;
  whileAnswering(1, [&] {
    retryBefore = session->cloudRetryAfter();
    session->synchronize();
    retryMeanwhile = session->cloudRetryAfter();
    phaseMeanwhile = session->cloudPhase();
  });
  session->synchronize();
  EXPECT_EQ(retryBefore, kNow + 60);
  EXPECT_EQ(retryMeanwhile, kNow + 60);
  EXPECT_EQ(phaseMeanwhile, "待同步");
  EXPECT_EQ(count(cloudOperations(), 1), 1u);
  EXPECT_EQ(session->cloudPhase(), kIncomplete);

  // Another process holds the pass's lock: this one ends at once.
  at(kNow + 30);
  const auto holder = testing::holdLockInAnotherProcess(base / "cloud-learning-components-v1.lock");
  session->synchronize();
  EXPECT_TRUE(cloudOperations().empty());
  EXPECT_EQ(session->cloudPhase(), kIncomplete);
  EXPECT_EQ(session->cloudRetryAfter(), kNow + 30 + 60);
  ASSERT_TRUE(statusFile());
  EXPECT_EQ((*statusFile())["recordedAt"], kNow + 30);
}

TEST_F(CloudLearningPassTest, AServerThatNoLongerAcceptsThisMacSwitchesCloudLearningOff) {
  const encoding::Uuid other = uuidOf(0xC9);
  struct Case {
    const char* name;
    std::function<void(CloudSessionTest&)> serve;
  } cases[] = {
      {"group switched off", [](CloudSessionTest& t) { t.cloud.seedGroup(t.id, {false, 2, 1, 0, "shared-lexeme-decay-v2"}); }},
      {"older algorithm",
       [](CloudSessionTest& t) { t.cloud.seedGroup(t.id, {true, 2, 1, 0, "bounded-confirmed-decay-v1"}); }},
      {"no consent",
       [&](CloudSessionTest& t) {
         t.cloud.seedDevice(t.id, t.self->device(), t.self->signingKey().publicKey().raw(), uuidOf(0xCA));
       }},
      {"consent withdrawn", [](CloudSessionTest& t) { t.cloud.seedConsent(t.id, t.installation, {2, false}); }},
      {"another installation",
       [&](CloudSessionTest& t) {
         t.cloud.seedDevice(t.id, t.self->device(), t.self->signingKey().publicKey().raw(), other);
         t.cloud.seedConsent(t.id, other, {1, true});
       }},
  };
  joinCloud();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serveAccepted();
    restart([](SyncConfiguration& configuration) { configuration.lastCloudModelVerifiedAt = kNow - 10; });
    for (const char* key : {"cloud-learning-group", "cloud-learning-epoch", "cloud-learning-model-token"}) {
      appGroup.set(key, "held");
    }
    c.serve(*this);
    session->synchronize();
    EXPECT_EQ(cloudOperations(), (std::vector<int>{1}));
    EXPECT_EQ(session->cloudPhase(), kRetry);
    const SyncConfiguration configuration = stored();
    EXPECT_EQ(configuration.cloudMigrationRequested, false);
    EXPECT_FALSE(configuration.lastCloudModelVerifiedAt);
    EXPECT_NE(configuration.cloudRevocationPending, true);
    EXPECT_EQ(appGroup.boolean("cloud-learning-enabled"), false);
    for (const char* key : {"cloud-learning-group", "cloud-learning-epoch", "cloud-learning-model-token"}) {
      EXPECT_FALSE(appGroup.object(key)) << key;
    }
    at(kNow + 61);
    session->synchronize();
    EXPECT_TRUE(cloudOperations().empty());
  }
}

TEST_F(CloudLearningPassTest, TheStateFileIsReplacedWhenItIsNotThisModels) {
  struct Case {
    const char* name;
    std::function<Bytes(CloudSessionTest&)> content;
  } cases[] = {
      {"older generation",
       [](CloudSessionTest& t) {
         return Migration(CloudLearningReplica(t.id, t.self->device(), t.installation, 7, 1)).data();
       }},
      {"older consent",
       [](CloudSessionTest& t) {
         return Migration(CloudLearningReplica(t.id, t.self->device(), t.installation, 1, 9)).data();
       }},
      {"corrupt", [](CloudSessionTest&) { return bytesOf("{\"not\": \"a state\""); }},
      {"empty", [](CloudSessionTest&) { return Bytes{}; }},
  };
  joinCloud();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    files::writeAtomically(stateFile(), c.content(*this));
    session->synchronize();
    EXPECT_EQ(session->cloudPhase(), kIncomplete);
    const Migration state = storedState();
    EXPECT_EQ(state.model().generation(), kGeneration);
    EXPECT_EQ(state.model().consentVersion(), 1u);
  }
}

TEST_F(CloudLearningPassTest, AMissingStateFileKeepsTheStateInMemory) {
  joinCloud();
  openCloud();
  produce(producer, 2);
  session->synchronize();
  EXPECT_EQ(count(cloudOperations(), 7), 1u);
  fs::remove(stateFile());
  at(kNow + 30);
  session->synchronize();
  // The producer is still known: no second bootstrap.
  EXPECT_EQ(count(cloudOperations(), 7), 0u);
  EXPECT_EQ(storedState().producers().size(), 1u);
}

TEST_F(CloudLearningPassTest, NineProducerSnapshotsFailThePass) {
  joinCloud();
  openCloud();
  for (unsigned n = 0; n < 8; ++n) produce(uuidOf(0xD0 + n), 1);
  const fs::path folder = AppleCloudProducerSnapshot::folder(shared);
  fs::copy_file(folder / AppleCloudProducerSnapshot::fileName(uuidOf(0xD0)),
                folder / AppleCloudProducerSnapshot::fileName(uuidOf(0xD9)));
  session->synchronize();
  EXPECT_EQ(session->cloudPhase(), kRetry);
  EXPECT_EQ(count(cloudOperations(), 7), 0u);
}

TEST_F(CloudLearningPassTest, AReadyStatePublishesTwoComponentsAPass) {
  joinCloud();
  openCloud();
  const std::vector<encoding::Uuid> producers = {uuidOf(0xE1), uuidOf(0xE2), uuidOf(0xE3)};
  for (const auto& p : producers) produce(p, 2);
  session->synchronize();
  EXPECT_EQ(count(cloudOperations(), 6), 3u);
  for (const auto& p : producers) cloud.includeComponent(id, p);
  at(kNow + 30);
  session->synchronize();
  ASSERT_TRUE(storedState().ready());
  cloudOperations();

  for (const auto& p : producers) produce(p, 3, 2);
  at(kNow + 30 + 600);
  session->synchronize();
  EXPECT_EQ(count(cloudOperations(), 6), 2u);
  EXPECT_EQ(session->cloudPhase(), kIncomplete);
  at(kNow + 30 + 600 + 30);
  session->synchronize();
  EXPECT_EQ(count(cloudOperations(), 6), 1u);
}

TEST_F(CloudLearningPassTest, APassPullsAtMostFourModelPages) {
  joinCloud();
  openCloud();
  // Eight versions a page: five pages, each but the last with more to come.
  for (int n = 0; n < 40; ++n) cloud.putTerm(id, sharedTerm("ci yu", "词" + std::to_string(n), 0, 100 + n));
  session->synchronize();
  EXPECT_EQ(count(cloudOperations(), 5), 4u);
  EXPECT_EQ(storedState().model().modelVersion(), 32u);
  EXPECT_EQ(session->cloudPhase(), kIncomplete);
  at(kNow + 30);
  session->synchronize();
  EXPECT_EQ(count(cloudOperations(), 5), 1u);
  EXPECT_EQ(storedState().model().modelVersion(), 40u);
}

TEST_F(CloudLearningPassTest, SharingSwitchedOffDuringAPublicationKeepsItsReceiptOut) {
  joinCloud();
  openCloud();
  produce(producer, 2);
  whileAnswering(6, [&] { session->consent(false, true, false); });
  session->synchronize();
  EXPECT_EQ(session->cloudPhase(), kRetry);
  const Migration state = storedState();
  const auto& held = state.producers().at(producer.text());
  EXPECT_TRUE(held.pending);
  EXPECT_TRUE(held.accepted.empty());
  EXPECT_EQ(count(cloudOperations(), 5), 0u);
}

// A publication the service refuses for good is set aside: the model is
// still pulled, the phase says that words were not taken, and the producer
// completes its baseline without them. Failures that may pass are retried.
TEST_F(CloudLearningPassTest, APublicationRefusedForGoodIsSetAsideAndTheModelStillFollowed) {
  const std::string refusedNote = " · 部分词条未被服务接受";
  const std::string refused = testing::componentRecords(producer, 3)[1].id();
  joinCloud();
  struct Retried {
    int status;
    const char* code;
  } retried[] = {{500, "internal"}, {503, "unavailable"}, {429, "rate_limited"}, {403, "bad_signature"}};
  for (const Retried& c : retried) {
    SCOPED_TRACE(c.status);
    restart();
    produce(producer, 3);
    cloud.refuseRecord(refused, c.status, c.code);
    session->synchronize();
    EXPECT_EQ(session->cloudPhase(), kRetry);
    EXPECT_TRUE(storedState().producers().at(producer.text()).pending);
  }

  restart();
  produce(producer, 3);
  cloud.refuseRecord(refused, 400, "bad_body");
  session->synchronize();
  EXPECT_EQ(count(cloudOperations(), 5), 1u);
  EXPECT_EQ(session->cloudPhase(), kIncomplete + refusedNote);
  const Migration state = storedState();
  const auto& held = state.producers().at(producer.text());
  EXPECT_FALSE(held.pending);
  EXPECT_EQ(held.setAside.size(), 3u);

  // The set-aside words are not sent again; the producer's baseline completes.
  at(kNow + 30);
  session->synchronize();
  EXPECT_TRUE(storedState().producers().at(producer.text()).baselineComplete);
  cloud.includeComponent(id, producer);
  at(kNow + 60);
  session->synchronize();
  EXPECT_EQ(session->cloudPhase(), "已迁移 · 模型 " + std::to_string(cloud.group(id).modelVersion) + refusedNote);
  EXPECT_TRUE(cloud.componentRecords(id, producer).empty());
}

// A migration seed that cannot be taken stays aside, and the phase says so
// for as long as it lies there.
TEST_F(CloudLearningPassTest, ASetAsideSeedIsShownInThePhase) {
  joinCloud();
  openCloud();
  const fs::path inbox = base / "CloudMigrationSeeds";
  fs::create_directories(inbox);
  files::writeAtomically(inbox / (producer.text() + ".json"), bytesOf("{}"));
  session->synchronize();
  EXPECT_EQ(session->cloudPhase(), std::string(kIncomplete) + " · 1 个迁移种子未能导入");
  fs::remove(inbox / (producer.text() + ".json.rejected"));
  at(kNow + 30);
  session->synchronize();
  EXPECT_EQ(session->cloudPhase(), kIncomplete);
}

TEST_F(CloudLearningPassTest, AFailedPersonalExchangeShowsInPlaceOfTheVerifiedModel) {
  const std::string verified = "已迁移 · 模型 ";
  struct Case {
    const char* name;
    testing::Fault fault;
    bool shown;
  } cases[] = {
      {"a service without personal records (400)", {.status = 400, .body = "no"}, false},
      {"a service without personal records (404)", {.status = 404, .body = "no"}, false},
      {"a failing service", {.status = 500, .body = "no"}, true},
  };
  joinCloud();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    produce(producer, 3);
    session->synchronize();
    cloud.includeComponent(id, producer);
    at(kNow + 30);
    whileAnswering(9, [&] { server.inject(cloud.rpcPattern(), c.fault); });
    session->synchronize();
    server.clearFault(cloud.rpcPattern());
    const std::string phase = session->cloudPhase();
    EXPECT_EQ(phase, c.shown ? "个人词条待重试" : verified + std::to_string(cloud.group(id).modelVersion));
    EXPECT_EQ(session->cloudRetryAfter(), kNow + 30 + 600);
    EXPECT_EQ(stored().lastCloudModelVerifiedAt, kNow + 30);
  }
}

TEST_F(CloudLearningPassTest, WithoutABundleThePassFails) {
  joinCloud();
  session = std::make_unique<DeviceSyncSession>(DeviceSyncSession::Services{
      &clock, appGroup, defaults::Defaults::standard(), live, std::nullopt});
  session->synchronize();
  EXPECT_EQ(session->cloudPhase(), kRetry);
}

}  // namespace
}  // namespace quillix::sync

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "app/sync/sync_configuration_file.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/learning_delta_checkpoint.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "kit/relay/relay_sync_pass.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/notify/notification_center.h"
#include "platform/paths/paths.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::SyncSessionTest;

constexpr std::uint8_t kLearning = 1;
constexpr std::uint8_t kClipboard = 2;

LiveClipboardPort::Snapshot compatOnly(std::vector<ReceivedClipboard> items) {
  LiveClipboardPort::Snapshot snapshot;
  snapshot.compat = std::move(items);
  return snapshot;
}

class SynchronizationRoundTest : public SyncSessionTest {
 protected:
  SynchronizationRoundTest() {
    fs::create_directories(shared);
    changes = notify::NotificationCenter::defaultCenter().addObserver(DeviceSyncSession::kPersonalLexiconChanged,
                                                                      [this] { ++notified; });
  }
  ~SynchronizationRoundTest() override { notify::NotificationCenter::defaultCenter().removeObserver(changes); }

 public:
  DeviceSyncSession& openRound() {
    session = std::make_unique<DeviceSyncSession>(DeviceSyncSession::Services{
        &clock, defaults::Defaults::appGroup(), defaults::Defaults::standard(), served});
    return *session;
  }
  void at(std::uint64_t time) {
    clock.setWallTime(static_cast<double>(time));
    relay.setClock(time);
  }
  // The shared learning file as the input method would leave it.
  void learnShared(const std::string& reading, const std::string& text) {
    LearningModel model(LearningCapacityProfiles::expanded10000());
    if (const auto held = SharedLearningSnapshot(shared).read()) model.merge(*held);
    model.record(reading, text, "mac");
    files::writeAtomically(shared / SharedLearningSnapshot::fileName, model.exported());
  }
  // The events of `domain` waiting for device A at the relay.
  std::vector<encoding::Uuid> queuedForA(std::uint8_t domain) const {
    std::vector<encoding::Uuid> out;
    const auto group = relay.group(id);
    const auto queue = group.queues.find(a.identity.device());
    if (queue == group.queues.end()) return out;
    for (const auto& queued : queue->second) {
      if (queued.domain == domain) out.push_back(queued.event);
    }
    return out;
  }
  // A's own pass: what it received from this device.
  SyncPassResult passAtA() { return RelaySyncPass::run(id, replicaA, *a.vault, client, SyncConsent{true, true}, now()); }
  std::uint64_t now() const { return static_cast<std::uint64_t>(clock.now()); }
  fs::path checkpointFile() const { return base / "learning-delta-checkpoint-v2.json"; }

  fs::path shared = paths::sharedFolder();
  std::shared_ptr<testing::ServingLiveClipboard> served = std::make_shared<testing::ServingLiveClipboard>();
  PersonalLexiconStore lexicon{paths::storageFolder()};
  std::atomic<int> notified = 0;
  notify::ObserverToken changes;
};

TEST_F(SynchronizationRoundTest, WithoutAGroupNothingIsReadOrWritten) {
  auto& session = openRound();
  EXPECT_FAILURE(session.synchronize(), ReplicaStoreError::missingGroup);
  EXPECT_TRUE(server.log().empty());
  EXPECT_FALSE(fs::exists(base / "Database"));
  EXPECT_FALSE(fs::exists(base / kConfigurationFileName));
  EXPECT_FALSE(fs::exists(checkpointFile()));
  EXPECT_FALSE(fs::exists(shared / SharedLearningSnapshot::fileName));
}

// Two rounds: the first publishes at kNow; the case then changes the world
// and the second round, `offset` seconds later, is the one observed.
struct PublicationCase {
  std::string name;
  std::function<void(SyncConfiguration&)> configure = nullptr;
  bool learnBefore = true;  // a word learned before the first round
  std::int64_t offset = 100;
  // Between the rounds; `reopen` starts a new process over the same files.
  bool reopen = false;
  bool learnBetween = false;
  std::function<void(SynchronizationRoundTest&)> between = nullptr;
  // The second round.
  std::size_t learningEvents = 0;
  bool published = false;  // the publication fields moved to the second round
  bool bootstrap = false;  // and the full repair with them
};

void PrintTo(const PublicationCase& c, std::ostream* out) { *out << c.name; }

class PublicationTest : public SynchronizationRoundTest, public ::testing::WithParamInterface<PublicationCase> {};

TEST_P(PublicationTest, TheSecondRoundPublishesAsTheRulesSay) {
  const auto& c = GetParam();
  joinGroup(c.configure);
  if (c.learnBefore) learnShared("ni", "你");
  openRound().synchronize();
  if (c.between) c.between(*this);
  if (c.learnBetween) learnShared("hao", "好");
  if (c.reopen) openRound();
  at(kNow + c.offset);
  const auto before = queuedForA(kLearning).size();
  session->synchronize();

  const auto configuration = session->configuration();
  EXPECT_EQ(queuedForA(kLearning).size() - before, c.learningEvents);
  EXPECT_EQ(configuration.lastLearningPublishAt == now(), c.published);
  EXPECT_EQ(configuration.lastFullLearningRepairAt == now(), c.bootstrap);
  if (c.published) {
    EXPECT_EQ(configuration.lastLearningGroup, id);
    EXPECT_EQ(configuration.lastLearningEpoch, replicaA.group(id).membership().statement().epoch);
    const auto held = LearningDeltaCheckpoint::fromJson(json::parse(files::read(checkpointFile(), 1 << 22)));
    EXPECT_EQ(held.group, id);
    EXPECT_EQ(fs::status(checkpointFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

void writeCheckpoint(SynchronizationRoundTest& t, const Bytes& bytes) {
  files::writeAtomically(t.base / "learning-delta-checkpoint-v2.json", bytes);
}

// A configuration that lost its last digest while the checkpoint stayed: the
// learning counts as changed, yet the delta holds nothing.
void forgetTheDigest(SynchronizationRoundTest& t) {
  auto configuration = loadConfiguration(t.base / kConfigurationFileName);
  configuration.lastLearningDigest.reset();
  t.writeConfiguration(configuration);
}

// A checkpoint of this group and epoch that names an entry the learning no
// longer holds: the delta preparation refuses it.
void writeForeignCheckpoint(SynchronizationRoundTest& t) {
  auto held = LearningDeltaCheckpoint::fromJson(json::parse(files::read(t.checkpointFile(), 1 << 22)));
  held.entries.emplace(encoding::base64(crypto::sha256(bytesOf("gone"))), crypto::sha256(bytesOf("digest")));
  writeCheckpoint(t, bytesOf(json::write(held.toJson())));
}

const PublicationCase kPublicationCases[] = {
    {.name = "NewWordIsADelta", .learnBetween = true, .learningEvents = 1, .published = true},
    {.name = "UnchangedWithinADay"},
    {.name = "UnchangedADayLaterIsAFullRepair", .offset = 86'400, .learningEvents = 1, .published = true,
     .bootstrap = true},
    {.name = "ClockSetBackIsAFullRepair", .offset = -100, .learningEvents = 1, .published = true, .bootstrap = true},
    {.name = "NoPayloadStillRecordsThePublication", .reopen = true, .between = forgetTheDigest, .published = true},
    {.name = "NewProcessReadsTheCheckpoint", .reopen = true, .learnBetween = true, .learningEvents = 1,
     .published = true},
    {.name = "OversizedCheckpointIsIgnored", .reopen = true, .learnBetween = true,
     .between = [](SynchronizationRoundTest& t) { writeCheckpoint(t, Bytes(2'097'153, ' ')); },
     .learningEvents = 1, .published = true, .bootstrap = true},
    {.name = "UndecodableCheckpointCountsAsAbsent", .reopen = true, .learnBetween = true,
     .between = [](SynchronizationRoundTest& t) { writeCheckpoint(t, bytesOf("{\"version\":")); },
     .learningEvents = 1, .published = true, .bootstrap = true},
    {.name = "RejectedCheckpointIsDroppedForTheRetry", .reopen = true, .learnBetween = true,
     .between = writeForeignCheckpoint, .learningEvents = 1, .published = true, .bootstrap = true},
    {.name = "LearningOff", .configure = [](SyncConfiguration& c) { c.learning = false; }, .learnBetween = true},
    {.name = "NoSharedFolder", .learnBetween = false,
     .between = [](SynchronizationRoundTest& t) { fs::remove_all(t.shared); }, },
};

INSTANTIATE_TEST_SUITE_P(Rounds, PublicationTest, ::testing::ValuesIn(kPublicationCases),
                         [](const auto& info) { return info.param.name; });

// Without learning shared, or without the shared folder, a first round
// exports, publishes and applies nothing.
class NoLearningTest : public SynchronizationRoundTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoLearningTest, TheFirstRoundLeavesLearningAlone) {
  const bool sharedFolder = GetParam();
  joinGroup([&](SyncConfiguration& c) { c.learning = !sharedFolder; });
  if (!sharedFolder) fs::remove_all(shared);
  openRound().synchronize();
  EXPECT_TRUE(queuedForA(kLearning).empty());
  EXPECT_FALSE(session->configuration().lastLearningPublishAt);
  EXPECT_FALSE(fs::exists(checkpointFile()));
  EXPECT_FALSE(fs::exists(shared / SharedLearningSnapshot::fileName));
  EXPECT_FALSE(fs::exists(lexicon.url()));
}

INSTANTIATE_TEST_SUITE_P(Rounds, NoLearningTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LearningOff" : "NoSharedFolder"; });

TEST_F(SynchronizationRoundTest, CompatibilityClipsAreForwardedOnceUnderTheirEvents) {
  joinGroup([](SyncConfiguration& c) {
    c.automaticClipboard = true;
    c.automaticClipboardGeneration = encoding::Uuid::random().text();
  });
  const ReceivedClipboard expired{encoding::Uuid::random(), encoding::Uuid::random(), "old", kNow, std::nullopt};
  const ReceivedClipboard own{encoding::Uuid::random(), encoding::Uuid::random(), "own", kNow + 600, std::nullopt};
  const ReceivedClipboard carried{encoding::Uuid::random(), encoding::Uuid::random(), "carried", kNow + 600,
                                  encoding::Uuid::random()};
  served->served = compatOnly({expired, own, carried});
  auto& session = openRound();
  session.synchronize();
  session.synchronize();

  auto events = queuedForA(kClipboard);
  std::sort(events.begin(), events.end());
  auto expected = std::vector{own.id, *carried.wireEvent};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(events, expected);
  EXPECT_EQ(served->acknowledged(), (std::vector{own.id, carried.id}));
  EXPECT_EQ(served->served->compat, std::vector{expired});

  passAtA();
  std::vector<std::string> texts;
  for (const auto& clip : replicaA.clipboard(id, kNow)) texts.push_back(clip.text);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"carried", "own"}));
}

TEST_F(SynchronizationRoundTest, ClipboardOffForwardsNothing) {
  joinGroup([](SyncConfiguration& c) {
    c.clipboard = false;
    c.automaticClipboard = true;
    c.automaticClipboardGeneration = encoding::Uuid::random().text();
  });
  served->served = compatOnly({{encoding::Uuid::random(), encoding::Uuid::random(), "x", kNow + 600, std::nullopt}});
  openRound().synchronize();
  EXPECT_TRUE(queuedForA(kClipboard).empty());
  EXPECT_TRUE(served->acknowledged().empty());
}

// The checkpoint is written, the save fails: the publication is undone in
// the configuration but its event stays queued, and the next round
// publishes again under a new event.
TEST_F(SynchronizationRoundTest, AFailedSaveKeepsTheQueuedEventAndRestoresTheConfiguration) {
  joinGroup();
  learnShared("ni", "你");
  auto& session = openRound();
  session.synchronize();
  const auto published = session.configuration();
  const auto delivered = queuedForA(kLearning).size();

  // At the same second, so that the status refresh has no activity to save.
  learnShared("hao", "好");
  // A folder where the configuration file goes: its atomic replacement fails.
  const fs::path file = base / kConfigurationFileName;
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_FAILURE(session.synchronize(), files::FileError::ioFailure);
  EXPECT_EQ(session.configuration().toJson(), published.toJson());
  EXPECT_EQ(queuedForA(kLearning).size(), delivered);
  auto vault = sessionVault();
  SecureReplicaStore store(base / "Database", vault);
  EXPECT_EQ(store.pendingMessages(id, {SyncDomain::learning}, now()).size(), 1u);

  fs::remove(file);
  at(kNow + 200);
  session.synchronize();
  EXPECT_EQ(queuedForA(kLearning).size(), delivered + 2);
  EXPECT_EQ(session.configuration().lastLearningPublishAt, kNow + 200);
  EXPECT_TRUE(store.pendingMessages(id, {SyncDomain::learning}, now()).empty());
}

// Runs `act` once, on the relay's thread, at the first signed request of the
// relay pass (the refresh's device status is the one before it).
void duringThePass(SynchronizationRoundTest& t, std::function<void()> act) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  t.relay.onSignedRequest([calls, act = std::move(act)] {
    if (++*calls == 2) act();
  });
}

TEST_F(SynchronizationRoundTest, ConsentWithdrawnWhileThePassWaitsEndsTheRound) {
  joinGroup();
  learnShared("ni", "你");
  auto& session = openRound();
  duringThePass(*this, [&] { session.consent(false, false, false); });
  EXPECT_FAILURE(session.synchronize(), ReplicaStoreError::sharingDisabled);
  relay.onSignedRequest(nullptr);
}

// A snapshot taken while the pass waits finds another personal epoch and
// ends the membership as "inactive": the departure turns every consent off,
// so the round's lease is stale at the pass's next step.
TEST_F(SynchronizationRoundTest, ADepartureWhileThePassWaitsEndsTheRound) {
  joinGroup();
  learnShared("ni", "你");
  auto& session = openRound();
  duringThePass(*this, [&] {
    files::writeAtomically(paths::storageFolder() / PersonalDataReset::epochFileName,
                           bytesOf("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    session.info();
  });
  EXPECT_FAILURE(session.synchronize(), ReplicaStoreError::sharingDisabled);
  relay.onSignedRequest(nullptr);
  EXPECT_FALSE(session.configuration().group);
  EXPECT_EQ(session.configuration().departed, "inactive");
  EXPECT_FALSE(fs::exists(base / "Database"));
  EXPECT_FALSE(fs::exists(checkpointFile()));
}

// The reset mirrors its epoch into the shared folder: a round that exported
// before it never writes the erased learning back.
TEST_F(SynchronizationRoundTest, APersonalDataResetWhileThePassWaitsRefusesTheApply) {
  joinGroup();
  learnShared("ni", "你");
  auto& session = openRound();
  duringThePass(*this, [&] {
    fs::remove(shared / SharedLearningSnapshot::fileName);
    files::writeAtomically(shared / PersonalDataEpoch::fileName, bytesOf("after-reset"));
  });
  EXPECT_FAILURE(session.synchronize(), InputDataError::invalidRecord);
  relay.onSignedRequest(nullptr);
  EXPECT_FALSE(fs::exists(shared / SharedLearningSnapshot::fileName));
}

TEST_F(SynchronizationRoundTest, TwoDevicesExchangeLearningClipsAndPersonalWords) {
  joinGroup();
  learnShared("ni", "你");
  auto& session = openRound();
  session.send("from this mac");
  EXPECT_EQ(notified, 0);

  // A receives both, then publishes its own learning and a personal word.
  EXPECT_EQ(passAtA().received, 2);
  ASSERT_EQ(replicaA.clipboard(id, now()).size(), 1u);
  EXPECT_EQ(replicaA.clipboard(id, now()).front().text, "from this mac");
  LearningModel atA(LearningCapacityProfiles::expanded10000());
  atA.merge(replicaA.learningArchive(id));
  EXPECT_TRUE(atA.find(LearningEntry::idOf("ni", "你")));

  LearningModel learnedAtA(LearningCapacityProfiles::expanded10000());
  learnedAtA.record("shijie", "世界", "device-a");
  PersonalLexiconSync words;
  words.change({encoding::Uuid::random(), PersonalLexiconEntry::Kind::word, "墨舟", "mozhou"}, false,
               a.identity.device());
  learnedAtA.mergePersonalLexicon(words);
  replicaA.enqueue(learnedAtA.exported(), SyncDomain::learning, id, true, now(), encoding::Uuid::random());
  passAtA();

  session.synchronize();
  LearningModel here(LearningCapacityProfiles::expanded10000());
  here.merge(*SharedLearningSnapshot(shared).read());
  EXPECT_TRUE(here.find(LearningEntry::idOf("shijie", "世界")));
  EXPECT_TRUE(here.find(LearningEntry::idOf("ni", "你")));
  ASSERT_EQ(lexicon.load().entries.size(), 1u);
  EXPECT_EQ(lexicon.load().entries.front().text, "墨舟");
  EXPECT_EQ(notified, 1);

  // The same records again change nothing and post nothing.
  session.synchronize();
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace quillix::sync

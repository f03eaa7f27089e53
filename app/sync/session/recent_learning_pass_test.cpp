#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/sync/session/device_sync_session.h"
#include "app/sync/sync_configuration_file.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "kit/identity/stored_device_identity.h"
#include "kit/learningsync/recency_operation.h"
#include "kit/learningsync/recent_learning_client.h"
#include "kit/learningsync/recent_learning_envelope.h"
#include "kit/learningsync/recent_learning_http_transport.h"
#include "kit/learningsync/signed_recency_request.h"
#include "platform/crypto/sha256.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"
#include "testing/fake_recency_service.h"
#include "testing/identity_fixtures.h"
#include "testing/learning_sync_fixtures.h"
#include "testing/recency_fixtures.h"
#include "testing/sync_session_fixture.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::FakeRecencyService;
using testing::SyncSessionTest;
using Words = std::vector<std::pair<std::string, std::string>>;

constexpr std::uint64_t kDay = 86'400;
constexpr std::uint64_t kNow = SyncSessionTest::kNow;

// The fixture's clock, with a hook the recency client runs into: it reads
// the uptime right before sending and right after each answer, while the
// session waits on the network with its lock released.
class HookedClock final : public Clock {
 public:
  explicit HookedClock(const testing::ManualClock& base) : base_(base) {}
  std::uint64_t now() const override { return base_.now(); }
  double wallTime() const override { return base_.wallTime(); }
  double uptime() const override {
    if (hook_) hook_();
    return base_.uptime();
  }
  std::string bootSession() const override { return base_.bootSession(); }
  void setHook(std::function<void()> hook) { hook_ = std::move(hook); }

 private:
  const testing::ManualClock& base_;
  std::function<void()> hook_;
};

// Words used on the two days up to `day`, as this device's recency archive.
Bytes recencyOf(const Words& words, std::int64_t day) {
  std::vector<RecentLearningEntry> entries;
  for (const auto& [reading, text] : words) {
    entries.push_back(testing::recencyEntry(testing::learnedWord(reading, text, {{"device", 2}}),
                                            {{day - 1, {{"device", 1}}}, {day, {{"device", 1}}}}));
  }
  return testing::recencyArchive(std::move(entries), LearningCapacityProfiles::expanded10000());
}

RecentLearningPolicy policyAt(std::uint64_t time) { return testing::recencyPolicyAt(time); }

std::int64_t dayOf(std::uint64_t time) { return static_cast<std::int64_t>(time / kDay); }

// The session's device in A's group, whose server also offers the recency
// service; the session reads this fixture's clock through the hook.
class RecentLearningPassTest : public SyncSessionTest {
 protected:
  RecentLearningPassTest() {
    fs::create_directories(shared);
    clock.setUptime(4321.5);
  }

 public:
  void join(const std::function<void(SyncConfiguration&)>& adjust = {}) {
    joinGroup(adjust);
    registerMembership();
    at(kNow);
  }
  // The service learns the group's current membership, as it would from the relay.
  void registerMembership() {
    const GroupSetup current = setupAtA();
    const auto& statement = current.membership().statement();
    recency.registerGroup(id, statement.epoch, statement.revision, testing::memberKeys(current));
  }
  GroupSetup setupAtA() { return replicaA.group(id); }
  std::uint64_t epoch() { return setupAtA().membership().statement().epoch; }

  DeviceSyncSession& openPass() {
    session = std::make_unique<DeviceSyncSession>(DeviceSyncSession::Services{
        &hooked, defaults::Defaults::appGroup(), defaults::Defaults::standard(), live});
    return *session;
  }
  void at(std::uint64_t time) {
    clock.setWallTime(static_cast<double>(time));
    relay.setClock(time);
    recency.setClock(time);
  }
  std::uint64_t now() const { return clock.now(); }

  // Runs `act` once, as soon as the service has answered `answers` recency
  // requests (0: before the first is sent).
  void whenAnswered(std::size_t answers, std::function<void()> act) {
    hooked.setHook([this, answers, act = std::move(act), done = false]() mutable {
      if (done || recencyRequests().size() < answers) return;
      done = true;
      act();
    });
  }

  // The recency file as the input method leaves it: this group's clock and
  // the words it dated.
  void learnHere(const Words& words) {
    const AppleRecencyBridge bridge(shared, clock);
    bridge.acceptAuthenticated(id, epoch(), policyAt(now()), static_cast<double>(now()), clock.uptime());
    ASSERT_TRUE(bridge.mergeIfCurrent(recencyOf(words, dayOf(now())), id, epoch()));
  }
  std::optional<AppleRecencyBridge::State> recencyFile() const { return AppleRecencyBridge(shared, clock).read(); }
  bool fileHolds(const std::string& reading, const std::string& text) const {
    const auto state = recencyFile();
    if (!state || !state->archive) return false;
    const RecentLearningModel model(*state->archive, state->policy());
    return model.find(LearningEntry::idOf(reading, text)) != nullptr;
  }

  // `sender`'s snapshot of `words`, sealed for the group as it stands at A.
  RecentLearningEnvelope sealedBy(const DeviceIdentity& sender, const Words& words, std::uint64_t time) {
    return RecentLearningEnvelope::seal(recencyOf(words, dayOf(time)), setupAtA(), sender, time, policyAt(time));
  }

  std::vector<SignedRecencyRequest> recencyRequests() const {
    std::vector<SignedRecencyRequest> out;
    for (const auto& request : server.log()) {
      if (request.path.ends_with("/recency")) out.push_back(SignedRecencyRequest::fromJson(json::parse(request.body)));
    }
    return out;
  }
  std::vector<std::uint8_t> recencyOperations() const {
    std::vector<std::uint8_t> out;
    for (const auto& request : recencyRequests()) out.push_back(request.operation);
    return out;
  }
  // The body of the last recency request of `operation`.
  json::Value lastBodyOf(std::uint8_t operation) const {
    const auto requests = recencyRequests();
    for (auto request = requests.rbegin(); request != requests.rend(); ++request) {
      if (request->operation == operation) return json::parse(request->body);
    }
    ADD_FAILURE() << "no request of operation " << int(operation);
    return json::Value::object();
  }
  std::size_t countOf(std::uint8_t operation) const {
    const auto operations = recencyOperations();
    return static_cast<std::size_t>(std::count(operations.begin(), operations.end(), operation));
  }

  fs::path shared = paths::sharedFolder();
  HookedClock hooked{clock};
  FakeRecencyService recency{server};
};

TEST_F(RecentLearningPassTest, APassPushesThisDevicesArchiveAndTakesTheServersClock) {
  join();
  learnHere({{"ni", "你"}});
  recency.setAnswerClockOffset(50);
  openPass().synchronize();

  EXPECT_EQ(recencyOperations(), (std::vector{RecencyOperation::hello, RecencyOperation::push, RecencyOperation::pull}));
  const json::Value hello = lastBodyOf(RecencyOperation::hello);
  EXPECT_EQ(hello.at("roles"), json::Value::array({"desktop", "ime"}));
  EXPECT_FALSE(hello.contains("knownEvent"));

  const auto state = recencyFile();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->group, id);
  EXPECT_EQ(state->epoch, epoch());
  EXPECT_EQ(state->referenceDay, dayOf(kNow + 50));
  EXPECT_EQ(state->windowDays, 90);
  ASSERT_TRUE(state->anchor);
  EXPECT_EQ(state->anchor->unixSeconds, static_cast<double>(kNow + 50));
  EXPECT_EQ(state->anchor->uptime, 4321.5);
  EXPECT_EQ(state->anchor->boot, clock.bootSession());

  const auto pushed = recency.envelopeOf(id, self->device());
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->open(setupAtA(), kNow, policyAt(kNow + 50)), *state->archive);
  const SyncConfiguration c = session->configuration();
  EXPECT_EQ(c.recencyOwnEvent, pushed->event.text());
  EXPECT_EQ(c.lastRecencyDigest, crypto::sha256(*state->archive));
  EXPECT_EQ(c.lastRecencyGroup, id);
  EXPECT_EQ(c.lastRecencyEpoch, epoch());
  EXPECT_EQ(c.lastRecencyPublishAt, kNow);
  EXPECT_EQ(c.recencyCacheGroup, id);
  EXPECT_EQ(c.recencyCacheEpoch, epoch());
  EXPECT_EQ(c.recencyPeerEvents, (std::map<std::string, std::string>{}));
  EXPECT_EQ(c.lastRecencyCompatibilitySuccessAt, kNow);
  EXPECT_EQ(c.recencyCompatibilityGroup, id);
  EXPECT_EQ(c.recencyCompatibilityEpoch, epoch());
  EXPECT_EQ(session->recencyRetryAfter(), kNow + 600);
}


// The marks the pass leaves in the configuration.
json::Value recencyMarks(const SyncConfiguration& c) {
  const json::Value all = c.toJson();
  json::Value marks = json::Value::object();
  for (const char* key : {"lastRecencyDigest", "lastRecencyGroup", "lastRecencyEpoch", "lastRecencyPublishAt",
                          "conditionalRecencyEndpoint", "recencyCacheGroup", "recencyCacheEpoch", "recencyOwnEvent",
                          "recencyPeerEvents", "lastRecencyCompatibilitySuccessAt", "recencyCompatibilityGroup",
                          "recencyCompatibilityEpoch"}) {
    if (all.contains(key)) marks[key] = all.at(key);
  }
  return marks;
}

// Cloud learning verified for this group, epoch and installation at `verifiedAt`.
void cloudVerified(RecentLearningPassTest& t, SyncConfiguration& c, std::uint64_t verifiedAt) {
  const auto installation = encoding::Uuid::random();
  c.cloudMigrationRequested = true;
  c.cloudInstallation = c.cloudVerifiedInstallation = installation;
  c.cloudVerifiedGroup = t.id;
  c.cloudVerifiedEpoch = t.epoch();
  c.lastCloudModelVerifiedAt = verifiedAt;
  defaults::Defaults::appGroup().set("cloud-learning-enabled", true);
}

// A first round completes at kNow; the second, `offset` seconds later,
// contacts the service or leaves everything as it was.
struct DueCase {
  std::string name;
  std::function<void(RecentLearningPassTest&, SyncConfiguration&)> configure = nullptr;
  std::function<void(RecentLearningPassTest&)> between = nullptr;
  std::uint64_t offset = 0;
  bool contacts = false;
};

void PrintTo(const DueCase& c, std::ostream* out) { *out << c.name; }

class DueTest : public RecentLearningPassTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueTest, TheSecondRoundContactsTheServiceOnlyWhenDue) {
  const DueCase& c = GetParam();
  join([&](SyncConfiguration& configuration) {
    if (c.configure) c.configure(*this, configuration);
  });
  auto& session = openPass();
  session.synchronize();
  ASSERT_EQ(session.recencyRetryAfter(), kNow + 600);
  ASSERT_EQ(session.configuration().lastRecencyCompatibilitySuccessAt, kNow);
  if (c.between) c.between(*this);
  const json::Value marks = recencyMarks(session.configuration());
  server.clearLog();

  at(kNow + c.offset);
  session.synchronize();
  if (c.contacts) {
    EXPECT_FALSE(recencyRequests().empty());
    EXPECT_EQ(session.recencyRetryAfter(), now() + 600);
  } else {
    EXPECT_TRUE(recencyRequests().empty());
    EXPECT_EQ(recencyMarks(session.configuration()), marks);
  }
}

const DueCase kDueCases[] = {
    {.name = "InsideTheBackOff", .offset = 599},
    {.name = "AtTheEndOfTheBackOff", .offset = 600, .contacts = true},
    {.name = "AfterAMembershipRotation",
     .between =
         [](RecentLearningPassTest& t) {
           t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all), GroupMember(*t.self, DevicePermissions::all)});
           t.registerMembership();
         },
     .offset = 100,
     .contacts = true},
    {.name = "CloudCurrentWithinADayOfTheLastPass",
     .configure = [](RecentLearningPassTest& t, SyncConfiguration& c) { cloudVerified(t, c, kNow); },
     .offset = 600},
    {.name = "CloudCurrentADayAfterTheLastPass",
     .configure = [](RecentLearningPassTest& t, SyncConfiguration& c) { cloudVerified(t, c, kNow); },
     .offset = kDay,
     .contacts = true},
    {.name = "CloudLeaseRunsOutInsideTheBackOff",
     .configure = [](RecentLearningPassTest& t, SyncConfiguration& c) { cloudVerified(t, c, kNow - 604'800 + 300); },
     .offset = 400,
     .contacts = true},
};

INSTANTIATE_TEST_SUITE_P(Rounds, DueTest, ::testing::ValuesIn(kDueCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(RecentLearningPassTest, ASkipInCloudModeSetsTheNextAttemptTenMinutesAhead) {
  join([&](SyncConfiguration& c) { cloudVerified(*this, c, kNow); });
  auto& session = openPass();
  session.synchronize();
  at(kNow + 700);
  session.synchronize();
  EXPECT_EQ(session.recencyRetryAfter(), kNow + 1300);
}

TEST_F(RecentLearningPassTest, ARoundDuringAPassWaitingOnTheServiceLeavesThePassAlone) {
  join();
  learnHere({{"ni", "你"}});
  auto& session = openPass();
  json::Value marksDuring;
  std::uint64_t retryDuring = 1;
  whenAnswered(1, [&] {
    session.synchronize();
    marksDuring = recencyMarks(session.configuration());
    retryDuring = session.recencyRetryAfter();
  });
  session.synchronize();
  hooked.setHook(nullptr);

  EXPECT_EQ(retryDuring, 0u);
  EXPECT_EQ(marksDuring, json::Value::object());
  // The inner round sent nothing: one hello, one push, one pull in all.
  EXPECT_EQ(recencyOperations(), (std::vector{RecencyOperation::hello, RecencyOperation::push, RecencyOperation::pull}));
  EXPECT_EQ(session.recencyRetryAfter(), kNow + 600);
}

// One round over a configuration that remembers a push of the archive now
// in the recency file: pushed again, or left as the service holds it.
struct PushCase {
  std::string name;
  bool serviceHoldsOwn = true;
  std::int64_t pushedAgo = 100;  // seconds before the round; negative: in the future
  bool sameArchive = true;
  bool pushes = true;
};

void PrintTo(const PushCase& c, std::ostream* out) { *out << c.name; }

class PushTest : public RecentLearningPassTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PushTest, AnArchiveIsPushedUnlessTheServiceHoldsItFromARecentPush) {
  const PushCase& c = GetParam();
  join();
  learnHere({{"ni", "你"}});
  const Bytes archive = *recencyFile()->archive;
  std::string held;
  if (c.serviceHoldsOwn) {
    const auto own = RecentLearningEnvelope::seal(archive, setupAtA(), *self, kNow, policyAt(kNow));
    recency.storeEnvelope(own);
    held = own.event.text();
  }
  auto configuration = loadConfiguration(base / kConfigurationFileName);
  configuration.lastRecencyDigest = crypto::sha256(c.sameArchive ? archive : bytesOf("another archive"));
  configuration.lastRecencyGroup = id;
  configuration.lastRecencyEpoch = epoch();
  configuration.lastRecencyPublishAt = static_cast<std::uint64_t>(static_cast<std::int64_t>(kNow) - c.pushedAgo);
  writeConfiguration(configuration);

  openPass().synchronize();
  ASSERT_EQ(countOf(RecencyOperation::push), c.pushes ? 1u : 0u);
  if (c.pushes) {
    EXPECT_EQ(lastBodyOf(RecencyOperation::push).at("expectedEvent"), held);
    EXPECT_EQ(session->configuration().lastRecencyPublishAt, kNow);
    EXPECT_EQ(session->configuration().recencyOwnEvent, recency.envelopeOf(id, self->device())->event.text());
  } else {
    EXPECT_EQ(session->configuration().recencyOwnEvent, held);
  }
  EXPECT_EQ(session->recencyRetryAfter(), kNow + 600);
}

const PushCase kPushCases[] = {
    {.name = "ServiceHoldsNoSnapshot", .serviceHoldsOwn = false},
    {.name = "UnchangedAndPushedRecently", .pushes = false},
    {.name = "PushedADayAgo", .pushedAgo = 86'400},
    {.name = "PublishTimeInTheFuture", .pushedAgo = -1000},
    {.name = "ArchiveChanged", .sameArchive = false},
};

INSTANTIATE_TEST_SUITE_P(Rounds, PushTest, ::testing::ValuesIn(kPushCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(RecentLearningPassTest, WithoutARecencyArchiveNothingIsPushedButPeersArePulled) {
  join();
  const auto fromA = sealedBy(a.identity, {{"shijie", "世界"}}, kNow);
  recency.storeEnvelope(fromA);
  openPass().synchronize();

  EXPECT_EQ(recencyOperations(), (std::vector{RecencyOperation::hello, RecencyOperation::pull, RecencyOperation::pull}));
  EXPECT_EQ(lastBodyOf(RecencyOperation::pull).at("after"), a.identity.device().text());
  EXPECT_TRUE(fileHolds("shijie", "世界"));
  EXPECT_EQ(session->configuration().recencyPeerEvents,
            (std::map<std::string, std::string>{{a.identity.device().text(), fromA.event.text()}}));
  EXPECT_FALSE(session->configuration().recencyOwnEvent);
  EXPECT_FALSE(recency.envelopeOf(id, self->device()));
  EXPECT_EQ(session->recencyRetryAfter(), kNow + 600);
}

TEST_F(RecentLearningPassTest, ThisDevicesSnapshotHeldByTheServiceIsMergedBack) {
  join();
  const auto own = sealedBy(*self, {{"mozhou", "墨舟"}}, kNow);
  recency.storeEnvelope(own);
  auto& session = openPass();
  std::optional<std::string> ownEventBeforePush;
  whenAnswered(2, [&] { ownEventBeforePush = session.configuration().recencyOwnEvent; });
  session.synchronize();
  hooked.setHook(nullptr);

  EXPECT_TRUE(fileHolds("mozhou", "墨舟"));
  EXPECT_EQ(ownEventBeforePush, own.event.text());
  // Pushed afresh, since no push of it was ever recorded here.
  EXPECT_EQ(lastBodyOf(RecencyOperation::push).at("expectedEvent"), own.event.text());
}

// A round over remembered events, with the service answering conditionally.
struct CacheCase {
  std::string name;
  std::uint64_t cacheEpochAhead = 0;
  bool recencyFile = true;
  bool sameEndpoint = true;
  bool knownEventSent = true;
  bool eventsKept = true;
};

void PrintTo(const CacheCase& c, std::ostream* out) { *out << c.name; }

class CacheTest : public RecentLearningPassTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(CacheTest, HelloNamesTheKnownEventOnlyForAValidCacheAtTheSameEndpoint) {
  const CacheCase& c = GetParam();
  const std::string ownEvent = encoding::Uuid::random().text();
  const std::map<std::string, std::string> peers{{encoding::Uuid::random().text(), encoding::Uuid::random().text()}};
  join([&](SyncConfiguration& configuration) {
    configuration.recencyCacheGroup = id;
    configuration.recencyCacheEpoch = epoch() + c.cacheEpochAhead;
    configuration.conditionalRecencyEndpoint = Url::parse(c.sameEndpoint ? server.baseUrl() : "https://127.0.0.2");
    configuration.recencyOwnEvent = ownEvent;
    configuration.recencyPeerEvents = peers;
  });
  if (c.recencyFile) learnHere({{"ni", "你"}});
  recency.setConditional(true);
  openPass().synchronize();

  const json::Value hello = recencyRequests().empty() ? json::Value::object() : lastBodyOf(RecencyOperation::hello);
  if (c.knownEventSent) {
    EXPECT_EQ(hello.at("knownEvent"), ownEvent);
  } else {
    EXPECT_FALSE(hello.contains("knownEvent"));
  }
  const SyncConfiguration after = session->configuration();
  const std::map<std::string, std::string> cleared;
  EXPECT_EQ(after.recencyPeerEvents, c.eventsKept ? peers : cleared);
  EXPECT_EQ(after.recencyCacheEpoch, epoch());
  EXPECT_EQ(after.conditionalRecencyEndpoint, Url::parse(server.baseUrl()));
  EXPECT_EQ(session->recencyRetryAfter(), kNow + 600);
}

const CacheCase kCacheCases[] = {
    {.name = "ValidCacheAtTheSameEndpoint"},
    {.name = "ValidCacheAtAnotherEndpoint", .sameEndpoint = false, .knownEventSent = false},
    {.name = "CacheOfAnotherEpoch", .cacheEpochAhead = 5, .knownEventSent = false, .eventsKept = false},
    {.name = "CacheWithoutARecencyFile", .recencyFile = false, .knownEventSent = false, .eventsKept = false},
};

INSTANTIATE_TEST_SUITE_P(Rounds, CacheTest, ::testing::ValuesIn(kCacheCases),
                         [](const auto& info) { return info.param.name; });

// 100 s before a day ends, so an answer 200 s ahead names the next day.
constexpr std::uint64_t kBeforeMidnight = (kNow / kDay + 1) * kDay - 100;

// A pass that fails somewhere after hello: this device holds an archive,
// A's snapshot waits on the service, and hello is sent conditionally.
struct BackOffCase {
  std::string name;
  std::function<void(RecentLearningPassTest&)> spoil;
  std::size_t requests = 1;  // the recency requests sent, the failing one included
  std::uint64_t backOff = 30;
  bool conditionalKept = true;
};

void PrintTo(const BackOffCase& c, std::ostream* out) { *out << c.name; }

class BackOffTest : public RecentLearningPassTest, public ::testing::WithParamInterface<BackOffCase> {};

TEST_P(BackOffTest, AFailedPassBacksOffAndStopsDatingRecency) {
  const BackOffCase& c = GetParam();
  join([&](SyncConfiguration& configuration) { configuration.conditionalRecencyEndpoint = Url::parse(server.baseUrl()); });
  at(kBeforeMidnight);
  learnHere({{"ni", "你"}});
  recency.storeEnvelope(sealedBy(a.identity, {{"shijie", "世界"}}, kBeforeMidnight));
  recency.setConditional(true);
  c.spoil(*this);
  auto& session = openPass();
  EXPECT_NO_THROW(session.synchronize());
  hooked.setHook(nullptr);

  EXPECT_EQ(recencyRequests().size(), c.requests);
  EXPECT_EQ(session.recencyRetryAfter(), kBeforeMidnight + c.backOff);
  EXPECT_EQ(session.configuration().conditionalRecencyEndpoint.has_value(), c.conditionalKept);
  const auto state = recencyFile();
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->anchor);
  EXPECT_FALSE(session.configuration().lastRecencyCompatibilitySuccessAt);
}

void answering(int status, RecentLearningPassTest& t) {
  t.server.inject(t.recency.pattern(), testing::Fault{.status = status});
}

void answeringTomorrowAfter(std::size_t answers, RecentLearningPassTest& t) {
  t.whenAnswered(answers, [&t] { t.recency.setAnswerClockOffset(200); });
}

void notReadyAfter(std::size_t answers, RecentLearningPassTest& t) {
  t.whenAnswered(answers, [&t] { t.recency.setMissing({encoding::Uuid::random()}); });
}

const BackOffCase kBackOffCases[] = {
    {.name = "NotFound", .spoil = [](RecentLearningPassTest& t) { answering(404, t); }, .backOff = 300},
    {.name = "BadRequest", .spoil = [](RecentLearningPassTest& t) { answering(400, t); }, .conditionalKept = false},
    {.name = "ServerError", .spoil = [](RecentLearningPassTest& t) { answering(500, t); }},
    {.name = "HelloNotReady", .spoil = [](RecentLearningPassTest& t) { notReadyAfter(0, t); }},
    {.name = "PushAnswerOfAnotherDay",
     .spoil = [](RecentLearningPassTest& t) { answeringTomorrowAfter(1, t); },
     .requests = 2},
    {.name = "PullAnswerOfAnotherDay",
     .spoil = [](RecentLearningPassTest& t) { answeringTomorrowAfter(2, t); },
     .requests = 3},
    {.name = "PullNotReady", .spoil = [](RecentLearningPassTest& t) { notReadyAfter(2, t); }, .requests = 3},
    {.name = "ReferenceDay89",
     .spoil = [](RecentLearningPassTest& t) { t.recency.setHostility(FakeRecencyService::Hostility::day89); }},
};

INSTANTIATE_TEST_SUITE_P(Rounds, BackOffTest, ::testing::ValuesIn(kBackOffCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(RecentLearningPassTest, AfterABadRequestTheNextHelloNamesNoKnownEvent) {
  join();
  learnHere({{"ni", "你"}});
  recency.setConditional(true);
  auto& session = openPass();
  session.synchronize();
  ASSERT_EQ(session.configuration().conditionalRecencyEndpoint, Url::parse(server.baseUrl()));

  at(kNow + 600);
  answering(400, *this);
  session.synchronize();
  EXPECT_TRUE(lastBodyOf(RecencyOperation::hello).contains("knownEvent"));
  server.clearFault(recency.pattern());
  server.clearLog();

  at(kNow + 630);
  session.synchronize();
  EXPECT_FALSE(lastBodyOf(RecencyOperation::hello).contains("knownEvent"));
  EXPECT_EQ(session.recencyRetryAfter(), kNow + 1230);
}

// A learning member the service offers after every other device.
DeviceIdentity lastInPullOrder() {
  StoredDeviceIdentity record;
  record.device = encoding::Uuid::parse("FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
  record.signingSeed = Bytes(32, 0x31);
  record.ownerID = encoding::Uuid::random();
  record.ownerSigningSeed = Bytes(32, 0x32);
  record.exchangeSecret = Bytes(32, 0x33);
  record.storageKey = Bytes(32, 0x34);
  return DeviceIdentity(record);
}

constexpr std::uint64_t kLifetime = 604'800;

// A snapshot that no pass could ever open, held beside a good one of a
// later peer; `own` when it is this device's own snapshot.
struct UnopenableCase {
  std::string name;
  std::function<RecentLearningEnvelope(RecentLearningPassTest&)> make;
  bool own = false;
  bool beforeLastPeerJoins = false;  // sealed under the membership before the later peer joined
};

void PrintTo(const UnopenableCase& c, std::ostream* out) { *out << c.name; }

class UnopenableTest : public RecentLearningPassTest, public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenableTest, ASnapshotThatCanNeverBeOpenedIsPassedOver) {
  const UnopenableCase& c = GetParam();
  join();
  learnHere({{"ni", "你"}});
  std::optional<RecentLearningEnvelope> bad;
  if (c.beforeLastPeerJoins) bad = c.make(*this);
  const DeviceIdentity later = lastInPullOrder();
  changeAtA({GroupMember(a.identity, DevicePermissions::all), GroupMember(*self, DevicePermissions::all),
             GroupMember(later, DevicePermissions::learning)});
  registerMembership();
  if (!bad) bad = c.make(*this);
  const RecentLearningEnvelope good = sealedBy(later, {{"hao", "好"}}, kNow);
  recency.storeEnvelope(*bad);
  recency.storeEnvelope(good);
  // This archive was pushed a moment ago: only a server holding no snapshot
  // of this device makes the pass push it again.
  auto configuration = loadConfiguration(base / kConfigurationFileName);
  configuration.lastRecencyDigest = crypto::sha256(*recencyFile()->archive);
  configuration.lastRecencyGroup = id;
  configuration.lastRecencyEpoch = epoch();
  configuration.lastRecencyPublishAt = kNow - 100;
  writeConfiguration(configuration);

  auto& session = openPass();
  std::optional<std::string> ownEventBeforePush = "unread";
  whenAnswered(2, [&] { ownEventBeforePush = session.configuration().recencyOwnEvent; });
  session.synchronize();
  hooked.setHook(nullptr);

  EXPECT_FALSE(fileHolds("shijie", "世界"));
  EXPECT_TRUE(fileHolds("hao", "好"));
  EXPECT_TRUE(fileHolds("ni", "你"));
  const SyncConfiguration after = session.configuration();
  std::map<std::string, std::string> peers{{later.device().text(), good.event.text()}};
  if (c.own) {
    EXPECT_FALSE(ownEventBeforePush);
    EXPECT_EQ(lastBodyOf(RecencyOperation::push).at("expectedEvent"), bad->event.text());
    const auto fresh = recency.envelopeOf(id, self->device());
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->event, bad->event);
    EXPECT_EQ(after.recencyOwnEvent, fresh->event.text());
  } else {
    peers.emplace(bad->sender.text(), bad->event.text());
  }
  EXPECT_EQ(after.recencyPeerEvents, peers);
  EXPECT_EQ(after.lastRecencyCompatibilitySuccessAt, kNow);
  EXPECT_EQ(session.recencyRetryAfter(), kNow + 600);
}

const UnopenableCase kUnopenableCases[] = {
    {.name = "PeerSnapshotPastItsExpiry",
     .make = [](RecentLearningPassTest& t) { return t.sealedBy(t.a.identity, {{"shijie", "世界"}}, kNow - kLifetime); }},
    {.name = "PeerSnapshotOfAnEarlierEpoch",
     .make = [](RecentLearningPassTest& t) { return t.sealedBy(t.a.identity, {{"shijie", "世界"}}, kNow); },
     .beforeLastPeerJoins = true},
    {.name = "PeerSnapshotWithAFlippedByte",
     .make =
         [](RecentLearningPassTest& t) {
           auto envelope = t.sealedBy(t.a.identity, {{"shijie", "世界"}}, kNow);
           envelope.sealed.at(envelope.sealed.size() / 2) ^= 0x10;
           return envelope;
         }},
    {.name = "OwnSnapshotPastItsExpiry",
     .make = [](RecentLearningPassTest& t) { return t.sealedBy(*t.self, {{"shijie", "世界"}}, kNow - kLifetime); },
     .own = true},
};

INSTANTIATE_TEST_SUITE_P(Rounds, UnopenableTest, ::testing::ValuesIn(kUnopenableCases),
                         [](const auto& info) { return info.param.name; });

// A snapshot held for a device outside the group: valid on the wire, never opened.
RecentLearningEnvelope strayEnvelope(const encoding::Uuid& group, std::uint64_t now) {
  RecentLearningEnvelope envelope;
  envelope.group = group;
  envelope.sender = encoding::Uuid::random();
  envelope.event = encoding::Uuid::random();
  envelope.epoch = 1;
  envelope.issuedAt = now;
  envelope.expiresAt = now + kLifetime;
  envelope.sealed = Bytes(64, 0x5A);
  envelope.signature = Bytes(64, 0xA5);
  return envelope;
}

TEST_F(RecentLearningPassTest, APassPullsAtMostSixtyFourSnapshotsAndTheRestWaitForTheNext) {
  join();
  recency.setConditional(true);
  std::vector<RecentLearningEnvelope> held;
  for (int i = 0; i < 65; ++i) held.push_back(strayEnvelope(id, kNow));
  std::sort(held.begin(), held.end(), [](const auto& x, const auto& y) { return x.sender.text() < y.sender.text(); });
  for (const auto& envelope : held) recency.storeEnvelope(envelope);
  auto& session = openPass();
  session.synchronize();

  EXPECT_EQ(countOf(RecencyOperation::pull), 64u);
  auto peers = session.configuration().recencyPeerEvents.value_or(std::map<std::string, std::string>{});
  EXPECT_EQ(peers.size(), 64u);
  EXPECT_FALSE(peers.contains(held.back().sender.text()));
  EXPECT_EQ(session.recencyRetryAfter(), kNow + 600);
  EXPECT_EQ(session.configuration().lastRecencyCompatibilitySuccessAt, kNow);

  at(kNow + 600);
  server.clearLog();
  session.synchronize();
  peers = session.configuration().recencyPeerEvents.value_or(std::map<std::string, std::string>{});
  EXPECT_EQ(peers.at(held.back().sender.text()), held.back().event.text());
  EXPECT_EQ(lastBodyOf(RecencyOperation::pull).contains("knownSnapshots"), false);
  EXPECT_EQ(session.recencyRetryAfter(), kNow + 1200);
}

TEST_F(RecentLearningPassTest, ADepartureDuringAPassEndsItWithoutAnotherWriteOrABackOff) {
  join();
  learnHere({{"ni", "你"}});
  recency.storeEnvelope(sealedBy(a.identity, {{"shijie", "世界"}}, kNow));
  auto& session = openPass();
  whenAnswered(3, [&] { session.disconnect(); });
  EXPECT_NO_THROW(session.synchronize());
  hooked.setHook(nullptr);

  EXPECT_EQ(recencyOperations(), (std::vector{RecencyOperation::hello, RecencyOperation::push, RecencyOperation::pull}));
  EXPECT_FALSE(session.configuration().group);
  EXPECT_EQ(recencyMarks(session.configuration()), json::Value::object());
  EXPECT_EQ(session.recencyRetryAfter(), 0u);
  EXPECT_FALSE(fileHolds("shijie", "世界"));
}

TEST_F(RecentLearningPassTest, APersonalDataResetDuringAPassRefusesTheMerge) {
  join();
  learnHere({{"ni", "你"}});
  const auto fromA = sealedBy(a.identity, {{"shijie", "世界"}}, kNow);
  recency.storeEnvelope(fromA);
  auto& session = openPass();
  whenAnswered(3, [&] { files::writeAtomically(shared / PersonalDataEpoch::fileName, bytesOf("after-reset")); });
  EXPECT_NO_THROW(session.synchronize());
  hooked.setHook(nullptr);

  EXPECT_FALSE(fileHolds("shijie", "世界"));
  EXPECT_FALSE(session.configuration().recencyPeerEvents->contains(a.identity.device().text()));
  EXPECT_EQ(session.recencyRetryAfter(), kNow + 30);
}

TEST_F(RecentLearningPassTest, TwoDevicesShareTheirRecencyThroughTheService) {
  join();
  learnHere({{"ni", "你"}});
  // Device A says hello, then seals and pushes the recency of a word it learned.
  const RecentLearningClient atA(
      std::make_shared<RecentLearningHTTPTransport>(Url::parse(server.baseUrl()), false), clock);
  const GroupSetup setup = setupAtA();
  const auto hello = atA.hello(setup, a.identity, {"desktop", "ime"}, kNow);
  ASSERT_TRUE(hello.status.ready);
  const auto policy = hello.status.policy();
  const auto fromA = RecentLearningEnvelope::seal(recencyOf({{"shijie", "世界"}}, policy.referenceDay()), setup,
                                                  a.identity, kNow, policy);
  atA.push(fromA, hello.status.publishedEvent, setup, a.identity, kNow);

  openPass().synchronize();
  EXPECT_TRUE(fileHolds("shijie", "世界"));
  EXPECT_TRUE(fileHolds("ni", "你"));
  EXPECT_EQ(session->configuration().recencyPeerEvents->at(a.identity.device().text()), fromA.event.text());

  // And A finds this device's snapshot with its own word.
  const auto pulled = atA.pull("", setup, a.identity, kNow);
  ASSERT_TRUE(pulled.status.envelope);
  EXPECT_EQ(pulled.status.envelope->sender, self->device());
  const RecentLearningModel atAModel(pulled.status.envelope->open(setup, kNow, policy), policy);
  EXPECT_TRUE(atAModel.find(LearningEntry::idOf("ni", "你")));
}
}  // namespace
}  // namespace quillix::sync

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
#include "kit/learning/learning_capacity_profile.h"
#include "kit/learning/learning_entry.h"
#include "kit/learning/personal_data_epoch.h"
#include "kit/learning/recency/recent_learning_model.h"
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
}  // namespace
}  // namespace quillix::sync

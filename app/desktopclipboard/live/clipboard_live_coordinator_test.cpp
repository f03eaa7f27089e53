// The live clipboard coordinator on virtual time, with a grant installed by
// provisioning, against the fake clipboard service over HTTPS on loopback;
// the test pumps the main queue.

#include "app/desktopclipboard/live/clipboard_live_coordinator.h"

#include <gtest/gtest.h>

#include <algorithm>


#include "platform/notify/notification_center.h"
#include "testing/app/automatic_clipboard_fixtures.h"

namespace quillix {
namespace {

using testing::liveNow;
namespace keys = clipboardLiveGrantKeys;
constexpr double start = static_cast<double>(liveNow);
const std::string batchRoute = "/clipboard-live/v1/batch";

// Counts the bridge's reads of the pasteboard.
class CountingBoard final : public AutomaticClipboardBoard {
 public:
  explicit CountingBoard(int& reads) : reads_(reads) {}
  bool automaticWriteAllowed() const override { return native_.automaticWriteAllowed(); }
  std::optional<std::string> readText() override {
    ++reads_;
    return native_.readText();
  }
  bool writeText(const std::string& text) override { return native_.writeText(text); }

 private:
  int& reads_;
  NativeAutomaticClipboardBoard native_;
};

// "7:" and two upper-case UUIDs joined by ":".
bool isCacheGeneration(const std::string& text) {
  const auto isUuid = [](std::string_view part) {
    if (part.size() != 36) return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = part[i];
      if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
  };
  const std::string_view view(text);
  return view.size() == 2 + 36 + 1 + 36 && view.starts_with("7:") && view[38] == ':' && isUuid(view.substr(2, 36)) &&
         isUuid(view.substr(39));
}

struct CoordinatorWorld : testing::LiveClipboardWorld {
  CoordinatorWorld() {
    live = ClipboardLiveCoordinator::make(coordinator(), std::make_unique<CountingBoard>(reads));
    observer = notify::NotificationCenter::defaultCenter().addObserver(ClipboardLiveCoordinator::updatedNotification,
                                                                       [this] { ++updates; });
  }
  ~CoordinatorWorld() { notify::NotificationCenter::defaultCenter().removeObserver(observer); }

  // One tick, and its poll run to the end.
  bool tick(bool fullAccess = true, bool sensitive = false, bool validating = true) {
    const bool answer = live->tick(fullAccess, sensitive, [validating] { return validating; });
    EXPECT_TRUE(until([this] { return !live->polling(); }));
    return answer;
  }
  void refuseBatches(int status, const std::string& code = "request_failed") {
    server.inject(batchRoute, testing::Fault{.status = status, .body = "{\"error\":\"" + code + "\"}"});
  }
  std::string generation() const { return store().managementSnapshot().value().configuration.certificate().generation.text(); }

  int reads = 0;
  int updates = 0;
  std::shared_ptr<ClipboardLiveCoordinator> live;
  notify::ObserverToken observer;
};

class ClipboardLiveCoordinatorTest : public ::testing::Test, protected CoordinatorWorld {};

TEST_F(ClipboardLiveCoordinatorTest, AClosedGateSuspendsAndAnswersFalse) {
  struct Case {
    const char* name;
    bool fullAccess = true;
    bool sensitive = false;
    bool validating = true;
    std::function<void(defaults::Defaults&)> change = [](defaults::Defaults&) {};
  };
  const std::vector<Case> cases = {
      {.name = "no full access", .fullAccess = false},
      {.name = "a sensitive field", .sensitive = true},
      {.name = "the caller gone", .validating = false},
      {.name = "sharing off", .change = [](auto& s) { s.set("clipboard-sharing-enabled", false); }},
      {.name = "automatic clipboard off", .change = [](auto& s) { s.set("automatic-clipboard-enabled", false); }},
      {.name = "no scope", .change = [](auto& s) { s.remove("automatic-clipboard-scope"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults::Defaults preferences = suite();
    const auto saved = preferences.text("automatic-clipboard-scope");
    tick();
    ASSERT_TRUE(live->isActive());
    board->copyText(c.name);  // would start a poll at once
    c.change(preferences);
    const std::size_t before = server.log().size();
    EXPECT_FALSE(tick(c.fullAccess, c.sensitive, c.validating));
    EXPECT_FALSE(live->isActive());
    EXPECT_EQ(server.log().size(), before);
    preferences.set("clipboard-sharing-enabled", true);
    preferences.set("automatic-clipboard-enabled", true);
    preferences.set("automatic-clipboard-scope", *saved);
    preferences.set(keys::readyScope, *saved);
  }
}

TEST_F(ClipboardLiveCoordinatorTest, PollsWhenTheTimerComesOrTheUserCopies) {
  EXPECT_FALSE(tick());  // active once the first poll reached the service
  EXPECT_TRUE(live->isActive());
  EXPECT_EQ(requests("status"), 1u);
  EXPECT_EQ(requests("batch"), 1u);
  const double next = live->nextPoll();
  EXPECT_GE(next, start + 3.0);
  EXPECT_LE(next, start + 3.25);

  setNow(next - 0.01);
  tick();
  EXPECT_EQ(requests("batch"), 1u);
  setNow(next);
  tick();
  EXPECT_EQ(requests("batch"), 2u);
  EXPECT_EQ(requests("status"), 1u);  // the endpoint is known now

  board->copyText("你好");
  tick();
  EXPECT_EQ(requests("batch"), 3u);
  EXPECT_EQ(published(), 1u);
}

TEST_F(ClipboardLiveCoordinatorTest, IdlePollsAreSpreadOverAQuarterSecond) {
  double earliest = 10, latest = 0;
  for (int poll = 0; poll < 40; ++poll) {
    setNow(std::max(clock.wallTime(), live->nextPoll()));
    tick();
    const double delay = live->nextPoll() - clock.wallTime();
    ASSERT_GE(delay, 3.0);
    ASSERT_LE(delay, 3.25);
    earliest = std::min(earliest, delay);
    latest = std::max(latest, delay);
  }
  EXPECT_GT(latest - earliest, 0.05);
}

TEST_F(ClipboardLiveCoordinatorTest, PollsEveryFiftiethOfASecondWhileClipsWait) {
  for (std::int64_t version = 100; version < 103; ++version) store().enqueue("clip " + std::to_string(version), scope, version, liveNow);
  tick();
  EXPECT_DOUBLE_EQ(live->nextPoll(), start + 0.05);
  setNow(start + 0.05);
  tick();
  setNow(start + 0.1);
  tick();
  EXPECT_EQ(published(), 3u);
  EXPECT_GE(live->nextPoll(), start + 0.1 + 3.0);
}

TEST_F(ClipboardLiveCoordinatorTest, ConsecutiveFailuresBackOffDoublingToThirtyTwoSecondsAndASuccessResets) {
  tick();
  refuseBatches(500);
  for (const double pause : {2.0, 4.0, 8.0, 16.0, 32.0, 32.0}) {
    setNow(std::max(live->retryAfter(), live->nextPoll()));
    const double now = clock.wallTime();
    tick();
    EXPECT_DOUBLE_EQ(live->retryAfter(), now + pause);
  }
  EXPECT_EQ(live->failures(), 5);
  server.clearFault(batchRoute);
  setNow(live->retryAfter());
  tick();
  EXPECT_EQ(live->failures(), 0);
  refuseBatches(500);
  setNow(live->nextPoll());
  const double now = clock.wallTime();
  tick();
  EXPECT_DOUBLE_EQ(live->retryAfter(), now + 2);
}

TEST_F(ClipboardLiveCoordinatorTest, APollDuringBackOffStartsNothing) {
  refuseBatches(500);
  tick();
  const std::size_t before = requests("batch");
  board->copyText("你好");
  setNow(live->retryAfter() - 0.5);
  tick();
  EXPECT_EQ(requests("batch"), before);
}

TEST(ClipboardLiveCoordinatorRefusals, TheServiceRefusingTheGrantBlocksItAndOtherErrorsBackOff) {
  struct Case {
    int status;
    std::string code;
    double pause;
    bool blocks;
  };
  const std::vector<Case> cases = {
      {401, "whatever", 10, true},
      {403, "live_grant_revoked", 10, true},
      {409, "live_grant_conflict", 10, true},
      {409, "cursor_conflict", 2, false},
      {410, "live_certificate_expired", 10, true},
      {410, "device_removed", 10, true},
      {410, "device_inactive", 10, true},
      {410, "gone", 2, false},
      {500, "request_failed", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.code);
    CoordinatorWorld world;
    const std::string grant = world.generation();
    world.refuseBatches(c.status, c.code);
    world.tick();
    EXPECT_DOUBLE_EQ(world.live->retryAfter(), start + c.pause);
    const defaults::Defaults preferences = world.suite();
    EXPECT_EQ(preferences.text(keys::authorityBlockedGeneration), c.blocks ? std::optional(grant) : std::nullopt);
    EXPECT_EQ(preferences.boolean(keys::needsRefresh), c.blocks ? std::optional(true) : std::nullopt);
    if (!c.blocks) continue;

    // Blocked: every tick answers true and nothing is asked of the service.
    world.server.clearFault(batchRoute);
    const std::size_t before = world.server.log().size();
    for (int second = 11; second < 15; ++second) {
      world.setNow(start + second);
      EXPECT_TRUE(world.tick());
    }
    EXPECT_EQ(world.server.log().size(), before);
    // Provisioning replaces the refused grant; polling resumes. The store's
    // lock never waits, so the blocked ticks' store steps end first.
    world.settle();
    world.management().provision(world.scope, world.endpoint, world.identity, world.setup, liveNow + 15);
    EXPECT_NE(world.generation(), grant);
    world.tick();
    EXPECT_EQ(world.requests("batch"), 2u);
  }
}

TEST_F(ClipboardLiveCoordinatorTest, ARefusalOfAnotherGrantBacksOffWithoutBlocking) {
  suite().set(keys::grantGeneration, encoding::Uuid::random().text());
  refuseBatches(403);
  tick();
  EXPECT_DOUBLE_EQ(live->retryAfter(), start + 10);
  EXPECT_FALSE(suite().text(keys::authorityBlockedGeneration));
  EXPECT_FALSE(suite().boolean(keys::needsRefresh));
}

TEST_F(ClipboardLiveCoordinatorTest, AnUnavailableServiceWaitsAMinuteAndIsProbedAgain) {
  service.setStatus(1, false);
  tick();
  EXPECT_DOUBLE_EQ(live->retryAfter(), start + 60);
  EXPECT_EQ(requests("batch"), 0u);
  EXPECT_FALSE(live->isActive());

  service.setStatus(1, true);
  server.inject(batchRoute, testing::Fault{.status = 404});
  setNow(start + 60);
  tick();
  EXPECT_DOUBLE_EQ(live->retryAfter(), start + 120);
  server.clearFault(batchRoute);
  setNow(start + 120);
  tick();
  EXPECT_EQ(requests("status"), 3u);
  EXPECT_EQ(requests("batch"), 2u);
  EXPECT_EQ(live->failures(), 0);
}

TEST_F(ClipboardLiveCoordinatorTest, AMissingGrantWhileActiveStopsThePollButKeepsScopeAndTimers) {
  tick();
  const double next = live->nextPoll();
  board->copyText("你好");
  live->tick(true, false, [] { return true; });
  ASSERT_TRUE(live->polling());
  suite().remove(keys::readyScope);
  EXPECT_TRUE(tick());
  EXPECT_FALSE(live->polling());
  settle();
  EXPECT_EQ(requests("batch"), 1u);
  EXPECT_EQ(published(), 0u);
  EXPECT_TRUE(live->isActive());

  // The grant back: the same scope goes on under its old timers.
  suite().set(keys::readyScope, scope);
  tick();
  EXPECT_EQ(requests("batch"), 1u);
  setNow(next);
  EXPECT_TRUE(tick());
  EXPECT_EQ(published(), 1u);
}

TEST_F(ClipboardLiveCoordinatorTest, ANewReadRetryValuePollsAtOnceAndReadsThePasteboardAgain) {
  tick();
  board->copyText("你好");
  tick();
  ASSERT_EQ(reads, 1);
  refuseBatches(500);
  setNow(live->nextPoll());
  tick();  // now backing off
  ASSERT_GT(live->retryAfter(), clock.wallTime());
  server.clearFault(batchRoute);

  suite().set(ClipboardLiveCoordinator::readRetryKey, "first");
  const std::size_t before = requests("batch");
  tick();
  EXPECT_EQ(requests("batch"), before + 1);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(published(), 1u);  // read again, yet the same text is not sent twice

  refuseBatches(500);
  suite().set(ClipboardLiveCoordinator::readRetryKey, "second");
  tick();
  ASSERT_GT(live->retryAfter(), clock.wallTime());
  suite().remove(ClipboardLiveCoordinator::readRetryKey);
  const std::size_t during = requests("batch");
  tick();
  EXPECT_EQ(requests("batch"), during);
  EXPECT_EQ(reads, 3);
}

TEST_F(ClipboardLiveCoordinatorTest, NoLiveStateEndsThePollWithoutBackOff) {
  store().clear();
  tick();
  EXPECT_EQ(server.log().size(), 0u);
  EXPECT_EQ(live->failures(), 0);
  EXPECT_LT(live->retryAfter(), start);
  board->copyText("你好");
  live->tick(true, false, [] { return true; });
  EXPECT_TRUE(live->polling());
  until([this] { return !live->polling(); });
}

TEST_F(ClipboardLiveCoordinatorTest, ALeaseHeldElsewhereDefersThePollByOneSecond) {
  ASSERT_TRUE(store().claim(scope, liveNow));
  tick();
  EXPECT_EQ(requests("batch"), 0u);
  EXPECT_DOUBLE_EQ(live->nextPoll(), start + 1);
  EXPECT_EQ(live->failures(), 0);
}

TEST_F(ClipboardLiveCoordinatorTest, TheCacheGenerationNamesCursorAndClipsAndChangesAreAnnounced) {
  tick();
  EXPECT_EQ(suite().text(ClipboardLiveCoordinator::cacheGenerationKey), "0:");
  EXPECT_EQ(updates, 1);
  setNow(live->nextPoll());
  tick();
  EXPECT_EQ(updates, 1);  // the same list and cursor

  testing::LiveClipboardPeer peer(*this, home.root() / "peer", endpoint);
  const auto group = setup.membership().statement().group;
  for (int n = 0; n < 5; ++n) service.inject(group, "live", bytesOf("{}"), liveNow + 600);
  for (const char* text : {"一", "二"}) {
    peer.copy(text, liveNow);
    peer.poll(liveNow);
  }
  setNow(live->nextPoll());
  tick();
  const std::string generation = suite().text(ClipboardLiveCoordinator::cacheGenerationKey).value();
  EXPECT_TRUE(isCacheGeneration(generation)) << generation;
  EXPECT_EQ(updates, 2);
}

TEST_F(ClipboardLiveCoordinatorTest, ClipsThatNeverOpenAreToldOnceAndOnesAheadArriveInTime) {
  tick();
  EXPECT_FALSE(live->takeUnopenedNotice()) << "the first poll's backlog fails nobody";
  testing::LiveClipboardPeer peer(*this, home.root() / "peer", endpoint);
  const auto group = setup.membership().statement().group;

  // A sender whose clock runs 400 s ahead, and a damaged item behind its clip.
  service.setClock(liveNow + 400);
  peer.copy("ahead", liveNow + 400);
  peer.poll(liveNow + 400);
  service.inject(group, "live", bytesOf("{}"), liveNow + 600);
  setNow(live->nextPoll());
  tick();
  settle();
  EXPECT_TRUE(store().managementSnapshot().value().received.empty());
  EXPECT_TRUE(live->takeUnopenedNotice());
  setNow(live->nextPoll());
  tick();
  EXPECT_FALSE(live->takeUnopenedNotice()) << "served again, told once";

  setNow(liveNow + 100);
  tick();
  settle();
  const auto received = store().managementSnapshot().value().received;
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, "ahead");
  EXPECT_FALSE(live->takeUnopenedNotice());

  service.inject(group, "live", bytesOf("{}"), liveNow + 700);
  setNow(live->nextPoll());
  tick();
  EXPECT_TRUE(live->takeUnopenedNotice()) << "a new one is told";
}

// A clip dated ahead of this clock holds the cursor before it. A burst
// behind it longer than one answer still arrives in the next poll, each clip
// once, and the clip ahead arrives once when its time comes.
TEST_F(ClipboardLiveCoordinatorTest, ABurstBehindAClipAheadArrivesAtOnceAndEachClipOnce) {
  tick();
  testing::LiveClipboardPeer peer(*this, home.root() / "peer", endpoint);
  service.setClock(liveNow + 400);
  peer.copy("ahead", liveNow + 400);
  peer.poll(liveNow + 400);
  setNow(start);
  std::vector<std::string> burst;
  for (int n = 0; n < 40; ++n) {
    burst.push_back("clip " + std::to_string(n));
    peer.copy(burst.back(), liveNow);
    peer.poll(liveNow);
  }
  const auto receivedTexts = [this] {
    const ClipboardLiveSnapshot state = store().managementSnapshot().value();
    std::vector<std::string> texts;
    for (const auto& clip : state.received) texts.push_back(clip.text);
    return texts;
  };
  // Of the 40 delivered, the state keeps the newest 32.
  const std::vector<std::string> newest(burst.end() - 32, burst.end());
  for (int poll = 0; poll < 3; ++poll) {
    SCOPED_TRACE(poll);
    setNow(live->nextPoll());
    tick();
    settle();
    EXPECT_EQ(store().managementSnapshot().value().seen.size(), 40u) << "every clip of the burst delivered";
    EXPECT_EQ(receivedTexts(), newest);
  }

  setNow(start + 100);
  for (int poll = 0; poll < 2; ++poll) {
    tick();
    settle();
    const auto texts = receivedTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "ahead");
    EXPECT_EQ(std::ranges::count(texts, std::string("ahead")), 1);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end() - 1),
              std::vector<std::string>(newest.begin() + 1, newest.end()));
    setNow(live->nextPoll());
  }
}

}  // namespace
}  // namespace quillix

#include "kit/clipboard/automatic/automatic_clipboard_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kit/clipboard/automatic/clipboard_read_gates.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"

namespace quillix {
namespace {

using Remote = AutomaticClipboardState::Remote;

constexpr std::uint64_t now = 1'800'000'000;
const encoding::Uuid own = encoding::Uuid::parse("00000000-0000-4000-8000-0000000000AA");
const encoding::Uuid other = encoding::Uuid::parse("00000000-0000-4000-8000-0000000000BB");

encoding::Uuid clipId(int n) {
  encoding::Uuid::Raw raw{};
  raw[14] = static_cast<std::uint8_t>(n >> 8);
  raw[15] = static_cast<std::uint8_t>(n);
  return encoding::Uuid(raw);
}

Remote clip(int n, std::uint64_t lifetime = 300, encoding::Uuid sender = other, std::string digest = "") {
  return Remote(clipId(n), sender, digest.empty() ? "d" + std::to_string(n) : digest, now + lifetime);
}

json::Value fields(const AutomaticClipboardState& state) { return state.toJson(); }

std::vector<std::string> seenOf(const AutomaticClipboardState& state) {
  std::vector<std::string> out;
  const json::Value j = state.toJson();
  for (const auto& id : j.at("seen")) out.push_back(id.get<std::string>());
  return out;
}

// A state of scope "S" at change count 10, armed by an empty first poll.
AutomaticClipboardState armedState() {
  AutomaticClipboardState state;
  state.configure("S", 10);
  auto pass = state.begin(10);
  EXPECT_EQ(state.finish(*pass, 10, {}, 0, own, now, false), std::nullopt);
  EXPECT_TRUE(state.armed());
  return state;
}

std::optional<encoding::Uuid> quietPass(AutomaticClipboardState& state, const std::vector<Remote>& remote,
                                        std::int64_t version = 10) {
  auto pass = state.begin(version);
  return state.finish(*pass, version, remote, static_cast<std::int64_t>(remote.size()), own, now, false);
}

TEST(AutomaticClipboardStateConfigure, SameScopeKeepsEverythingAnotherStartsAfresh) {
  AutomaticClipboardState state = armedState();
  ASSERT_TRUE(state.claimLocalRead(11));
  quietPass(state, {clip(1)}, 11);
  const json::Value before = fields(state);

  state.configure("S", 99);
  EXPECT_EQ(fields(state), before) << "the same scope must not move version, seen or armed";

  state.observeLocalRead(11, false);  // reading refused at 11
  struct Case {
    const char* name;
    std::int64_t version;
    bool blockedExpected;
  };
  for (const Case& c : {Case{"at the refused change count", 11, true}, Case{"elsewhere", 12, false}}) {
    AutomaticClipboardState copy = state;
    copy.configure("T", c.version);
    json::Value j = fields(copy);
    EXPECT_EQ(j.at("scope"), "T") << c.name;
    EXPECT_EQ(j.at("version"), c.version) << c.name;
    EXPECT_TRUE(j.at("seen").empty()) << c.name;
    EXPECT_FALSE(copy.armed()) << c.name;
    EXPECT_EQ(j.at("blockedVersion"), 11) << c.name;
    EXPECT_EQ(j.at("localReadBlocked"), c.blockedExpected) << c.name;
    EXPECT_EQ(j.at("serial"), 0) << c.name;
    EXPECT_FALSE(j.contains("lastDigest")) << c.name;
    EXPECT_FALSE(j.contains("echoVersion")) << c.name;
  }

  AutomaticClipboardState neverBlocked;
  neverBlocked.configure("S", 4);
  EXPECT_FALSE(fields(neverBlocked).contains("localReadBlocked"));
}

TEST(AutomaticClipboardStateClaim, OncePerChangeCountAndNeverAtTheEcho) {
  AutomaticClipboardState unconfigured;
  EXPECT_FALSE(unconfigured.claimLocalRead(1));

  AutomaticClipboardState state;
  state.configure("S", 0);
  EXPECT_TRUE(state.claimLocalRead(5));
  EXPECT_FALSE(state.claimLocalRead(5));
  EXPECT_EQ(fields(state).at("serial"), 1);

  state.requestReadRetry();
  EXPECT_TRUE(state.claimLocalRead(5)) << "a retry lets the same change count be claimed again";

  state.wroteRemote(6, "written");
  EXPECT_FALSE(state.claimLocalRead(6));
  state.requestReadRetry();
  const std::uint64_t serial = fields(state).at("serial").get<std::uint64_t>();
  EXPECT_FALSE(state.claimLocalRead(6)) << "the echo of our own write is never read";
  EXPECT_EQ(fields(state).at("serial").get<std::uint64_t>(), serial + 1);
}

TEST(AutomaticClipboardStateClaim, SerialWrapsAtItsEnd) {
  json::Value j = json::Value::object();
  j["scope"] = "S";
  j["armed"] = false;
  j["serial"] = std::numeric_limits<std::uint64_t>::max();
  j["localActivity"] = false;
  j["seen"] = json::Value::array();
  AutomaticClipboardState state = AutomaticClipboardState::fromJson(j);
  EXPECT_TRUE(state.claimLocalRead(1));
  EXPECT_EQ(fields(state).at("serial"), 0);
}

TEST(AutomaticClipboardStateStage, RefusesEmptyRepeatedAndLastTexts) {
  AutomaticClipboardState unconfigured;
  EXPECT_FALSE(unconfigured.stageLocal("a"));

  AutomaticClipboardState state;
  state.configure("S", 0);
  EXPECT_FALSE(state.stageLocal(""));
  EXPECT_TRUE(state.stageLocal("a"));
  EXPECT_FALSE(state.stageLocal("a")) << "already staged";

  const json::Value before = fields(state);
  state.outgoingDurablyQueued("b");
  EXPECT_EQ(fields(state), before) << "another digest's queueing changes nothing";

  state.outgoingDurablyQueued("a");
  EXPECT_EQ(state.pendingDigest(), std::nullopt);
  EXPECT_FALSE(state.stageLocal("a")) << "last published";

  state.wroteRemote(3, "w");
  EXPECT_FALSE(state.stageLocal("w")) << "last written";
  EXPECT_TRUE(state.stageLocal("c"));
}

TEST(AutomaticClipboardStateFinish, BacklogArmsThenAQuietPassWritesAFreshClip) {
  AutomaticClipboardState state;
  state.configure("S", 10);

  auto pass = state.begin(10);
  ASSERT_TRUE(pass);
  std::vector<Remote> backlog = {clip(1), clip(2), clip(3)};
  EXPECT_EQ(state.finish(*pass, 10, backlog, 3, own, now, false), std::nullopt);
  EXPECT_FALSE(state.armed());
  EXPECT_EQ(seenOf(state), (std::vector<std::string>{clipId(1).text(), clipId(2).text(), clipId(3).text()}));

  pass = state.begin(10);
  EXPECT_EQ(state.finish(*pass, 10, backlog, 0, own, now, false), std::nullopt);
  EXPECT_TRUE(state.armed());

  struct Case {
    std::uint64_t lifetime;
    bool chosen;
  };
  for (const Case& c : {Case{600, true}, Case{601, false}}) {
    AutomaticClipboardState copy = state;
    std::vector<Remote> remote = backlog;
    remote.push_back(clip(4, c.lifetime));
    EXPECT_EQ(quietPass(copy, remote), c.chosen ? std::optional(clipId(4)) : std::nullopt) << c.lifetime;
  }
}

TEST(AutomaticClipboardStateFinish, OnlyEligibleClipsAreChosenLatestFirst) {
  struct Case {
    const char* name;
    std::vector<Remote> remote;
    std::optional<encoding::Uuid> chosen;
  };
  const std::vector<Case> cases = {
      {"expired", {clip(1, 0)}, std::nullopt},
      {"from this device", {clip(1, 300, own)}, std::nullopt},
      {"the last digest", {clip(1, 300, other, "last")}, std::nullopt},
      {"the later of two", {clip(1), clip(2)}, clipId(2)},
      {"an ineligible later one is passed over", {clip(1), clip(2, 300, own)}, clipId(1)},
  };
  for (const Case& c : cases) {
    AutomaticClipboardState state = armedState();
    ASSERT_TRUE(state.stageLocal("last"));
    state.outgoingDurablyQueued("last");
    EXPECT_EQ(quietPass(state, c.remote), c.chosen) << c.name;
  }
}

TEST(AutomaticClipboardStateFinish, AnyLocalStirKeepsTheClipBackForGood) {
  struct Case {
    const char* name;
    std::function<void(AutomaticClipboardState&)> during;
    std::int64_t currentVersion;
    bool outgoingPending;
  };
  const std::vector<Case> cases = {
      {"a local claim during the pass", [](auto& s) { s.claimLocalRead(11); }, 11, false},
      {"a changed change count", [](auto&) {}, 11, false},
      {"a staged digest", [](auto& s) { s.stageLocal("x"); }, 10, false},
      {"an outgoing clip still pending", [](auto&) {}, 10, true},
      {"reading refused", [](auto& s) { s.observeLocalRead(10, false); }, 10, false},
  };
  for (const Case& c : cases) {
    AutomaticClipboardState state = armedState();
    auto pass = state.begin(10);
    c.during(state);
    EXPECT_EQ(state.finish(*pass, c.currentVersion, {clip(7)}, 1, own, now, c.outgoingPending), std::nullopt)
        << c.name;
    EXPECT_EQ(seenOf(state).back(), clipId(7).text()) << c.name;

    AutomaticClipboardState later = state;
    // Settle whatever the stir left, then offer the same clip again.
    later.outgoingDurablyQueued("x");
    later.wroteRemote(20, "w");
    quietPass(later, {}, 20);
    EXPECT_EQ(quietPass(later, {clip(7)}, 20), std::nullopt) << c.name << ": a seen clip is not offered again";
    later.retryRemote(clipId(7));
    EXPECT_EQ(quietPass(later, {clip(7)}, 20), clipId(7)) << c.name << ": until it is retried";
  }
}

TEST(AutomaticClipboardStateFinish, AClaimKeepsTheNextPassBusyToo) {
  AutomaticClipboardState state = armedState();
  ASSERT_TRUE(state.claimLocalRead(11));
  EXPECT_EQ(quietPass(state, {clip(1)}, 11), std::nullopt) << "the pass began with local activity";
  EXPECT_EQ(quietPass(state, {clip(2)}, 11), clipId(2)) << "a whole pass went by without a claim";
}

TEST(AutomaticClipboardStateFinish, AnotherScopesPassChangesNothing) {
  AutomaticClipboardState state = armedState();
  AutomaticClipboardState::Pass pass{"T", 10, 0, false};
  const json::Value before = fields(state);
  EXPECT_EQ(state.finish(pass, 10, {clip(1)}, 1, own, now, false), std::nullopt);
  EXPECT_EQ(fields(state), before);

  AutomaticClipboardState unconfigured;
  EXPECT_EQ(unconfigured.begin(1), std::nullopt);
}

TEST(AutomaticClipboardStateFinish, SeenKeepsTheLatest256) {
  AutomaticClipboardState state;
  state.configure("S", 10);
  std::vector<Remote> remote;
  for (int n = 1; n <= 256; ++n) remote.push_back(clip(n));
  quietPass(state, remote);
  EXPECT_EQ(seenOf(state).size(), 256u);
  EXPECT_EQ(seenOf(state).front(), clipId(1).text());

  quietPass(state, {clip(257)});
  const auto seen = seenOf(state);
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(seen.front(), clipId(2).text());
  EXPECT_EQ(seen.back(), clipId(257).text());

  remote.clear();
  for (int n = 300; n < 900; ++n) remote.push_back(clip(n));
  quietPass(state, remote);
  EXPECT_EQ(seenOf(state).size(), 256u);
  EXPECT_EQ(seenOf(state).back(), clipId(899).text());
}

TEST(AutomaticClipboardStateFinish, AWriteIsNeitherReadBackNorWrittenAgain) {
  AutomaticClipboardState state = armedState();
  ASSERT_EQ(quietPass(state, {clip(1)}), clipId(1));
  state.wroteRemote(11, "d1");
  EXPECT_FALSE(state.claimLocalRead(11));
  EXPECT_FALSE(state.stageLocal("d1"));
  EXPECT_EQ(quietPass(state, {Remote(clipId(2), other, "d1", now + 60)}, 11), std::nullopt);
  EXPECT_EQ(state.diagnosticStatus(11).versionMatches, true);
  EXPECT_EQ(state.diagnosticStatus(12).versionMatches, false);
}

TEST(AutomaticClipboardStateJson, OptionalsLeftOutAndRequiredKeysChecked) {
  AutomaticClipboardState fresh;
  EXPECT_EQ(json::write(fresh.toJson()), R"({"armed":false,"localActivity":false,"seen":[],"serial":0})");

  AutomaticClipboardState state = armedState();
  state.claimLocalRead(11);
  state.observeLocalRead(11, false);
  state.stageLocal("p");
  quietPass(state, {clip(1)}, 11);
  EXPECT_EQ(AutomaticClipboardState::fromJson(state.toJson()), state);

  for (const char* key : {"armed", "serial", "localActivity", "seen"}) {
    json::Value j = state.toJson();
    j.erase(key);
    EXPECT_THROW(AutomaticClipboardState::fromJson(j), Failure<json::JsonError>) << key;
  }
  json::Value negative = state.toJson();
  negative["serial"] = -1;
  EXPECT_THROW(AutomaticClipboardState::fromJson(negative), Failure<json::JsonError>);
}

TEST(ClipboardMetadataReadGate, TrueOnlyWhenRefusedTurnsAllowedInPlace) {
  struct Step {
    std::string scope;
    std::int64_t version;
    bool allowed;
    bool expected;
  };
  const std::vector<Step> steps = {
      {"S", 1, true, false},  {"S", 1, false, false}, {"S", 1, true, true},  {"S", 1, true, false},
      {"S", 2, false, false}, {"S", 3, true, false},  {"S", 3, false, false}, {"T", 3, true, false},
  };
  ClipboardMetadataReadGate gate;
  EXPECT_FALSE(ClipboardMetadataReadGate().observe("S", 1, true)) << "a first observation";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    EXPECT_EQ(gate.observe(s.scope, s.version, s.allowed), s.expected) << "step " << i;
  }
}

TEST(AutomaticClipboardPollGate, SingleFlightAndSuccessIsRemembered) {
  AutomaticClipboardPollGate gate;
  EXPECT_TRUE(gate.begin("a"));
  EXPECT_FALSE(gate.begin("a"));
  EXPECT_FALSE(gate.begin("b")) << "one run at a time";
  gate.finish("a", true);
  EXPECT_FALSE(gate.begin("a"));
  EXPECT_TRUE(gate.begin("b"));
  gate.finish("b", false);
  EXPECT_TRUE(gate.begin("b"));
  gate.finish("b", true);
  gate.reset();
  EXPECT_TRUE(gate.begin("b"));
}

}  // namespace
}  // namespace quillix

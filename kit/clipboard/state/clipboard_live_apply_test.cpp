#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "kit/learning/archive/learning_archive.h"
#include "testing/clipboard_live_store_fixture.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

constexpr std::string_view scope = "clipboard-scope";

ClipboardLiveResponse::Item liveItem(const ClipboardLiveEnvelope& envelope) {
  return {0, "live", bytesOf(json::write(envelope.toJson()))};
}
ClipboardLiveResponse::Item legacyItem(const SecureEnvelope& event) { return {0, "legacy", event.encoded()}; }

// An answer serving `items` right after `after`, its head `extra` further on.
ClipboardLiveResponse answer(std::uint64_t after, std::vector<ClipboardLiveResponse::Item> items,
                             std::optional<encoding::Uuid> accepted = std::nullopt, std::uint64_t extra = 0) {
  ClipboardLiveResponse response;
  response.accepted = accepted;
  for (auto& item : items) item.cursor = after + 1 + (&item - items.data());
  response.next = after + items.size();
  response.head = response.next + extra;
  response.items = std::move(items);
  return response;
}

// The store is the fixture's sender (device A); `peer` is the other member (B).
class ClipboardLiveApplyTest : public ::testing::Test, protected testing::LiveStoreFixture {
 protected:
  void SetUp() override { store.install(group.configuration(), liveNow); }

  ClipboardLiveSnapshot stored() const { return store.managementSnapshot().value(); }

  // A clip of B with event uuidOf(n).
  ClipboardLiveEnvelope fromPeer(unsigned n, std::string text = "", std::uint64_t at = liveNow) const {
    return peer.seal(text.empty() ? "clip " + std::to_string(n) : text, at, std::nullopt, uuidOf(n));
  }
  std::string keyOf(unsigned n) const { return peer.sender.device().text() + "/" + uuidOf(n).text(); }

  // One poll past the first: the cursor stands at 10.
  void pollOnce() {
    const auto request = store.claim(scope, liveNow).value();
    store.apply(answer(0, {}, std::nullopt, 10), request, std::nullopt, liveNow);
  }

  // Claims and applies `response`, with the first pending clip published
  // when `publishing`.
  ClipboardLiveStore::Applied poll(const ClipboardLiveResponse& response, std::uint64_t now = liveNow,
                                   bool publishing = false) {
    const auto request = store.claim(scope, now).value();
    const std::optional<encoding::Uuid> published =
        publishing ? std::optional(request.pending.at(0).id()) : std::nullopt;
    return store.apply(response, request, published, now);
  }

  testing::LiveClipboardGroup peer = group.peer();
};

TEST_F(ClipboardLiveApplyTest, TheFirstPollOnlyRemembersWhatItWasServedAndStartsAtTheHead) {
  const auto event = store.enqueue("mine", scope, 1, liveNow);
  std::vector<ClipboardLiveResponse::Item> items;
  for (unsigned n = 1; n <= 5; ++n) items.push_back(liveItem(fromPeer(n)));
  EXPECT_EQ(poll(answer(0, items, event, 20), liveNow, true).items, 5);
  const auto state = stored();
  EXPECT_TRUE(state.received.empty());
  EXPECT_EQ(state.seen.size(), 5u);
  EXPECT_EQ(state.seen.at(keyOf(3)), liveNow + 600);
  EXPECT_EQ(state.receipts.size(), 5u);
  EXPECT_TRUE(state.receipts.contains("live/" + keyOf(1)));
  EXPECT_EQ(state.cursor, 25u);
  EXPECT_TRUE(state.pending.empty());
  EXPECT_FALSE(state.lease);
  EXPECT_EQ(state.revision, 2u);
}

TEST_F(ClipboardLiveApplyTest, LaterPollsDeliverEachClipOnce) {
  pollOnce();
  const auto first = fromPeer(1, "一");
  const auto resealed = fromPeer(1, "一");  // another nonce: other bytes for one clip
  const auto own = group.seal("mine", liveNow, std::nullopt, uuidOf(7));
  struct Case {
    std::string name;
    std::vector<ClipboardLiveResponse::Item> items;
    std::vector<std::string> delivered;  // texts, in order
    std::optional<ClipboardLiveError> refusal;
  };
  const std::vector<Case> cases{
      {"two clips", {liveItem(first), liveItem(fromPeer(2, "二"))}, {"一", "二"}, std::nullopt},
      {"one item twice with the same bytes", {liveItem(first), liveItem(first)}, {"一"}, std::nullopt},
      {"one item twice with other bytes", {liveItem(first), liveItem(resealed)}, {}, ClipboardLiveError::invalid},
      {"this device's own clip", {liveItem(own)}, {}, std::nullopt},
  };
  const auto before = stored();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placeState(before);
    const auto request = store.claim(scope, liveNow).value();
    const auto response = answer(10, c.items);
    if (c.refusal) {
      const auto claimed = testing::storedFile(stateFile());
      ClipboardLiveError refusal = *c.refusal;
      EXPECT_FAILURE(store.apply(response, request, std::nullopt, liveNow), refusal);
      EXPECT_EQ(testing::storedFile(stateFile()), claimed);
      continue;
    }
    EXPECT_EQ(store.apply(response, request, std::nullopt, liveNow).items,
              static_cast<std::int64_t>(c.items.size()));
    const auto state = stored();
    std::vector<std::string> texts;
    for (const auto& clip : state.received) texts.push_back(clip.text);
    EXPECT_EQ(texts, c.delivered);
    EXPECT_EQ(state.cursor, 10 + c.items.size());
    EXPECT_EQ(state.seen.size(), c.delivered.size());
    EXPECT_EQ(state.receipts.size(), c.delivered.size());
  }
}

TEST_F(ClipboardLiveApplyTest, ASeenClipIsNotDeliveredAgainWhileTheCursorMoves) {
  pollOnce();
  const auto clip = fromPeer(1);
  poll(answer(10, {liveItem(clip)}));
  // Served again under a later cursor.
  poll(answer(11, {liveItem(clip)}, std::nullopt, 4));
  const auto state = stored();
  EXPECT_EQ(state.received.size(), 1u);
  EXPECT_EQ(state.cursor, 12u);

  // The same key with other bytes is refused against the stored receipt.
  const auto request = store.claim(scope, liveNow).value();
  const auto claimed = testing::storedFile(stateFile());
  EXPECT_FAILURE(store.apply(answer(12, {liveItem(fromPeer(1))}), request, std::nullopt, liveNow),
                 ClipboardLiveError::invalid);
  EXPECT_EQ(testing::storedFile(stateFile()), claimed);
}

TEST_F(ClipboardLiveApplyTest, TheAnswerMustAgreeOnWhatWasPublished) {
  pollOnce();
  const auto event = store.enqueue("mine", scope, 1, liveNow);
  struct Case {
    std::string name;
    std::optional<encoding::Uuid> published;
    std::optional<encoding::Uuid> accepted;
    bool agrees;
  };
  const std::vector<Case> cases{
      {"published and accepted", event, event, true},
      {"published, none accepted", event, std::nullopt, false},
      {"published, another accepted", event, uuidOf(9), false},
      {"none published, one accepted", std::nullopt, event, false},
  };
  const auto before = stored();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placeState(before);
    const auto request = store.claim(scope, liveNow).value();
    if (!c.agrees) {
      EXPECT_FAILURE(store.apply(answer(10, {}, c.accepted), request, c.published, liveNow),
                     ClipboardLiveError::invalid);
      continue;
    }
    store.apply(answer(10, {}, c.accepted), request, c.published, liveNow);
    EXPECT_TRUE(stored().pending.empty());
    EXPECT_EQ(stored().compat.size(), 1u);
  }
}

TEST_F(ClipboardLiveApplyTest, ReceivedClipsKeepTheNewest32WithinTheirByteBound) {
  pollOnce();
  std::vector<ClipboardLiveResponse::Item> items;
  for (unsigned n = 1; n <= 32; ++n) items.push_back(liveItem(fromPeer(n)));
  poll(answer(10, items));
  poll(answer(42, {liveItem(fromPeer(33))}));
  auto received = stored().received;
  ASSERT_EQ(received.size(), 32u);
  EXPECT_EQ(received.front().id, uuidOf(2));
  EXPECT_EQ(received.back().id, uuidOf(33));

  items.clear();
  for (unsigned n = 101; n <= 109; ++n) items.push_back(liveItem(fromPeer(n, std::string(60'000, 'x'))));
  poll(answer(43, items));
  received = stored().received;
  ASSERT_EQ(received.size(), 8u);
  EXPECT_EQ(received.front().id, uuidOf(102));
}

TEST_F(ClipboardLiveApplyTest, TheLatestSeenEntriesStayWithTheirReceipts) {
  pollOnce();
  ClipboardLiveSnapshot state = stored();
  for (unsigned n = 0; n < 600; ++n) {
    const std::string key = "SENDER/" + uuidOf(1000 + n).text();
    state.seen[key] = liveNow + 1000 + n;
    state.receipts["live/" + key] = Bytes(32, 1);
  }
  placeState(state);
  poll(answer(10, {}));
  const auto after = stored();
  ASSERT_EQ(after.seen.size(), 512u);
  EXPECT_FALSE(after.seen.contains("SENDER/" + uuidOf(1000 + 87).text()));
  EXPECT_TRUE(after.seen.contains("SENDER/" + uuidOf(1000 + 88).text()));
  EXPECT_EQ(after.receipts.size(), 512u);
  EXPECT_FALSE(after.receipts.contains("live/SENDER/" + uuidOf(1000 + 87).text()));
}

TEST_F(ClipboardLiveApplyTest, ExpiredEntriesGoAtEveryApply) {
  pollOnce();
  ClipboardLiveSnapshot state = stored();
  state.received.push_back({uuidOf(1), peer.sender.device(), "old", liveNow + 50, std::nullopt});
  state.received.push_back({uuidOf(2), peer.sender.device(), "new", liveNow + 51, std::nullopt});
  state.seen = {{"A/1", liveNow + 50}, {"A/2", liveNow + 51}};
  state.receipts = {{"live/A/1", Bytes(32, 1)}, {"live/A/2", Bytes(32, 2)}, {"broken", Bytes(32, 3)}};
  placeState(state);
  poll(answer(10, {}), liveNow + 50);
  const auto after = stored();
  ASSERT_EQ(after.received.size(), 1u);
  EXPECT_EQ(after.received[0].text, "new");
  EXPECT_EQ(after.seen, (std::map<std::string, std::uint64_t>{{"A/2", liveNow + 51}}));
  EXPECT_EQ(after.receipts, (std::map<std::string, Bytes>{{"live/A/2", Bytes(32, 2)}}));
}

TEST_F(ClipboardLiveApplyTest, AnAnswerIsStaleOnceTheClaimNoLongerHolds) {
  pollOnce();
  const auto response = answer(10, {liveItem(fromPeer(1))});
  struct Case {
    std::string name;
    std::function<void(const ClipboardLiveSnapshot& request)> meanwhile;
    std::uint64_t now;
    bool stale;
  };
  const std::vector<Case> cases{
      {"nothing happened", [](const auto&) {}, liveNow + 29, false},
      {"a clip was queued", [&](const auto&) { store.enqueue("queued meanwhile", scope, 1, liveNow); },
       liveNow + 1, false},
      {"the lease ran out", [](const auto&) {}, liveNow + 30, true},
      {"the lease was released", [&](const auto& r) { store.release(*r.lease, scope); }, liveNow + 1, true},
      {"another poller took over",
       [&](const auto& r) {
         store.release(*r.lease, scope);
         store.claim(scope, liveNow);
       },
       liveNow + 1, true},
      {"the state was cleared", [&](const auto&) { store.clear(); }, liveNow + 1, true},
      {"another grant was installed",
       [&](const auto&) {
         store.install(group.configuration(std::string(scope),
                                           group.certificate(liveNow, 1000, uuidOf(0xD))),
                       liveNow);
       },
       liveNow + 1, true},
  };
  const auto before = stored();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placeState(before);
    const auto request = store.claim(scope, liveNow).value();
    c.meanwhile(request);
    if (c.stale) {
      EXPECT_FAILURE(store.apply(response, request, std::nullopt, c.now), ClipboardLiveError::stale);
      continue;
    }
    store.apply(response, request, std::nullopt, c.now);
    EXPECT_EQ(stored().received.size(), 1u);
    EXPECT_FALSE(stored().lease);
  }
}

TEST_F(ClipboardLiveApplyTest, ItemsThatCanNeverBeOpenedAreSkippedAndPassed) {
  pollOnce();
  const testing::LiveClipboardGroup stranger = [&] {
    testing::LiveClipboardGroup g = group;
    g.sender = testing::fixedIdentity(9);
    return g;
  }();
  testing::LiveClipboardGroup nextEpoch = peer;
  nextEpoch.epoch = 8;
  auto flipped = liveItem(fromPeer(4));
  {
    auto envelope = fromPeer(4);
    envelope.ciphertext[0] ^= 1;
    flipped = liveItem(envelope);
  }
  const Bytes archive = LearningArchive({}, std::nullopt, LearningCapacityProfiles::expanded10000()).encoded();
  const std::vector<ClipboardLiveResponse::Item> items{
      liveItem(fromPeer(1, "good one")),
      liveItem(fromPeer(2, "expired", liveNow - 600)),
      liveItem(stranger.seal("from a stranger", liveNow, std::nullopt, uuidOf(3))),
      liveItem(nextEpoch.seal("another epoch", liveNow, std::nullopt, uuidOf(5))),
      flipped,
      legacyItem(peer.groupEvent(archive, SyncDomain::learning, liveNow, uuidOf(6))),
      {0, "live", bytesOf("not an envelope")},
      {0, "legacy", bytesOf("{}")},
      legacyItem(peer.groupEvent(bytesOf("good legacy"), SyncDomain::clipboard, liveNow, uuidOf(8))),
  };
  const ClipboardLiveStore::Applied applied = poll(answer(10, items, std::nullopt, 3));
  EXPECT_EQ(applied.items, static_cast<std::int64_t>(items.size()));
  EXPECT_EQ(applied.unopened, (std::vector<std::uint64_t>{12, 13, 14, 15, 16, 17, 18}));
  const auto state = stored();
  std::vector<std::string> texts;
  for (const auto& clip : state.received) texts.push_back(clip.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"good one", "good legacy"}));
  EXPECT_EQ(state.seen.size(), 2u);
  EXPECT_EQ(state.receipts.size(), 2u);
  EXPECT_TRUE(state.receipts.contains("legacy/" + keyOf(8)));
  EXPECT_EQ(state.cursor, 10 + items.size());

  // The answer's own checks still refuse it whole.
  auto disordered = answer(state.cursor.value(), {liveItem(fromPeer(11)), liveItem(fromPeer(12))});
  std::swap(disordered.items[0].cursor, disordered.items[1].cursor);
  const auto request = store.claim(scope, liveNow).value();
  EXPECT_FAILURE(store.apply(disordered, request, std::nullopt, liveNow), ClipboardLiveError::invalid);
}

// A sender whose clock runs ahead: its clip opens once this device's clock
// reaches it. The clips behind it are delivered at once; it is served again
// until then, and delivered once.
TEST_F(ClipboardLiveApplyTest, AClipIssuedAheadOfThisClockIsDeliveredOnceItsTimeComes) {
  pollOnce();
  const auto ahead = fromPeer(1, "ahead", liveNow + 400);
  const auto behind = fromPeer(2, "behind");
  const auto farAhead = fromPeer(3, "far ahead", liveNow + 2000);
  ClipboardLiveStore::Applied applied = poll(answer(10, {liveItem(ahead), liveItem(behind), liveItem(farAhead)}));
  auto state = stored();
  ASSERT_EQ(state.received.size(), 1u);
  EXPECT_EQ(state.received[0].text, "behind");
  EXPECT_EQ(state.cursor, 10u) << "the clip ahead is fetched again";
  EXPECT_EQ(applied.unopened, (std::vector<std::uint64_t>{13})) << "beyond one clip's lifetime it never opens";

  // Served again before its time: nothing new, nothing twice.
  poll(answer(10, {liveItem(ahead), liveItem(behind), liveItem(farAhead)}), liveNow + 99);
  EXPECT_EQ(stored().received.size(), 1u);
  EXPECT_EQ(stored().cursor, 10u);

  applied = poll(answer(10, {liveItem(ahead), liveItem(behind), liveItem(farAhead)}), liveNow + 100);
  state = stored();
  std::vector<std::string> texts;
  for (const auto& clip : state.received) texts.push_back(clip.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"behind", "ahead"}));
  EXPECT_EQ(state.cursor, 13u);
  EXPECT_EQ(applied.unopened, (std::vector<std::uint64_t>{13}));
}

// While a clip ahead holds the cursor, an answer that did not reach the
// head names where to read on; what is read there is delivered and the
// cursor keeps waiting before the clip ahead.
TEST_F(ClipboardLiveApplyTest, ReadingOnPastAWaitingClipDeliversAndLeavesTheCursorWaiting) {
  pollOnce();
  const auto ahead = liveItem(fromPeer(1, "ahead", liveNow + 400));
  const auto behind = liveItem(fromPeer(2, "behind"));
  EXPECT_EQ(poll(answer(10, {ahead, behind}, std::nullopt, 2)).readOnAfter, 12u);
  EXPECT_EQ(poll(answer(10, {ahead, behind})).readOnAfter, std::nullopt) << "the answer reached the head";

  auto request = store.claim(scope, liveNow).value();
  ClipboardLiveStore::Applied applied = store.applyReadOn(
      answer(12, {liveItem(fromPeer(3, "past")), liveItem(fromPeer(4, "further"))}, std::nullopt, 5), request, 12,
      liveNow);
  EXPECT_EQ(applied.items, 2);
  EXPECT_EQ(applied.readOnAfter, 14u);
  request = store.claim(scope, liveNow).value();
  applied = store.applyReadOn(answer(14, {liveItem(fromPeer(5, "last")), behind}), request, 14, liveNow);
  EXPECT_EQ(applied.readOnAfter, std::nullopt);
  const auto state = stored();
  std::vector<std::string> texts;
  for (const auto& clip : state.received) texts.push_back(clip.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"behind", "past", "further", "last"})) << "each once";
  EXPECT_EQ(state.cursor, 10u);
  EXPECT_FALSE(state.lease);
  EXPECT_EQ(poll(answer(10, {behind}, std::nullopt, 2)).readOnAfter, std::nullopt) << "nothing waits";

  // Only a state already polled, and only from its cursor on.
  request = store.claim(scope, liveNow).value();
  EXPECT_FAILURE(store.applyReadOn(answer(9, {}), request, 9, liveNow), ClipboardLiveError::invalid);
  store.clear();
  store.install(group.configuration(), liveNow);
  request = store.claim(scope, liveNow).value();
  EXPECT_FAILURE(store.applyReadOn(answer(0, {}), request, 0, liveNow), ClipboardLiveError::invalid);
}

// Ahead of the clock but forged or of no member: it never opens, so it
// holds nothing.
TEST_F(ClipboardLiveApplyTest, AClipAheadThatWouldNeverOpenHoldsNothing) {
  pollOnce();
  auto forged = fromPeer(1, "forged", liveNow + 400);
  forged.ciphertext[0] ^= 1;
  const testing::LiveClipboardGroup stranger = [&] {
    testing::LiveClipboardGroup g = group;
    g.sender = testing::fixedIdentity(9);
    return g;
  }();
  const auto applied =
      poll(answer(10, {liveItem(forged), liveItem(stranger.seal("stranger", liveNow + 400, std::nullopt, uuidOf(2)))}));
  EXPECT_EQ(stored().cursor, 12u);
  EXPECT_EQ(applied.unopened, (std::vector<std::uint64_t>{11, 12}));
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "platform/crypto/sha256.h"
#include "testing/clipboard_live_store_fixture.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

constexpr std::string_view scope = "clipboard-scope";

class ClipboardLiveQueueTest : public ::testing::Test, protected testing::LiveStoreFixture {
 protected:
  void SetUp() override { store.install(group.configuration(), liveNow); }

  ClipboardLiveSnapshot stored() const { return store.managementSnapshot().value(); }

  // A clip of this device with event uuidOf(n), queued at `at`.
  ClipboardLivePending queued(unsigned n, std::uint64_t at = liveNow) const {
    return ClipboardLivePending(ClipboardLiveEnvelope::seal("clip " + std::to_string(n), group.senderKeys(),
                                                            group.certificate(), group.delegate, uuidOf(n), at));
  }

  std::size_t encodedLength(const std::vector<ReceivedClipboard>& clips) const {
    json::Value array = json::Value::array();
    for (const auto& clip : clips) array.push_back(clip.toJson());
    return json::write(array).size();
  }
};

TEST_F(ClipboardLiveQueueTest, EnqueueSealsTheTextAndKeepsACopyForTheRelayPath) {
  const auto event = store.enqueue("复制的文字", scope, 5, liveNow);
  const auto state = stored();
  ASSERT_EQ(state.pending.size(), 1u);
  const ClipboardLiveEnvelope& envelope = state.pending[0].envelope();
  EXPECT_EQ(envelope.event, event);
  EXPECT_EQ(envelope.expiresAt, liveNow + 600);
  EXPECT_EQ(envelope.certificate, group.certificate());
  EXPECT_EQ(group.open(envelope).text, "复制的文字");
  EXPECT_EQ(state.compat, (std::vector<ReceivedClipboard>{
                              {event, group.sender.device(), "复制的文字", liveNow + 600, std::nullopt}}));
  EXPECT_EQ(state.lastLocalVersion, 5);
  EXPECT_EQ(state.lastLocalDigest, crypto::sha256(viewOf("复制的文字")));
  EXPECT_EQ(state.lastLocalEvent, event);
  EXPECT_EQ(state.revision, 1u);
}

TEST_F(ClipboardLiveQueueTest, TheSameTextAtTheSameVersionIsQueuedOnce) {
  const auto first = store.enqueue("text", scope, 1, liveNow);
  const auto before = testing::storedFile(stateFile());
  EXPECT_EQ(store.enqueue("text", scope, 1, liveNow + 5), first);
  EXPECT_EQ(testing::storedFile(stateFile()), before);

  const auto second = store.enqueue("text", scope, 2, liveNow + 5);
  EXPECT_NE(second, first);
  const auto third = store.enqueue("other text", scope, 2, liveNow + 5);
  EXPECT_NE(third, second);
  const auto state = stored();
  ASSERT_EQ(state.pending.size(), 3u);
  EXPECT_EQ(state.pending[1].id(), second);
  EXPECT_EQ(state.revision, 3u);
}

TEST_F(ClipboardLiveQueueTest, ARepeatAfterTheClipLeftTheQueueStillGivesItsEvent) {
  const auto event = store.enqueue("text", scope, 1, liveNow);
  // Published: the queue no longer holds it.
  ClipboardLiveSnapshot published = stored();
  published.pending.clear();
  placeState(published);
  EXPECT_EQ(store.enqueue("text", scope, 1, liveNow + 10), event);
  EXPECT_EQ(stored(), published);

  // Expired: the repeat neither queues nor drops anything.
  ClipboardLiveSnapshot expired = published;
  expired.pending.push_back(queued(1));
  placeState(expired);
  const auto before = testing::storedFile(stateFile());
  EXPECT_EQ(store.enqueue("text", scope, 1, liveNow + 700), event);
  EXPECT_EQ(testing::storedFile(stateFile()), before);
}

TEST_F(ClipboardLiveQueueTest, SixteenWaitingClipsFillTheQueueUntilSomeExpire) {
  ClipboardLiveSnapshot full = stored();
  for (unsigned n = 1; n <= 16; ++n) full.pending.push_back(queued(n, n <= 3 ? liveNow : liveNow + 300));
  placeState(full);
  const auto before = testing::storedFile(stateFile());
  EXPECT_FAILURE(store.enqueue("one more", scope, 1, liveNow + 599), ClipboardLiveError::quota);
  EXPECT_EQ(testing::storedFile(stateFile()), before);

  // At liveNow + 600 the first three have expired and make room.
  const auto event = store.enqueue("one more", scope, 1, liveNow + 600);
  const auto state = stored();
  ASSERT_EQ(state.pending.size(), 14u);
  EXPECT_EQ(state.pending.front().id(), uuidOf(4));
  EXPECT_EQ(state.pending.back().id(), event);
}

TEST_F(ClipboardLiveQueueTest, TheRelayCopiesKeepTheNewest64WithinTheirByteBound) {
  ClipboardLiveSnapshot many = stored();
  for (unsigned n = 1; n <= 64; ++n) {
    many.compat.push_back({uuidOf(n), group.sender.device(), "copy", liveNow + 600, std::nullopt});
  }
  placeState(many);
  const auto event = store.enqueue("the 65th", scope, 1, liveNow);
  auto compat = stored().compat;
  ASSERT_EQ(compat.size(), 64u);
  EXPECT_EQ(compat.front().id, uuidOf(2));
  EXPECT_EQ(compat.back().id, event);

  // Texts of 60,000 bytes: the ninth pushes out the first.
  store.clear();
  store.install(group.configuration(), liveNow);
  std::vector<encoding::Uuid> events;
  for (std::int64_t version = 1; version <= 9; ++version) {
    events.push_back(store.enqueue(std::string(60'000, static_cast<char>('a' + version)), scope, version, liveNow));
    EXPECT_LE(encodedLength(stored().compat), ClipboardLiveStore::largestCompat);
  }
  compat = stored().compat;
  ASSERT_EQ(compat.size(), 8u);
  EXPECT_EQ(compat.front().id, events[1]);
  EXPECT_EQ(stored().pending.size(), 9u);
}

TEST_F(ClipboardLiveQueueTest, ExpiredRelayCopiesAreDroppedWhenAClipIsQueued) {
  ClipboardLiveSnapshot state = stored();
  state.compat.push_back({uuidOf(1), group.sender.device(), "old", liveNow + 100, std::nullopt});
  state.compat.push_back({uuidOf(2), group.sender.device(), "newer", liveNow + 101, std::nullopt});
  placeState(state);
  store.enqueue("now", scope, 1, liveNow + 100);
  const auto compat = stored().compat;
  ASSERT_EQ(compat.size(), 2u);
  EXPECT_EQ(compat.front().id, uuidOf(2));
}

TEST_F(ClipboardLiveQueueTest, AClipNeverOutlivesItsGrant) {
  const std::uint64_t grantEnd = group.certificate().expiresAt;
  store.enqueue("late", scope, 1, grantEnd - 599);
  EXPECT_EQ(stored().pending.back().envelope().expiresAt, grantEnd);
  EXPECT_EQ(stored().compat.back().expiresAt, grantEnd);
  store.enqueue("earlier", scope, 2, grantEnd - 600);
  EXPECT_EQ(stored().pending.back().envelope().expiresAt, grantEnd);
  store.enqueue("earliest", scope, 3, grantEnd - 601);
  EXPECT_EQ(stored().pending.back().envelope().expiresAt, grantEnd - 1);
}

TEST_F(ClipboardLiveQueueTest, EnqueueRefusalsWriteNothing) {
  const auto before = testing::storedFile(stateFile());
  EXPECT_FAILURE(store.enqueue("text", "another scope", 1, liveNow), ClipboardLiveError::stale);
  EXPECT_FAILURE(store.enqueue("text", scope, 1, group.certificate().expiresAt), ClipboardLiveError::invalid);
  struct Case {
    std::string name;
    std::string text;
  };
  const std::vector<Case> payloads{
      {"empty", ""},
      {"holding U+0000", std::string("a\0b", 3)},
      {"65,537 bytes", std::string(65'537, 'x')},
  };
  for (const auto& c : payloads) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(store.enqueue(c.text, scope, 1, liveNow), SyncSecurityError::invalidPayload);
  }
  EXPECT_EQ(testing::storedFile(stateFile()), before);
  store.enqueue(std::string(65'536, 'x'), scope, 1, liveNow);
  EXPECT_EQ(stored().pending.size(), 1u);
}

TEST_F(ClipboardLiveQueueTest, TheRevisionWrapsAround) {
  ClipboardLiveSnapshot last = stored();
  last.revision = std::numeric_limits<std::uint64_t>::max();
  placeState(last);
  store.enqueue("text", scope, 1, liveNow);
  EXPECT_EQ(stored().revision, 0u);
}

TEST_F(ClipboardLiveQueueTest, AClaimHoldsTheLeaseForThirtySeconds) {
  const std::uint64_t claimedAt = liveNow + 172'800;  // clear of the grant's issue time
  const auto first = store.claim(scope, claimedAt);
  ASSERT_TRUE(first && first->lease);
  EXPECT_EQ(first->leaseUntil, claimedAt + 30);
  EXPECT_EQ(stored(), *first);

  struct Case {
    std::string name;
    std::uint64_t now;
    bool taken;
  };
  const std::vector<Case> cases{
      {"at the claim", claimedAt, false},
      {"a second before its end", claimedAt + 29, false},
      {"at its end", claimedAt + 30, true},
      {"a second after the clock was set back a second", claimedAt - 1, true},
      {"after the clock was set back a day", claimedAt - 86'400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placeState(*first);
    const auto before = testing::storedFile(stateFile());
    const auto claimed = store.claim(scope, c.now);
    if (!c.taken) {
      EXPECT_FALSE(claimed);
      EXPECT_EQ(testing::storedFile(stateFile()), before);
      continue;
    }
    ASSERT_TRUE(claimed && claimed->lease);
    EXPECT_NE(claimed->lease, first->lease);
    EXPECT_EQ(claimed->leaseUntil, c.now + 30);
    EXPECT_EQ(claimed->revision, first->revision);
  }
}

TEST_F(ClipboardLiveQueueTest, AClaimDropsExpiredClipsAndLeavesRelayCopies) {
  ClipboardLiveSnapshot state = stored();
  state.pending = {queued(1, liveNow), queued(2, liveNow + 100)};
  state.compat.push_back({uuidOf(1), group.sender.device(), "clip 1", liveNow + 600, std::nullopt});
  state.lease = uuidOf(9);  // a lease without an end counts as lapsed
  placeState(state);
  const auto claimed = store.claim(scope, liveNow + 600);
  ASSERT_TRUE(claimed);
  ASSERT_EQ(claimed->pending.size(), 1u);
  EXPECT_EQ(claimed->pending[0].id(), uuidOf(2));
  EXPECT_EQ(claimed->compat, state.compat);
  EXPECT_NE(claimed->lease, uuidOf(9));
  EXPECT_EQ(stored(), *claimed);

  EXPECT_FAILURE(store.claim("another scope", liveNow), ClipboardLiveError::stale);
  EXPECT_FAILURE(store.claim(scope, group.certificate().expiresAt), ClipboardLiveError::invalid);
}

TEST_F(ClipboardLiveQueueTest, ReleaseEndsOnlyItsOwnLease) {
  const auto old = store.claim(scope, liveNow)->lease.value();
  const auto current = store.claim(scope, liveNow + 30)->lease.value();
  const auto before = testing::storedFile(stateFile());
  store.release(old, scope);
  store.release(current, "another scope");
  EXPECT_EQ(testing::storedFile(stateFile()), before);
  EXPECT_EQ(stored().lease, current);

  // An enqueue while the lease runs leaves it alone.
  store.enqueue("text", scope, 1, liveNow + 31);
  EXPECT_EQ(stored().lease, current);
  store.release(current, scope);
  EXPECT_FALSE(stored().lease);
  EXPECT_FALSE(stored().leaseUntil);
  EXPECT_TRUE(store.claim(scope, liveNow + 32));
}

TEST_F(ClipboardLiveQueueTest, AcknowledgingARelayCopyRemovesIt) {
  const auto first = store.enqueue("first", scope, 1, liveNow);
  const auto second = store.enqueue("second", scope, 2, liveNow);
  const auto before = testing::storedFile(stateFile());
  store.acknowledgeCompatibility(uuidOf(77), scope);
  EXPECT_EQ(testing::storedFile(stateFile()), before);
  EXPECT_FAILURE(store.acknowledgeCompatibility(first, "another scope"), ClipboardLiveError::stale);

  store.acknowledgeCompatibility(first, scope);
  const auto state = stored();
  ASSERT_EQ(state.compat.size(), 1u);
  EXPECT_EQ(state.compat[0].id, second);
  EXPECT_EQ(state.pending.size(), 2u);
  EXPECT_EQ(state.revision, 2u);
}

TEST_F(ClipboardLiveQueueTest, QuarantineSetsTheQueueAsideAndKeepsTheNewestSixteen) {
  ClipboardLiveSnapshot state = stored();
  for (unsigned n = 1; n <= 10; ++n) state.failed.push_back(queued(n));
  for (unsigned n = 11; n <= 20; ++n) state.pending.push_back(queued(n));
  state.lease = uuidOf(99);
  state.leaseUntil = liveNow + 30;
  placeState(state);
  const auto before = testing::storedFile(stateFile());
  EXPECT_FAILURE(store.quarantineRejectedPending(scope, uuidOf(0xD)), ClipboardLiveError::stale);
  EXPECT_FAILURE(store.quarantineRejectedPending("another scope", uuidOf(0xC)), ClipboardLiveError::stale);
  EXPECT_EQ(testing::storedFile(stateFile()), before);

  store.quarantineRejectedPending(scope, uuidOf(0xC));
  const auto after = stored();
  ASSERT_EQ(after.failed.size(), 16u);
  EXPECT_EQ(after.failed.front().id(), uuidOf(5));
  EXPECT_EQ(after.failed.back().id(), uuidOf(20));
  EXPECT_TRUE(after.pending.empty());
  EXPECT_FALSE(after.lease);
  EXPECT_FALSE(after.leaseUntil);
  EXPECT_EQ(after.revision, state.revision + 1);
}

TEST_F(ClipboardLiveQueueTest, ClearRemovesTheStateAndItsLease) {
  store.enqueue("text", scope, 1, liveNow);
  store.claim(scope, liveNow);
  store.clear();
  EXPECT_FALSE(testing::present(stateFile()));
  EXPECT_TRUE(testing::present(lockFile()));
  EXPECT_FALSE(store.managementSnapshot());
  store.clear();
  store.install(group.configuration(), liveNow);
  EXPECT_EQ(stored(), ClipboardLiveSnapshot(group.configuration()));
}

}  // namespace
}  // namespace quillix

// Live clipboard between two devices of one group, over HTTPS on loopback
// against the fake clipboard service: every clip reaches the other board
// once at most, and none is held back by one that can never be opened.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_projection.h"
#include "kit/clipboard/live/clipboard_live_revocation.h"
#include "kit/clipboard/local/clipboard_once_receipts.h"
#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/clipboard/service/clipboard_live_http_error.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "platform/pasteboard/in_memory_pasteboard.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/fake_clipboard_service.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::liveNow;

constexpr std::string_view scope = "clipboard-scope";

// Where a poll stops, as if the process ended there: everything before it
// has happened, nothing after it.
enum class Step { enqueued, batched, applied, onceClaimed, done };

// One device: its grant, its own files and its board.
struct Device {
  Device(const std::filesystem::path& root, testing::LiveClipboardGroup identity)
      : identity(std::move(identity)), store(root / "shared", crypto::SymmetricKey::random()), receipts(root / "base") {
    store.install(this->identity.configuration(), liveNow);
  }

  testing::LiveClipboardGroup identity;
  ClipboardLiveStore store;
  ClipboardOnceReceipts receipts;
  pasteboard::InMemoryPasteboard board;
  std::optional<std::int64_t> enqueuedCount;  // the board's change count last queued
  std::optional<std::int64_t> ownWriteCount;  // the count the poll's own write left
};

class ClipboardLiveEndToEnd : public ::testing::Test {
 protected:
  ClipboardLiveEndToEnd() {
    for (const auto* device : {&a, &b}) {
      service.registerMember(device->identity.group, device->identity.epoch, device->identity.sender.device(),
                             device->identity.sender.signingKey().publicKey().raw());
    }
  }

  // The order of one poll of the desktop clipboard, stopping after `stop`.
  void poll(Device& device, std::uint64_t now, Step stop = Step::done) {
    service.setClock(now);
    const std::int64_t count = device.board.changeCount();
    const auto text = device.board.plainText();
    // A text this poll wrote itself is never sent back.
    if (text && count != device.enqueuedCount && count != device.ownWriteCount) {
      device.store.enqueue(*text, scope, count, now);
      device.enqueuedCount = count;
    }
    if (stop == Step::enqueued) return;
    const auto request = device.store.claim(scope, now);
    if (!request) return;
    const auto response = client.batch(*request, now);
    if (stop == Step::batched) return;
    const std::optional<encoding::Uuid> published =
        request->pending.empty() ? std::nullopt : std::optional(request->pending.front().id());
    device.store.apply(response, *request, published, now);
    if (stop == Step::applied) return;
    device.store.release(*request->lease, scope);
    const auto state = device.store.snapshot(scope, now).value();
    const auto& certificate = state.configuration.certificate();
    const auto shown =
        ClipboardLiveProjection::merge(state.received, {}, certificate.group, certificate.epoch, now);
    if (shown.empty()) return;
    const std::string& newest = shown.back().text;
    const bool first = device.receipts.claim(ClipboardOnceReceipts::Kind::delivery, {newest}, [] { return true; })
                           .at(0);
    if (stop == Step::onceClaimed || !first) return;
    device.board.clearAndSet(newest);
    device.ownWriteCount = device.board.changeCount();
  }

  // Every text the board was given, by counting its changes.
  static std::int64_t writes(const Device& device) { return device.board.changeCount(); }

  testing::TemporaryHome home;
  testing::TestCertificateAuthority authority{home.root()};
  testing::LoopbackHttpsServer server{authority, authority.loopbackServer()};
  testing::FakeClipboardService service{server};
  ClipboardLiveClient client{Url::parse(server.baseUrl()), false};
  testing::LiveClipboardGroup group;
  Device a{home.root() / "a", group};
  Device b{home.root() / "b", group.peer()};
};

TEST_F(ClipboardLiveEndToEnd, AClipCopiedOnOneDeviceReachesTheOtherBoardOnce) {
  a.board.copyText("你好");
  poll(a, liveNow);
  poll(b, liveNow + 1);
  EXPECT_EQ(b.store.managementSnapshot()->cursor, 1u);
  EXPECT_FALSE(b.board.plainText());

  a.board.copyText("再见");
  poll(a, liveNow + 2);
  poll(b, liveNow + 3);
  EXPECT_EQ(b.board.plainText(), "再见");
  EXPECT_EQ(writes(b), 1);

  // Served again under a new cursor, and polled past: nothing is written again.
  const auto served = service.stream(group.group).back();
  service.inject(group.group, served.kind, served.wire, liveNow + 600);
  poll(b, liveNow + 4);
  poll(b, liveNow + 5);
  EXPECT_EQ(writes(b), 1);
  // B's own write never travels back to A.
  poll(a, liveNow + 6);
  EXPECT_EQ(service.stream(group.group).size(), 3u);
  EXPECT_EQ(writes(a), 2);
}

TEST_F(ClipboardLiveEndToEnd, ARepublishedClipIsWrittenOnce) {
  poll(b, liveNow);  // B starts at the head
  service.setStoreAgain(true);
  a.board.copyText("再见");
  poll(a, liveNow + 1, Step::batched);  // accepted, then A stopped before applying
  poll(a, liveNow + 32);                // its lease lapsed: the same event goes out again
  const auto stream = service.stream(group.group);
  ASSERT_EQ(stream.size(), 2u);
  EXPECT_EQ(stream[0].wire, stream[1].wire);
  EXPECT_TRUE(a.store.managementSnapshot()->pending.empty());
  poll(b, liveNow + 33);
  poll(b, liveNow + 34);
  EXPECT_EQ(b.board.plainText(), "再见");
  EXPECT_EQ(writes(b), 1);
}

// Nothing is kept in memory between two calls, so a device stopped at a
// step and polling again later is what a crash there and a restart do.
TEST_F(ClipboardLiveEndToEnd, AStopInsideAPollWritesTheClipAtMostOnce) {
  struct Case {
    std::string name;
    Step stop;
    std::optional<std::string> board;  // after two more polls
  };
  const std::vector<Case> cases{
      {"after the batch, before apply", Step::batched, "再见"},
      {"after apply, before the once-claim", Step::applied, "再见"},
      {"after the once-claim, before the write", Step::onceClaimed, std::nullopt},
  };
  std::uint64_t now = liveNow;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Device fresh(home.root() / c.name, group.peer());
    poll(fresh, now);
    a.board.copyText("再见");
    poll(a, ++now);
    poll(fresh, ++now, c.stop);
    EXPECT_FALSE(fresh.board.plainText());
    now += 40;
    poll(fresh, now);
    poll(fresh, ++now);
    EXPECT_EQ(fresh.board.plainText(), c.board);
    EXPECT_EQ(writes(fresh), c.board ? 1 : 0);
  }
}

TEST_F(ClipboardLiveEndToEnd, AFirstPollOverExpiredClipsStartsAtTheHead) {
  service.setPruneExpired(false);
  for (unsigned n = 1; n <= 40; ++n) {
    const auto old = group.seal("old " + std::to_string(n), liveNow - 5'000, std::nullopt, testing::uuidOf(n));
    service.inject(group.group, "live", bytesOf(json::write(old.toJson())), old.expiresAt);
  }
  poll(b, liveNow);
  EXPECT_EQ(b.store.managementSnapshot()->cursor, 40u);
  a.board.copyText("新的");
  poll(a, liveNow + 1);
  poll(b, liveNow + 2);
  EXPECT_EQ(b.board.plainText(), "新的");
}

TEST_F(ClipboardLiveEndToEnd, ItemsThatCanNeverBeOpenedDoNotHoldTheNextClipBack) {
  poll(b, liveNow);
  service.setPruneExpired(false);
  const auto expired = group.seal("expired", liveNow - 700, std::nullopt, testing::uuidOf(1));
  auto flipped = group.seal("flipped", liveNow, std::nullopt, testing::uuidOf(2));
  flipped.ciphertext[3] ^= 1;
  testing::LiveClipboardGroup stranger = group;
  stranger.sender = testing::fixedIdentity(9);
  for (const auto& envelope : {expired, flipped, stranger.seal("stranger", liveNow, std::nullopt, testing::uuidOf(3))}) {
    service.inject(group.group, "live", bytesOf(json::write(envelope.toJson())), liveNow + 600);
  }
  service.inject(group.group, "legacy", bytesOf("not an event"), liveNow + 600);
  service.inject(group.group, "live", Bytes(131'072, '{'), liveNow + 600);
  a.board.copyText("after them");
  poll(a, liveNow + 1);
  poll(b, liveNow + 2);
  EXPECT_EQ(b.board.plainText(), "after them");
  const auto state = b.store.managementSnapshot().value();
  EXPECT_EQ(state.received.size(), 1u);
  EXPECT_EQ(state.seen.size(), 1u);
  EXPECT_EQ(state.cursor, service.stream(group.group).back().cursor);
}

TEST_F(ClipboardLiveEndToEnd, ARevokedGrantIsRefusedByTheService) {
  poll(a, liveNow);
  const auto certificate = a.store.managementSnapshot()->configuration.certificate();
  client.revoke(ClipboardLiveRevocation::sign(certificate, a.identity.sender.signingKey(), liveNow + 1));
  EXPECT_TRUE(service.revoked(certificate.generation));
  try {
    poll(a, liveNow + 40);
    ADD_FAILURE() << "the batch went through";
  } catch (const ClipboardLiveHTTPFailure& failure) {
    EXPECT_EQ(failure.status(), 403);
    EXPECT_EQ(failure.code(), "live_grant_revoked");
  }
  EXPECT_EQ(service.refusals(), std::vector<std::string>{"revoked"});
}

}  // namespace
}  // namespace quillix

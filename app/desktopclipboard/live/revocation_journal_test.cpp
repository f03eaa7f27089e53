// The revocation journal in a temporary home: its sealed file and lock,
// queuing, re-signing, listing, the keychain keys, and the sender against
// the clipboard service over HTTPS on loopback.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/identity/identity_store_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/encoding/hex.h"
#include "testing/child_process.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/clipboard_live_management_fixture.h"
#include "testing/expect_failure.h"
#include "testing/lock_holder.h"
#include "testing/manual_clock.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Journal tests need no service and run no thread, so they may fork.
template <typename World>
class JournalOf : public ::testing::Test, public World {
 protected:
  AppleClipboardLiveManagement journal = World::management(false);

  std::vector<encoding::Uuid> generationsWaiting(std::uint64_t now = liveNow) const {
    std::vector<encoding::Uuid> out;
    for (const auto& entry : journal.pendingRevocations(now)) out.push_back(entry.certificate.generation);
    return out;
  }
};
using Journal = JournalOf<testing::LiveManagementHome>;

TEST_F(Journal, AnUnchangedJournalIsNeverWrittenAndAWrittenOneIsPrivate) {
  journal.transaction([](RevocationJournal&) {});
  EXPECT_FALSE(std::filesystem::exists(journalFile())) << "not even the first time";
  EXPECT_TRUE(std::filesystem::exists(journalFolder() / "journal.lock"));
  EXPECT_TRUE(journal.pendingRevocations(liveNow).empty());
  EXPECT_FALSE(std::filesystem::exists(journalFile()));

  journal.queue(grant(liveNow - 10, uuidOf(1)), identity, liveNow);
  EXPECT_EQ(modeOf(journalFile()), 0600u);
  EXPECT_EQ(modeOf(journalFolder()), 0700u);
  const json::Value stored = storedJournal();
  ASSERT_EQ(stored.at("pending").size(), 1u);
  const json::Value& entry = stored.at("pending").at(0);
  EXPECT_EQ(entry.at("endpoint"), endpoint.text());
  EXPECT_EQ(entry.at("certificate").at("generation"), uuidOf(1).text());
  EXPECT_EQ(entry.at("request").at("issuedAt"), liveNow);
  const std::string issuer =
      setup.membership().statement().group.text() + ":" + identity.device().text();
  EXPECT_EQ(stored.at("lastIssued").at(issuer), liveNow - 10);

  const Bytes before = files::read(journalFile(), SIZE_MAX);
  journal.refreshPendingRevocations(identity, liveNow);  // nothing stale
  EXPECT_EQ(files::read(journalFile(), SIZE_MAX), before) << "an unchanged journal is not sealed again";
}

TEST_F(Journal, ALockHeldByAnotherProcessRefusesEveryOperationAtOnce) {
  journal.queue(grant(liveNow, uuidOf(1)), identity, liveNow);
  const Bytes before = files::read(journalFile(), SIZE_MAX);
  const auto entry = journal.pendingRevocations(liveNow).at(0);
  auto holder = testing::holdLockInAnotherProcess(journalFolder() / "journal.lock");

  bool ran = false;
  EXPECT_FAILURE(journal.transaction([&](RevocationJournal&) { ran = true; }), ClipboardLiveError::busy);
  EXPECT_FAILURE(journal.queue(grant(liveNow, uuidOf(2)), identity, liveNow), ClipboardLiveError::busy);
  EXPECT_FAILURE(journal.refreshPendingRevocations(identity, liveNow + 1000), ClipboardLiveError::busy);
  EXPECT_FAILURE(journal.pendingRevocations(liveNow), ClipboardLiveError::busy);
  EXPECT_FAILURE(journal.acknowledgeRevocation(entry), ClipboardLiveError::busy);
  EXPECT_FALSE(ran);
  EXPECT_EQ(files::read(journalFile(), SIZE_MAX), before);
  holder.reset();
  EXPECT_EQ(generationsWaiting(), std::vector{uuidOf(1)});
}

TEST_F(Journal, QueuingKeepsOneEntryPerGrantAndAtMost128) {
  journal.queue(grant(liveNow - 5, uuidOf(1)), identity, liveNow);
  journal.queue(grant(liveNow + 40, uuidOf(1)), identity, liveNow);
  EXPECT_EQ(generationsWaiting(), std::vector{uuidOf(1)}) << "the generation waits already";
  const std::string issuer = RevocationJournal::issuerKey(setup.membership().statement().group, identity.device());
  EXPECT_EQ(storedJournal().at("lastIssued").at(issuer), liveNow + 40) << "yet the issue time is raised";

  // Fill to 128; the first and ten more hold grants that expire before a later now.
  const std::uint64_t later = liveNow + ClipboardLiveCertificate::longestLease + 1;
  journal.transaction([&](RevocationJournal& stored) {
    const AppleClipboardLiveManagement::Pending model = stored.pending.front();
    for (unsigned n = 2; stored.pending.size() < RevocationJournal::mostPending; ++n) {
      AppleClipboardLiveManagement::Pending entry = model;
      entry.certificate.generation = uuidOf(n);
      entry.certificate.expiresAt = n <= 11 ? later : later + 1000;
      stored.pending.push_back(entry);
    }
  });
  const Bytes full = files::read(journalFile(), SIZE_MAX);
  EXPECT_FAILURE(journal.queue(grant(liveNow, uuidOf(500)), identity, liveNow), ClipboardLiveError::quota);
  EXPECT_EQ(files::read(journalFile(), SIZE_MAX), full) << "nothing of a refused queue is written";

  journal.queue(grant(later - 100, uuidOf(501)), identity, later);
  const auto waiting = generationsWaiting(later);
  EXPECT_EQ(waiting.size(), RevocationJournal::mostPending - 11 + 1) << "expired entries go first";
  EXPECT_EQ(waiting.back(), uuidOf(501));
}

TEST_F(Journal, QueuingRefusesGrantsThisIdentityDidNotSign) {
  EXPECT_FAILURE(journal.queue(grant(liveNow, uuidOf(1)), std::nullopt, liveNow), ClipboardLiveError::invalid);
  EXPECT_FAILURE(journal.queue(grant(liveNow, uuidOf(1), &peer), identity, liveNow), ClipboardLiveError::invalid);
  EXPECT_FALSE(std::filesystem::exists(journalFile()));
}

TEST_F(Journal, RefreshReSignsOnlyThisIdentitysStaleRevocations) {
  struct Case {
    const char* name;
    std::int64_t signedAgo;  // negative: in the future
    const DeviceIdentity* signer;
    bool reSigned;
  };
  const std::vector<Case> cases = {
      {"289 s ago", 289, nullptr, false},
      {"290 s ago", 290, nullptr, true},
      {"a day ago", 86'400, nullptr, true},
      {"in the future", -1, nullptr, true},
      {"another identity's, stale", 1000, &peer, false},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    const DeviceIdentity& signer = c.signer ? *c.signer : identity;
    journal.queue(grant(liveNow - 2000, uuidOf(n + 1), c.signer),
                                                signer, liveNow - c.signedAgo);
  }
  const auto before = journal.pendingRevocations(liveNow);
  journal.refreshPendingRevocations(identity, liveNow);
  const auto after = journal.pendingRevocations(liveNow);
  ASSERT_EQ(after.size(), cases.size());
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    EXPECT_EQ(after[n].certificate, before[n].certificate) << c.name;
    if (c.reSigned) {
      EXPECT_EQ(after[n].request.issuedAt, liveNow) << c.name;
      EXPECT_NE(after[n].request.nonce, before[n].request.nonce) << c.name;
      EXPECT_TRUE(after[n].fresh(liveNow)) << c.name;
    } else {
      EXPECT_EQ(after[n].request, before[n].request) << c.name;
    }
  }
}

TEST_F(Journal, ExpiredEntriesLeaveWhenListedOrRefreshed) {
  journal.queue(grant(liveNow - 100, uuidOf(1)), identity, liveNow);
  journal.queue(grant(liveNow, uuidOf(2)), identity, liveNow);
  const std::uint64_t firstExpiry = liveNow - 100 + ClipboardLiveCertificate::longestLease;
  EXPECT_EQ(generationsWaiting(firstExpiry - 1).size(), 2u);
  EXPECT_EQ(generationsWaiting(firstExpiry), std::vector{uuidOf(2)});
  journal.refreshPendingRevocations(identity, firstExpiry);
  EXPECT_EQ(storedJournal().at("pending").size(), 1u);
}

TEST_F(Journal, AcknowledgementMatchesTheGenerationAndTheNonce) {
  journal.queue(grant(liveNow, uuidOf(1)), identity, liveNow);
  const auto sent = journal.pendingRevocations(liveNow).at(0);
  journal.refreshPendingRevocations(identity, liveNow + 400);  // re-signed while in flight
  journal.acknowledgeRevocation(sent);
  EXPECT_EQ(generationsWaiting(), std::vector{uuidOf(1)}) << "the newer revocation still waits";
  journal.acknowledgeRevocation(journal.pendingRevocations(liveNow).at(0));
  EXPECT_TRUE(generationsWaiting().empty());
}

TEST_F(Journal, AnUnreadableJournalIsSetAsideAndTheBodyRunsOnAnEmptyOne) {
  const auto otherKey = crypto::SymmetricKey::random();
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes& sealed, const crypto::SymmetricKey& key)> spoil;
  };
  const std::vector<Case> cases = {
      {"a flipped byte",
       [](const Bytes& sealed, const auto&) {
         Bytes out = sealed;
         out[out.size() / 2] ^= 1;
         return out;
       }},
      {"another key",
       [&](const Bytes&, const auto&) {
         return crypto::chaChaPoly::seal(otherKey, viewOf(R"({"lastIssued":{},"pending":[]})"),
                                         viewOf(testing::journalAdditionalData));
       }},
      {"no additional zero byte",
       [](const Bytes&, const crypto::SymmetricKey& key) {
         return crypto::chaChaPoly::seal(key, viewOf(R"({"lastIssued":{},"pending":[]})"),
                                         viewOf("Quillix/clipboard-live-management/v1"));
       }},
      {"no lastIssued",
       [](const Bytes&, const crypto::SymmetricKey& key) {
         return crypto::chaChaPoly::seal(key, viewOf(R"({"pending":[]})"), viewOf(testing::journalAdditionalData));
       }},
      {"shorter than a sealed box", [](const Bytes&, const auto&) { return Bytes(20, 1); }},
      {"1,048,577 bytes", [](const Bytes&, const auto&) { return Bytes(1'048'577, 7); }},
  };
  journal.queue(grant(liveNow, uuidOf(1)), identity, liveNow);
  const Bytes sealed = files::read(journalFile(), SIZE_MAX);
  for (const Case& c : cases) {
    const Bytes spoiled = c.spoil(sealed, journal.journalKey);
    files::writeAtomically(journalFile(), spoiled);
    std::size_t seen = 99;
    journal.transaction([&](RevocationJournal& stored) { seen = stored.pending.size() + stored.lastIssued.size(); });
    EXPECT_EQ(seen, 0u) << c.name;
    EXPECT_FALSE(std::filesystem::exists(journalFile())) << c.name << ": nothing to write";
    EXPECT_EQ(files::read(journalFile().string() + ".damaged", SIZE_MAX), spoiled) << c.name;
    journal.queue(grant(liveNow, uuidOf(1)), identity, liveNow);
    EXPECT_EQ(generationsWaiting(), std::vector{uuidOf(1)}) << c.name << ": the journal works again";
  }
}

TEST_F(Journal, ALinkAtTheSetAsideNameIsReplacedNotFollowed) {
  const std::filesystem::path target = home.root() / "elsewhere";
  files::writeAtomically(target, viewOf("keep"));
  std::filesystem::create_directories(journalFolder());
  std::filesystem::create_symlink(target, journalFile().string() + ".damaged");
  files::writeAtomically(journalFile(), Bytes(40, 3));
  EXPECT_TRUE(journal.pendingRevocations(liveNow).empty());
  EXPECT_EQ(textOf(files::read(target, SIZE_MAX)), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(journalFile().string() + ".damaged"));
}

// No servers here: the children are forked from a process without threads.
class KeyItems : public ::testing::TestWithParam<testing::KeychainBackend>, public testing::LiveManagementHome {
 protected:
  KeyItems() : LiveManagementHome(GetParam()) {}
};

TEST_P(KeyItems, KeysAreExactly32BytesAndMadeOnlyWhereAllowed) {
  EXPECT_FAILURE(AppleClipboardLiveStorage::store(false), IdentityStoreError::absent);
  EXPECT_FALSE(KeychainIdentityStore("clipboard-live-cache", false).read()) << "nothing made on the way";
  const AppleClipboardLiveManagement noStore = AppleClipboardLiveStorage::management(false);
  EXPECT_FALSE(noStore.store);
  EXPECT_FALSE(KeychainIdentityStore("clipboard-live-cache", false).read());
  EXPECT_EQ(KeychainIdentityStore("clipboard-live-revocations", false).read().value(),
            Bytes(noStore.journalKey.bytes().begin(), noStore.journalKey.bytes().end()));

  AppleClipboardLiveStorage::store(true);
  const Bytes made = KeychainIdentityStore("clipboard-live-cache", false).read().value();
  EXPECT_EQ(made.size(), 32u);
  AppleClipboardLiveStorage::store(false);
  EXPECT_EQ(KeychainIdentityStore("clipboard-live-cache", false).read().value(), made) << "read, not replaced";

  KeychainIdentityStore("clipboard-live-cache", false).replace(Bytes(31, 1));
  EXPECT_FAILURE(AppleClipboardLiveStorage::store(true), IdentityStoreError::corrupt);
  EXPECT_FAILURE(AppleClipboardLiveStorage::management(true), IdentityStoreError::corrupt);
  KeychainIdentityStore("clipboard-live-revocations", false).replace(Bytes(33, 1));
  EXPECT_FAILURE(AppleClipboardLiveStorage::management(false), IdentityStoreError::corrupt);
}

TEST_P(KeyItems, TwoProcessesMakingTheJournalKeyAtOnceEndWithOne) {
  auto maker = [](testing::Channel& channel) {
    channel.read(1);  // both start together
    const auto key = AppleClipboardLiveStorage::secret("clipboard-live-revocations", true);
    channel.write(encoding::hex(key.bytes()));
    return 0;
  };
  testing::ChildProcess first(maker);
  testing::ChildProcess second(maker);
  first.channel().write("g");
  second.channel().write("g");
  const std::string a = first.channel().read(64);
  const std::string b = second.channel().read(64);
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(encoding::hex(KeychainIdentityStore("clipboard-live-revocations", false).read().value()), a);
}

INSTANTIATE_TEST_SUITE_P(Backends, KeyItems,
                         ::testing::Values(testing::KeychainBackend::files, testing::KeychainBackend::secretService),
                         [](const auto& info) { return testing::nameOf(info.param); });

class Sender : public JournalOf<testing::LiveManagementFixture> {
 protected:
  testing::ManualClock clock;
  Sender() { clock.setWallTime(static_cast<double>(liveNow)); }

  void queueFresh(unsigned n, std::optional<Url> at = std::nullopt) {
    journal.queue(grant(liveNow - 10, uuidOf(n), nullptr, at), identity, liveNow);
  }
};

TEST_F(Sender, ARunSendsTheFirstTwoFreshEntriesAndKeepsWhatFailed) {
  for (unsigned n = 1; n <= 5; ++n) queueFresh(n);
  AppleClipboardLiveStorage::sendPendingRevocations(clock);
  EXPECT_EQ(revokedInOrder(), (std::vector{uuidOf(1), uuidOf(2)}));
  EXPECT_TRUE(service.revoked(uuidOf(1)));
  EXPECT_EQ(generationsWaiting(), (std::vector{uuidOf(3), uuidOf(4), uuidOf(5)}));

  // The service refuses the next one: it stays, and the run still sends one more.
  journal.transaction([&](RevocationJournal& stored) { stored.pending.front().request.signature[0] ^= 1; });
  AppleClipboardLiveStorage::sendPendingRevocations(clock);
  EXPECT_EQ(revokedInOrder().size(), 4u);
  EXPECT_EQ(generationsWaiting(), (std::vector{uuidOf(3), uuidOf(5)}));
}

TEST_F(Sender, OnlyFreshRevocationsAreSent) {
  struct Case {
    const char* name;
    std::int64_t signedAgo;
    bool sent;
  };
  for (const Case& c : {Case{"289 s ago", 289, true}, Case{"290 s ago", 290, false}, Case{"in the future", -1, false}}) {
    server.clearLog();
    journal.transaction([](RevocationJournal& stored) { stored.pending.clear(); });
    journal.queue(grant(liveNow - 1000, uuidOf(1)), identity, liveNow - c.signedAgo);
    AppleClipboardLiveStorage::sendPendingRevocations(clock);
    EXPECT_EQ(revokeRequests(), c.sent ? 1u : 0u) << c.name;
    EXPECT_EQ(generationsWaiting().empty(), c.sent) << c.name;
    if (c.sent) continue;
    journal.refreshPendingRevocations(identity, liveNow);
    AppleClipboardLiveStorage::sendPendingRevocations(clock);
    EXPECT_TRUE(generationsWaiting().empty()) << c.name << ": sent once re-signed";
  }
}

TEST_F(Sender, EntriesThatCannotBeSentNeverHoldBackTheOnesBehind) {
  // A plain-HTTP loopback endpoint, which the sender refuses, and a stale
  // revocation of another identity, which this one never re-signs.
  queueFresh(1, Url::parse("http://127.0.0.1:" + std::to_string(server.port())));
  journal.queue(grant(liveNow - 1000, uuidOf(2), &peer), peer, liveNow - 1000);
  queueFresh(3);
  queueFresh(4);
  queueFresh(5);
  AppleClipboardLiveStorage::sendPendingRevocations(clock);
  EXPECT_EQ(revokedInOrder(), (std::vector{uuidOf(3), uuidOf(4)}));
  EXPECT_EQ(generationsWaiting(), (std::vector{uuidOf(1), uuidOf(2), uuidOf(5)}));
}

TEST_F(Sender, RunsStartedTogetherSendEachEntryAtMostOnce) {
  for (unsigned n = 1; n <= 4; ++n) queueFresh(n);
  for (int round = 0; round < 3; ++round) {
    std::thread a([&] { AppleClipboardLiveStorage::sendPendingRevocations(clock); });
    std::thread b([&] { AppleClipboardLiveStorage::sendPendingRevocations(clock); });
    a.join();
    b.join();
  }
  auto sent = revokedInOrder();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end()), sent.end()) << "an entry was sent twice";
  EXPECT_EQ(sent.size() + generationsWaiting().size(), 4u);
}

TEST_F(Sender, NoJournalKeyOrNoSharedFolderEndsTheRunQuietly) {
  queueFresh(1);
  KeychainIdentityStore("clipboard-live-revocations", false).replace(Bytes(31, 0));
  AppleClipboardLiveStorage::sendPendingRevocations(clock);
  EXPECT_EQ(revokeRequests(), 0u);
}

}  // namespace
}  // namespace quillix

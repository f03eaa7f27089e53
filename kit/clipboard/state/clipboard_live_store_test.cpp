#include "kit/clipboard/state/clipboard_live_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/files/file_lock.h"
#include "platform/json/json_error.h"
#include "testing/clipboard_live_store_fixture.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/lock_holder.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

constexpr std::string_view scope = "clipboard-scope";

// Every operation of the store, each run once as a caller would.
struct Operation {
  std::string name;
  std::function<void(const ClipboardLiveStore&)> run;
};

std::vector<Operation> everyOperation(const testing::LiveClipboardGroup& group) {
  const auto configuration = group.configuration();
  return {
      {"managementSnapshot", [](const auto& s) { s.managementSnapshot(); }},
      {"snapshot", [](const auto& s) { s.snapshot(scope, liveNow); }},
      {"install", [=](const auto& s) { s.install(configuration, liveNow); }},
      {"enqueue", [](const auto& s) { s.enqueue("text", scope, 1, liveNow); }},
      {"claim", [](const auto& s) { s.claim(scope, liveNow); }},
      {"release", [](const auto& s) { s.release(uuidOf(1), scope); }},
      {"acknowledgeCompatibility", [](const auto& s) { s.acknowledgeCompatibility(uuidOf(1), scope); }},
      {"quarantineRejectedPending", [](const auto& s) { s.quarantineRejectedPending(scope, uuidOf(0xC)); }},
      {"clear", [](const auto& s) { s.clear(); }},
  };
}

class ClipboardLiveStoreTest : public ::testing::Test, protected testing::LiveStoreFixture {};

TEST_F(ClipboardLiveStoreTest, WithoutStateNothingIsReadAndOnlyTheFolderAndLockAppear) {
  EXPECT_FALSE(store.managementSnapshot());
  EXPECT_FALSE(store.snapshot(std::nullopt, liveNow));
  EXPECT_FALSE(store.snapshot("another scope", liveNow));
  store.clear();
  store.release(uuidOf(1), scope);
  EXPECT_EQ(testing::namesIn(folder), (std::set<std::string>{"clipboard-live-state-v1.lock"}));
  EXPECT_EQ(testing::modeOf(folder), 0700u);
  EXPECT_EQ(testing::modeOf(lockFile()), 0600u);
  for (const auto& operation : {"enqueue", "claim", "acknowledgeCompatibility", "quarantineRejectedPending"}) {
    for (const auto& o : everyOperation(group)) {
      if (o.name == operation) EXPECT_FAILURE(o.run(store), ClipboardLiveError::stale);
    }
  }
  EXPECT_FALSE(testing::present(stateFile()));
}

TEST_F(ClipboardLiveStoreTest, TheStateFileIsTheSnapshotSealedUnderTheKey) {
  store.install(group.configuration(), liveNow);
  const auto stored = store.managementSnapshot();
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, ClipboardLiveSnapshot(group.configuration()));
  EXPECT_EQ(storedJson(), json::write(stored->toJson()));
  EXPECT_EQ(files::read(stateFile(), SIZE_MAX).size(), storedJson().size() + 28);
  EXPECT_EQ(testing::modeOf(stateFile()), 0600u);
  // Another label cannot open it.
  EXPECT_FAILURE(crypto::chaChaPoly::open(key, files::read(stateFile(), SIZE_MAX),
                                          viewOf("Quillix/clipboard-live-local-state/v2")),
                 crypto::CryptoError::authenticationFailure);
  EXPECT_EQ(testing::namesIn(folder),
            (std::set<std::string>{"clipboard-live-state-v1.enc", "clipboard-live-state-v1.lock"}));
}

TEST_F(ClipboardLiveStoreTest, AKeyOtherThan256BitsIsInvalidBeforeAnyFile) {
  for (const std::size_t bits : {128u, 512u}) {
    const ClipboardLiveStore wrong(folder, crypto::SymmetricKey::random(bits));
    for (const auto& operation : everyOperation(group)) {
      SCOPED_TRACE(operation.name);
      EXPECT_FAILURE(operation.run(wrong), ClipboardLiveError::invalid);
    }
  }
  EXPECT_FALSE(testing::present(folder));
}

TEST_F(ClipboardLiveStoreTest, ALockHeldByAnotherThreadIsBusyAtOnce) {
  store.install(group.configuration(), liveNow);
  const auto before = testing::storedFile(stateFile());
  std::promise<void> locked;
  std::promise<void> done;
  std::thread holder([&] {
    const auto lock = files::FileLock::tryAcquire(lockFile());
    locked.set_value();
    done.get_future().wait();
  });
  locked.get_future().wait();
  for (const auto& operation : everyOperation(group)) {
    SCOPED_TRACE(operation.name);
    EXPECT_FAILURE(operation.run(store), ClipboardLiveError::busy);
  }
  done.set_value();
  holder.join();
  EXPECT_EQ(testing::storedFile(stateFile()), before);
  EXPECT_TRUE(store.claim(scope, liveNow));
}

TEST_F(ClipboardLiveStoreTest, ALockHeldByAnotherProcessIsBusy) {
  store.install(group.configuration(), liveNow);
  const auto before = testing::storedFile(stateFile());
  auto holder = testing::holdLockInAnotherProcess(lockFile());
  for (const auto& operation : everyOperation(group)) {
    SCOPED_TRACE(operation.name);
    EXPECT_FAILURE(operation.run(store), ClipboardLiveError::busy);
  }
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  EXPECT_EQ(testing::storedFile(stateFile()), before);
  const auto event = store.enqueue("after", scope, 1, liveNow);
  EXPECT_EQ(store.managementSnapshot()->lastLocalEvent, event);
}

TEST_F(ClipboardLiveStoreTest, ALockFileThatCannotBeOpenedIsBusy) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(home.root() / "elsewhere", lockFile());
  EXPECT_FAILURE(store.managementSnapshot(), ClipboardLiveError::busy);
  EXPECT_FALSE(testing::present(home.root() / "elsewhere"));
}

// A link in place of the state file is never read through: the link itself
// is set aside and the store starts as without a file.
TEST_F(ClipboardLiveStoreTest, ALinkInPlaceOfTheStateFileIsSetAside) {
  const std::filesystem::path elsewhere = home.root() / "elsewhere";
  files::writeAtomically(elsewhere, viewOf("theirs"));
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(elsewhere, stateFile());
  EXPECT_EQ(store.managementSnapshotSettingAsideDamage(), std::nullopt);
  EXPECT_EQ(std::filesystem::read_symlink(stateFile().string() + ".link"), elsewhere);
  EXPECT_FALSE(testing::present(stateFile()));
  EXPECT_EQ(textOf(files::read(elsewhere, SIZE_MAX)), "theirs");
}

TEST_F(ClipboardLiveStoreTest, TheReadLimitIsTheSealedFile) {
  // A sealed file of exactly the limit is read.
  ClipboardLiveSnapshot state(group.configuration());
  state.received.push_back({uuidOf(1), group.receiver.device(), "", liveNow + 600, std::nullopt});
  const std::size_t base = json::write(state.toJson()).size();
  state.received[0].text = std::string(ClipboardLiveStore::largestFile - 28 - base, 'r');
  placeState(state);
  ASSERT_EQ(files::read(stateFile(), SIZE_MAX).size(), ClipboardLiveStore::largestFile);
  EXPECT_EQ(store.managementSnapshot(), state);

  // One byte more is refused whole and stays.
  placeState(json::write(state.toJson()) + " ");
  const auto before = testing::storedFile(stateFile());
  for (const auto& operation : everyOperation(group)) {
    SCOPED_TRACE(operation.name);
    EXPECT_FAILURE(operation.run(store), ClipboardLiveError::quota);
  }
  EXPECT_EQ(testing::storedFile(stateFile()), before);
}

TEST_F(ClipboardLiveStoreTest, TheWriteLimitKeepsEveryWrittenFileReadable) {
  // A claim adds a lease of fixed length: the padding puts the state after
  // the claim exactly at the largest JSON, or one byte past it.
  ClipboardLiveSnapshot state(group.configuration());
  state.received.push_back({uuidOf(1), group.receiver.device(), "", liveNow + 600, std::nullopt});
  ClipboardLiveSnapshot claimed = state;
  claimed.lease = uuidOf(2);
  claimed.leaseUntil = liveNow + 30;
  const std::size_t base = json::write(claimed.toJson()).size();
  const std::size_t largestJson = ClipboardLiveStore::largestFile - 28;

  state.received[0].text = std::string(largestJson - base + 1, 'r');
  placeState(state);
  const auto before = testing::storedFile(stateFile());
  EXPECT_FAILURE(store.claim(scope, liveNow), ClipboardLiveError::quota);
  EXPECT_EQ(testing::storedFile(stateFile()), before);

  state.received[0].text.pop_back();
  placeState(state);
  ASSERT_TRUE(store.claim(scope, liveNow));
  EXPECT_EQ(storedJson().size(), largestJson);
  EXPECT_EQ(files::read(stateFile(), SIZE_MAX).size(), ClipboardLiveStore::largestFile);
  const auto reread = store.managementSnapshot();
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->received, state.received);
  EXPECT_TRUE(reread->lease);
  store.clear();
  EXPECT_FALSE(testing::present(stateFile()));
}

TEST_F(ClipboardLiveStoreTest, AFileThatCannotBeOpenedOrDecodedFailsEveryOperationAndStays) {
  store.install(group.configuration(), liveNow);
  store.enqueue("queued", scope, 1, liveNow);
  const Bytes sealed = files::read(stateFile(), SIZE_MAX);
  struct Case {
    std::string name;
    std::function<void()> place;
    std::function<void(const std::function<void()>&)> expectFailure;
  };
  auto crypto = [](crypto::CryptoError error) {
    return [=](const std::function<void()>& run) { EXPECT_FAILURE(run(), error); };
  };
  auto decoding = [](json::JsonError error) {
    return [=](const std::function<void()>& run) { EXPECT_FAILURE(run(), error); };
  };
  auto flipped = [&](std::size_t at) {
    return [&, at] {
      Bytes changed = sealed;
      changed[at] ^= 0x01;
      files::writeAtomically(stateFile(), changed);
    };
  };
  const std::vector<Case> cases{
      {"sealed under another key",
       [&] {
         files::writeAtomically(stateFile(), crypto::chaChaPoly::seal(crypto::SymmetricKey::random(),
                                                                      viewOf(storedJson()),
                                                                      viewOf(testing::liveStateAdditionalData)));
       },
       crypto(crypto::CryptoError::authenticationFailure)},
      {"a nonce byte flipped", flipped(0), crypto(crypto::CryptoError::authenticationFailure)},
      {"a ciphertext byte flipped", flipped(sealed.size() / 2), crypto(crypto::CryptoError::authenticationFailure)},
      {"a tag byte flipped", flipped(sealed.size() - 1), crypto(crypto::CryptoError::authenticationFailure)},
      {"shorter than nonce and tag", [&] { files::writeAtomically(stateFile(), Bytes(27, 1)); },
       crypto(crypto::CryptoError::incorrectParameterSize)},
      {"a sealed text that is no JSON", [&] { placeState("not json"); }, decoding(json::JsonError::malformed)},
      {"a sealed state without its configuration",
       [&] {
         json::Value object = json::parse(storedJson());
         object.erase("configuration");
         placeState(json::write(object));
       },
       decoding(json::JsonError::missingKey)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files::writeAtomically(stateFile(), sealed);
    c.place();
    const auto before = testing::storedFile(stateFile());
    for (const auto& operation : everyOperation(group)) {
      SCOPED_TRACE(operation.name);
      c.expectFailure([&] { operation.run(store); });
    }
    EXPECT_EQ(testing::storedFile(stateFile()), before);
  }
}

TEST_F(ClipboardLiveStoreTest, SnapshotChecksScopeAndGrantAndWritesNothing) {
  store.install(group.configuration(), liveNow);
  store.enqueue("queued", scope, 1, liveNow);
  const auto before = testing::storedFile(stateFile());
  const auto stored = store.managementSnapshot();
  ASSERT_TRUE(stored);
  EXPECT_EQ(store.snapshot(scope, liveNow), stored);
  EXPECT_EQ(store.snapshot(std::nullopt, liveNow), stored);
  EXPECT_FAILURE(store.snapshot("another scope", liveNow), ClipboardLiveError::stale);
  const std::uint64_t expiry = group.certificate().expiresAt;
  EXPECT_TRUE(store.snapshot(scope, expiry - 1));
  EXPECT_FAILURE(store.snapshot(scope, expiry), ClipboardLiveError::invalid);
  EXPECT_FAILURE(store.snapshot(std::nullopt, expiry), ClipboardLiveError::invalid);
  // The management view takes the state as it is, expired grant or not.
  EXPECT_EQ(store.managementSnapshot(), stored);
  EXPECT_EQ(testing::storedFile(stateFile()), before);
}

// A stored state under the fixture's grant with something in every list.
ClipboardLiveSnapshot usedState(const testing::LiveClipboardGroup& group) {
  ClipboardLiveSnapshot state(group.configuration());
  state.cursor = 12;
  state.received.push_back({uuidOf(1), group.receiver.device(), "received", liveNow + 500, std::nullopt});
  state.seen = {{"RECEIVER/EVENT", liveNow + 500}};
  state.receipts = {{"live/RECEIVER/EVENT", Bytes(32, 7)}};
  state.failed.emplace_back(group.seal("refused", liveNow - 1000));
  state.revision = 5;
  state.lease = uuidOf(2);
  state.leaseUntil = liveNow + 30;
  state.lastLocalVersion = 3;
  state.lastLocalDigest = Bytes(32, 8);
  state.lastLocalEvent = uuidOf(3);
  return state;
}

// The state with a pending clip and its copy for the relay path, sealed at
// `at` (expiring 600 s later).
void addQueued(ClipboardLiveSnapshot& state, const testing::LiveClipboardGroup& group, std::uint64_t at) {
  const auto envelope = group.seal("queued", at);
  state.pending.emplace_back(envelope);
  state.compat.push_back({envelope.event, envelope.sender, "queued", envelope.expiresAt, std::nullopt});
}

TEST_F(ClipboardLiveStoreTest, InstallStartsAFreshStateUnderANewScope) {
  store.install(group.configuration(), liveNow);
  EXPECT_EQ(store.managementSnapshot(), ClipboardLiveSnapshot(group.configuration()));

  ClipboardLiveSnapshot used = usedState(group);
  addQueued(used, group, liveNow);
  placeState(used);
  const auto renamed = group.configuration("another scope");
  store.install(renamed, liveNow);
  EXPECT_EQ(store.managementSnapshot(), ClipboardLiveSnapshot(renamed));
}

TEST_F(ClipboardLiveStoreTest, InstallUnderTheSameScopeSwapsTheGrantOnlyWhenNoClipWaitsUnderTheOldOne) {
  const auto newGrant = group.configuration(std::string(scope), group.certificate(liveNow + 10, 2'592'000, uuidOf(0xD)));
  testing::LiveClipboardGroup nextEpoch = group;
  nextEpoch.epoch = 8;
  testing::LiveClipboardGroup otherGroup = group;
  otherGroup.group = uuidOf(0xF);
  const std::uint64_t later = liveNow + 700;  // clips queued at liveNow have expired

  struct Case {
    std::string name;
    ClipboardLiveConfiguration installed;
    std::uint64_t queuedAt;  // of the one pending clip
    std::optional<ClipboardLiveError> expected;
  };
  const std::vector<Case> cases{
      {"a new grant, every clip expired", newGrant, liveNow, std::nullopt},
      {"a new grant, a clip still waiting", newGrant, liveNow + 200, ClipboardLiveError::busy},
      {"the same grant, a clip still waiting", group.configuration(), liveNow + 200, std::nullopt},
      {"another epoch", nextEpoch.configuration(), liveNow, ClipboardLiveError::stale},
      {"another group", otherGroup.configuration(), liveNow, ClipboardLiveError::stale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardLiveSnapshot used = usedState(group);
    addQueued(used, group, c.queuedAt);
    placeState(used);
    const auto before = testing::storedFile(stateFile());
    if (c.expected) {
      ClipboardLiveError refusal = *c.expected;
      EXPECT_FAILURE(store.install(c.installed, later), refusal);
      EXPECT_EQ(testing::storedFile(stateFile()), before);
      continue;
    }
    store.install(c.installed, later);
    ClipboardLiveSnapshot expected = used;
    expected.configuration = c.installed;
    if (c.queuedAt + 600 <= later) {
      expected.pending.clear();
      expected.compat.clear();
    }
    EXPECT_EQ(store.managementSnapshot(), expected);
  }
}

TEST_F(ClipboardLiveStoreTest, InstallingTheSameGrantAgainSavesTheRemovalOfExpiredClips) {
  ClipboardLiveSnapshot used = usedState(group);
  addQueued(used, group, liveNow);
  addQueued(used, group, liveNow + 200);
  placeState(used);
  store.install(group.configuration(), liveNow + 700);
  ClipboardLiveSnapshot expected = used;
  expected.pending.erase(expected.pending.begin());
  expected.compat.erase(expected.compat.begin());
  EXPECT_EQ(store.managementSnapshot(), expected);

  // Nothing left to remove: the file stays as it is.
  const auto before = testing::storedFile(stateFile());
  store.install(group.configuration(), liveNow + 700);
  EXPECT_EQ(testing::storedFile(stateFile()), before);
}

TEST_F(ClipboardLiveStoreTest, InstallChecksTheGrantBeforeTouchingAnyFile) {
  const auto expired = group.configuration();
  EXPECT_FAILURE(store.install(expired, group.certificate().expiresAt), ClipboardLiveError::invalid);
  EXPECT_FALSE(testing::present(folder));

  store.install(group.configuration(), liveNow);
  auto holder = testing::holdLockInAnotherProcess(lockFile());
  EXPECT_FAILURE(store.install(group.configuration(""), liveNow), ClipboardLiveError::invalid);
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
}

TEST_F(ClipboardLiveStoreTest, EveryWriteDrawsAFreshNonce) {
  auto nonce = [this] {
    const Bytes sealed = files::read(stateFile(), SIZE_MAX);
    return Bytes(sealed.begin(), sealed.begin() + 12);
  };
  std::vector<std::function<void()>> writes{
      [&] { store.install(group.configuration(), liveNow); },
      [&] { store.enqueue("one", scope, 1, liveNow); },
      [&] { store.release(store.claim(scope, liveNow)->lease.value(), scope); },
      [&] { store.acknowledgeCompatibility(store.managementSnapshot()->compat.at(0).id, scope); },
      [&] { store.quarantineRejectedPending(scope, uuidOf(0xC)); },
  };
  std::set<Bytes> nonces;
  for (const auto& write : writes) {
    write();
    EXPECT_TRUE(nonces.insert(nonce()).second);
  }
}

}  // namespace
}  // namespace quillix

#include "kit/identity/device_identity_vault.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/identity/identity_store_error.h"
#include "kit/identity/keychain_identity_store.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/secret_service_session.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

class Vault : public ::testing::Test {
 protected:
  DeviceIdentityVault openVault() { return DeviceIdentityVault(store, directory); }

  // Puts raw bytes in the place of any stored record.
  void storeRaw(const Bytes& bytes) {
    store->removeTestRecord();
    store->insert(bytes);
  }
  Bytes validRecord() {
    DeviceIdentityVault vault = openVault();
    vault.create();
    return *store->read();
  }
  Bytes paddedTo(Bytes record, std::size_t size) {
    record.insert(record.end() - 1, size - record.size(), ' ');  // spaces before the closing brace
    return record;
  }

  testing::TemporaryHome home;
  std::shared_ptr<KeychainIdentityStore> store = std::make_shared<KeychainIdentityStore>("primary", true);
  fs::path directory = home.root() / "Quillix" / "SyncClient" / "Identity";
};

TEST_F(Vault, CreatesItsPrivateFolder) {
  DeviceIdentityVault vault = openVault();
  struct stat status {};
  ASSERT_EQ(::stat(directory.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(vault.lockFile(), directory / "identity.lock");
}

TEST_F(Vault, NewIdentityCountsFromOne) {
  DeviceIdentityVault vault = openVault();
  EXPECT_FAILURE(vault.load(), IdentityStoreError::absent);
  EXPECT_FAILURE(vault.reserveSequence(), IdentityStoreError::absent);
  DeviceIdentity created = vault.create();
  EXPECT_NE(created.device(), created.ownerID());
  EXPECT_NE(created.signingKey().publicKey(), created.ownerSigningKey().publicKey());
  EXPECT_EQ(created.device().raw()[6] >> 4, 4);

  DeviceIdentityVault::Reservation first = vault.reserveSequence();
  EXPECT_EQ(first.sequence, 1u);
  EXPECT_EQ(first.identity.device(), created.device());
  EXPECT_EQ(vault.reserveSequence().sequence, 2u);

  DeviceIdentity loaded = openVault().load();  // every operation reads the keychain afresh
  EXPECT_EQ(loaded.device(), created.device());
  EXPECT_EQ(loaded.signingKey().publicKey(), created.signingKey().publicKey());
  EXPECT_EQ(loaded.exchangeKey().publicKey(), created.exchangeKey().publicKey());
  EXPECT_TRUE(std::ranges::equal(loaded.storageKey().bytes(), created.storageKey().bytes()));
  EXPECT_EQ(StoredDeviceIdentity::decoded(*store->read()).reservedSequence, 2u);
  EXPECT_TRUE(fs::exists(vault.lockFile()));
}

TEST_F(Vault, CreateOverARecordChangesNothing) {
  Bytes before = validRecord();
  EXPECT_FAILURE(openVault().create(), IdentityStoreError::alreadyExists);
  EXPECT_EQ(*store->read(), before);
}

TEST_F(Vault, DepartureThenCreateMakesAWhollyNewIdentity) {
  DeviceIdentityVault vault = openVault();
  DeviceIdentity old = vault.create();
  vault.reserveSequence();
  store->removeForConfirmedDeparture();
  DeviceIdentity fresh = vault.create();
  EXPECT_NE(fresh.device(), old.device());
  EXPECT_NE(fresh.signingKey().publicKey(), old.signingKey().publicKey());
  EXPECT_EQ(vault.reserveSequence().sequence, 1u);
}

TEST_F(Vault, OversizedRecordIsCorruptBeforeDecoding) {
  Bytes record = validRecord();
  storeRaw(paddedTo(record, 4096));
  EXPECT_NO_THROW(openVault().load());
  storeRaw(paddedTo(record, 4097));
  EXPECT_FAILURE(openVault().load(), IdentityStoreError::corrupt);
  storeRaw(Bytes(4097, '{'));  // not JSON either: the size decides first
  EXPECT_FAILURE(openVault().reserveSequence(), IdentityStoreError::corrupt);
}

TEST_F(Vault, WrongContentsAreCorruptAndMalformedJsonIsTheDecodersError) {
  json::Value record = json::parse(validRecord());
  auto with = [&](std::string_view key, json::Value value) {
    json::Value changed = record;
    changed[std::string(key)] = value;
    return bytesOf(json::write(changed));
  };
  storeRaw(with("version", 2));
  EXPECT_FAILURE(openVault().load(), IdentityStoreError::corrupt);
  storeRaw(with("exchangeSecret", "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=="));  // 31 bytes
  EXPECT_FAILURE(openVault().reserveSequence(), IdentityStoreError::corrupt);
  storeRaw(bytesOf("{\"version\":"));
  EXPECT_FAILURE(openVault().load(), json::JsonError::malformed);
}

TEST_F(Vault, ExhaustedCounterLeavesTheRecordUnchanged) {
  json::Value record = json::parse(validRecord());
  record["reservedSequence"] = std::numeric_limits<std::uint64_t>::max() - 1;
  storeRaw(bytesOf(json::write(record)));
  EXPECT_EQ(openVault().reserveSequence().sequence, std::numeric_limits<std::uint64_t>::max());
  Bytes atLargest = *store->read();
  EXPECT_FAILURE(openVault().reserveSequence(), IdentityStoreError::exhausted);
  EXPECT_EQ(*store->read(), atLargest);
}

TEST_F(Vault, ARestoredRecordNeverRepeatsASequenceNumber) {
  DeviceIdentityVault vault = openVault();
  const DeviceIdentity identity = vault.create();
  vault.reserveSequence();
  const Bytes restored = *store->read();  // counter 1, as a keyring backup would hold it
  for (int i = 0; i < 4; ++i) vault.reserveSequence();
  const Bytes markAt5 = files::read(vault.highWaterFile(), 4096);

  storeRaw(restored);
  EXPECT_EQ(vault.reserveSequence().sequence, 6u);
  EXPECT_EQ(StoredDeviceIdentity::decoded(*store->read()).reservedSequence, 6u);
  struct stat status {};
  ASSERT_EQ(::stat(vault.highWaterFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const json::Value mark = json::parse(files::read(vault.highWaterFile(), 4096));
  EXPECT_EQ(mark["device"], identity.device().text());
  EXPECT_EQ(mark["sequence"], 6);

  // The mark rolled back too: only the caller's floor remembers.
  storeRaw(restored);
  files::writeAtomically(vault.highWaterFile(), markAt5);
  EXPECT_EQ(vault.reserveSequence(9).sequence, 10u);
  EXPECT_EQ(vault.reserveSequence(3).sequence, 11u);

  // A mark that cannot be used counts as 0 and is written afresh.
  struct Case {
    std::string name;
    std::function<void()> damage;
  };
  const std::vector<Case> cases{
      {"absent", [&] { fs::remove(vault.highWaterFile()); }},
      {"not JSON", [&] { files::writeAtomically(vault.highWaterFile(), bytesOf("{")); }},
      {"of another device",
       [&] { files::writeAtomically(vault.highWaterFile(), bytesOf(R"({"device":"00000000-0000-4000-8000-000000000001","sequence":900})")); }},
      {"over 4,096 bytes",
       [&] { files::writeAtomically(vault.highWaterFile(), bytesOf(R"({"sequence":900,"device":")" + identity.device().text() + "\"" + std::string(4096, ' ') + "}")); }},
  };
  std::uint64_t expected = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    EXPECT_EQ(vault.reserveSequence().sequence, expected);
    EXPECT_EQ(json::parse(files::read(vault.highWaterFile(), 4096))["sequence"], expected);
    ++expected;
  }
}

TEST_F(Vault, NoNumberIsHandedOutUnlessBothStoresTookIt) {
  DeviceIdentityVault vault = openVault();
  vault.create();
  vault.reserveSequence();
  const Bytes before = *store->read();

  EXPECT_FAILURE(vault.reserveSequence(std::numeric_limits<std::uint64_t>::max()), IdentityStoreError::exhausted);
  EXPECT_EQ(*store->read(), before);
  EXPECT_EQ(json::parse(files::read(vault.highWaterFile(), 4096))["sequence"], 1);

  // The mark cannot be written: the record is not advanced either.
  fs::remove(vault.highWaterFile());
  fs::create_directory(vault.highWaterFile());
  fs::create_directory(vault.highWaterFile() / "inside");
  EXPECT_ANY_THROW(vault.reserveSequence());
  EXPECT_EQ(*store->read(), before);
}

TEST_F(Vault, SymbolicLinkAtTheLockFileIsBusy) {
  DeviceIdentityVault vault = openVault();
  fs::create_symlink(home.root() / "elsewhere.lock", vault.lockFile());
  EXPECT_FAILURE(vault.create(), IdentityStoreError::busy);
  EXPECT_EQ(store->read(), std::nullopt);
  EXPECT_FALSE(fs::exists(home.root() / "elsewhere.lock"));
}

TEST_F(Vault, ThreadsOfOneProcessAreSerialised) {
  DeviceIdentityVault vault = openVault();
  vault.create();
  std::vector<std::vector<std::uint64_t>> got(4);
  std::vector<std::thread> threads;
  for (auto& mine : got) {
    threads.emplace_back([&vault, &mine] {
      for (int i = 0; i < 20; ++i) mine.push_back(vault.reserveSequence().sequence);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::uint64_t> all;
  for (const auto& mine : got) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  std::vector<std::uint64_t> expected(80);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(all, expected);
}

// The cases where processes meet, over both places the record can live.
class VaultAcrossProcesses : public Vault, public ::testing::WithParamInterface<testing::KeychainBackend> {
 protected:
  VaultAcrossProcesses() {
    if (GetParam() == testing::KeychainBackend::secretService) session.emplace(home.root());
  }
  std::optional<testing::SecretServiceSession> session;
};

TEST_P(VaultAcrossProcesses, EveryOperationIsBusyWhileAnotherProcessHoldsTheLock) {
  DeviceIdentityVault vault = openVault();
  vault.create();
  Bytes before = *store->read();
  testing::ChildProcess holder([&](testing::Channel& channel) {
    files::FileLock held = files::FileLock::tryAcquire(vault.lockFile());
    channel.write("L");
    channel.read(1);
    return 0;
  });
  ASSERT_EQ(holder.channel().read(1), "L");
  EXPECT_FAILURE(vault.load(), IdentityStoreError::busy);
  EXPECT_FAILURE(vault.reserveSequence(), IdentityStoreError::busy);
  EXPECT_FAILURE(vault.create(), IdentityStoreError::busy);
  EXPECT_EQ(*store->read(), before);
  holder.channel().write("R");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(vault.reserveSequence().sequence, 1u);
}

TEST_P(VaultAcrossProcesses, TwoProcessesNeverShareASequenceNumber) {
  // Made in a child too: a process that has spoken to the bus must not fork
  // children that speak to it.
  testing::ChildProcess creator([this](testing::Channel&) {
    openVault().create();
    return 0;
  });
  creator.closeInput();
  ASSERT_EQ(creator.wait(), 0);
  constexpr int kPerProcess = 40;
  auto reserver = [this](testing::Channel& channel) {
    DeviceIdentityVault vault = openVault();
    channel.read(1);
    std::ostringstream out;
    for (int got = 0; got < kPerProcess;) {
      try {
        out << vault.reserveSequence().sequence << ' ';
        ++got;
      } catch (const Failure<IdentityStoreError>& failure) {
        if (failure.error() != IdentityStoreError::busy) return 2;
        std::this_thread::yield();  // the other process holds the lock: try again
      }
    }
    channel.write(out.str());
    return 0;
  };
  testing::ChildProcess first(reserver);
  testing::ChildProcess second(reserver);
  first.closeInput();
  second.closeInput();
  std::vector<std::uint64_t> all;
  for (testing::ChildProcess* child : {&first, &second}) {
    std::istringstream in(child->channel().readAll());
    for (std::uint64_t value; in >> value;) all.push_back(value);
    EXPECT_EQ(child->wait(), 0);
  }
  std::sort(all.begin(), all.end());
  std::vector<std::uint64_t> expected(2 * kPerProcess);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(all, expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, VaultAcrossProcesses,
                         ::testing::Values(testing::KeychainBackend::files, testing::KeychainBackend::secretService),
                         [](const auto& info) { return testing::nameOf(info.param); });

class VaultOverSecretService : public Vault {
 protected:
  testing::SecretServiceSession session{home.root()};
};

TEST_F(VaultOverSecretService, ALockedKeyringIsAnErrorNeverAnAbsentIdentity) {
  const DeviceIdentity created = openVault().create();
  EXPECT_EQ(openVault().load().device(), created.device());
  session.lockDefaultCollection();
  try {
    openVault().load();
    ADD_FAILURE() << "a locked keyring read as an identity";
  } catch (const IdentityStoreStatusFailure& failure) {
    EXPECT_EQ(failure.error(), IdentityStoreError::osStatus);
    EXPECT_EQ(failure.status(), -25308);
  }
  EXPECT_FAILURE(openVault().create(), IdentityStoreError::osStatus);
}

}  // namespace
}  // namespace quillix

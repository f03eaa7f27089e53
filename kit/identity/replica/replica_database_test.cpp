#include "kit/identity/replica/replica_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <limits>

#include "kit/identity/identity_store_error.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/sealed_record.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "platform/crypto/crypto_error.h"
#include "platform/encoding/hex.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::uuidOf;

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

// A plain connection of the test's own, to look at or prepare a file.
class RawDatabase {
 public:
  explicit RawDatabase(const fs::path& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK); }
  ~RawDatabase() { sqlite3_close(db_); }
  void run(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  std::vector<std::string> texts(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_exec(db_, sql.c_str(), [](void* list, int, char** values, char**) {
      static_cast<std::vector<std::string>*>(list)->push_back(values[0] ? values[0] : "NULL");
      return 0;
    }, &out, nullptr);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::int32_t databaseCode(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const ReplicaDatabaseFailure& failure) {
    return failure.code();
  }
  ADD_FAILURE() << "no database failure";
  return 0;
}

class ReplicaStoreOpening : public ::testing::Test {
 protected:
  std::shared_ptr<DeviceIdentityVault> vaultWithIdentity() {
    auto vault = std::make_shared<DeviceIdentityVault>(store, home.root() / "Identity");
    vault->create();
    return vault;
  }

  testing::TemporaryHome home;
  std::shared_ptr<KeychainIdentityStore> store = std::make_shared<KeychainIdentityStore>("primary", true);
  fs::path directory = home.root() / "SyncClient" / "Database";
  fs::path file = directory / "replica-v1.sqlite";
};

TEST_F(ReplicaStoreOpening, ANewFolderGetsTheSchemaPrivately) {
  auto vault = vaultWithIdentity();
  {
    const SecureReplicaStore replica(directory, vault);
    EXPECT_EQ(replica.file(), file);
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    for (const char* journal : {"-wal", "-shm"}) {
      ASSERT_TRUE(fs::exists(file.string() + journal));
      EXPECT_EQ(modeOf(file.string() + journal), 0600u) << journal;
    }
  }
  RawDatabase raw(file);
  EXPECT_EQ(raw.texts("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            (std::vector<std::string>{"consumed_pairs", "grants", "groups", "outbox", "pending", "receipts"}));
  EXPECT_EQ(raw.texts("PRAGMA user_version"), std::vector<std::string>{"1"});
  EXPECT_EQ(raw.texts("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(raw.texts("SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"),
            std::vector<std::string>{"0"});

  // Opening again changes nothing but the modes.
  raw.run("INSERT INTO groups VALUES ('G', x'01')");
  ::chmod(file.c_str(), 0644);
  const auto schema = raw.texts("SELECT sql FROM sqlite_master ORDER BY name");
  { const SecureReplicaStore again(directory, vault); }
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(raw.texts("SELECT sql FROM sqlite_master ORDER BY name"), schema);
  EXPECT_EQ(raw.texts("SELECT id FROM groups"), std::vector<std::string>{"G"});
}

TEST_F(ReplicaStoreOpening, Refusals) {
  // No identity: the vault's error, and no folder made.
  auto empty = std::make_shared<DeviceIdentityVault>(store, home.root() / "Identity");
  EXPECT_FAILURE(SecureReplicaStore(directory, empty), IdentityStoreError::absent);
  EXPECT_FALSE(fs::exists(directory));

  auto vault = vaultWithIdentity();
  fs::create_directories(directory);
  for (const std::string version : {"2", "-1", "2147483647"}) {
    SCOPED_TRACE(version);
    fs::remove(file);
    { RawDatabase(file).run("PRAGMA user_version=" + version); }
    EXPECT_FAILURE(SecureReplicaStore(directory, vault), ReplicaStoreError::corrupt);
    EXPECT_TRUE(RawDatabase(file).texts("SELECT name FROM sqlite_master").empty());
  }

  fs::remove(file);
  fs::create_symlink(directory / "nowhere", file);
  EXPECT_FAILURE(SecureReplicaStore(directory, vault), ReplicaStoreError::corrupt);
  EXPECT_FALSE(fs::exists(directory / "nowhere"));
  fs::remove(file);
  { RawDatabase(directory / "real.sqlite").run("CREATE TABLE t (x)"); }
  fs::create_symlink(directory / "real.sqlite", file);
  EXPECT_FAILURE(SecureReplicaStore(directory, vault), ReplicaStoreError::corrupt);

  // A link that appears after the check is not followed by the open either.
  EXPECT_NE(databaseCode([&] { ReplicaDatabase database(file); }), 0);
  EXPECT_EQ(RawDatabase(directory / "real.sqlite").texts("SELECT name FROM sqlite_master"), std::vector<std::string>{"t"});
}

class ReplicaDatabaseRun : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path file = home.root() / "replica-v1.sqlite";
  ReplicaDatabase database{file};
};

TEST_F(ReplicaDatabaseRun, BlobsAndValues) {
  auto insert = [&](const std::string& id, Bytes blob) {
    database.run("INSERT INTO groups (id, sealed) VALUES (?, ?)", {ReplicaValue::text(id), ReplicaValue::blob(std::move(blob))});
  };
  // An empty byte string is a zero-length blob, which NOT NULL accepts.
  insert("empty", {});
  insert("largest", Bytes(ReplicaDatabase::maximumBlob, 7));
  insert("larger", Bytes(ReplicaDatabase::maximumBlob + 1, 7));
  insert("one", {1});
  const std::string select = "SELECT sealed FROM groups WHERE id = ?";
  EXPECT_EQ(database.blobs(select, {ReplicaValue::text("one")}), std::vector<Bytes>{Bytes{1}});
  EXPECT_EQ(database.blobs(select, {ReplicaValue::text("largest")}).at(0).size(), ReplicaDatabase::maximumBlob);
  EXPECT_FAILURE(database.blobs(select, {ReplicaValue::text("larger")}), ReplicaStoreError::corrupt);
  EXPECT_FAILURE(database.blobs(select, {ReplicaValue::text("empty")}), ReplicaStoreError::corrupt);
  EXPECT_FAILURE(database.blobs("SELECT NULL"), ReplicaStoreError::corrupt);
  EXPECT_TRUE(database.blobs(select, {ReplicaValue::text("none")}).empty());

  const auto largestTime = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(database.numbers("SELECT ?", {ReplicaValue::time(largestTime)}),
            std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()});
  EXPECT_FAILURE(ReplicaValue::time(largestTime + 1), ReplicaStoreError::corrupt);

  // Outside text is only ever bound.
  const std::string hostile = "x'); DROP TABLE groups; --";
  insert(hostile, {2});
  EXPECT_EQ(database.blobs(select, {ReplicaValue::text(hostile)}), std::vector<Bytes>{Bytes{2}});
  EXPECT_EQ(databaseCode([&] { database.run("SELEC 1"); }), SQLITE_ERROR);
  EXPECT_EQ(databaseCode([&] { insert("one", {3}); }), SQLITE_CONSTRAINT);
}

TEST_F(ReplicaDatabaseRun, TransactionsRollBackAndWaitABoundedTime) {
  const std::string count = "SELECT count(*) FROM groups";
  EXPECT_FAILURE(database.transaction([&] {
    database.run("INSERT INTO groups VALUES ('a', x'01')");
    fail(ReplicaStoreError::quota);
  }), ReplicaStoreError::quota);
  EXPECT_EQ(database.numbers(count), std::vector<std::int64_t>{0});
  EXPECT_EQ(database.transaction([&] {
    database.run("INSERT INTO groups VALUES ('a', x'01')");
    return 5;
  }), 5);
  EXPECT_EQ(database.numbers(count), std::vector<std::int64_t>{1});

  // Another connection holds the write lock: busy (5) after the timeout,
  // and the gate is free again.
  ReplicaDatabase other(file);
  database.transaction([&] {
    database.run("INSERT INTO groups VALUES ('b', x'01')");
    EXPECT_EQ(databaseCode([&] { other.transaction([&] { other.run("INSERT INTO groups VALUES ('c', x'01')"); }); }),
              SQLITE_BUSY);
  });
  other.transaction([&] { other.run("INSERT INTO groups VALUES ('c', x'01')"); });
  EXPECT_EQ(database.numbers(count), std::vector<std::int64_t>{3});
}

TEST(SealedRecord, BindsDeviceKindAndRow) {
  const auto identity = testing::fixedIdentity(1);
  const SealedRecord records(identity.storageKey(), identity.device());
  const json::Value record{{"name", "墨舟"}, {"count", 3}};
  const Bytes first = records.seal(record, "group", uuidOf(0xA));
  const Bytes second = records.seal(record, "group", uuidOf(0xA));
  EXPECT_NE(first, second);
  EXPECT_EQ(records.open(first, "group", uuidOf(0xA)), record);
  EXPECT_EQ(records.open(second, "group", uuidOf(0xA)), record);
  EXPECT_EQ(first.size(), 12 + json::write(record).size() + 16);
  EXPECT_EQ(encoding::hex(records.associatedData("pending", uuidOf(0xB))),
            "5175696c6c69782f6c6f63616c2f70656e64696e672f763100" + testing::uuidHexOf(0x101) + testing::uuidHexOf(0xB));

  const auto other = testing::fixedIdentity(2);
  const SealedRecord otherDevice(identity.storageKey(), other.device());
  EXPECT_FAILURE(records.open(first, "group", uuidOf(0xB)), crypto::CryptoError::authenticationFailure);
  EXPECT_FAILURE(records.open(first, "pending", uuidOf(0xA)), crypto::CryptoError::authenticationFailure);
  EXPECT_FAILURE(otherDevice.open(first, "group", uuidOf(0xA)), crypto::CryptoError::authenticationFailure);
  Bytes damaged = first;
  damaged[20] ^= 1;
  EXPECT_FAILURE(records.open(damaged, "group", uuidOf(0xA)), crypto::CryptoError::authenticationFailure);

  // The plaintext cap: the JSON text of a string is the string and two quotes.
  const json::Value largest = std::string(SealedRecord::maximumPlaintext - 2, 'a');
  const Bytes sealed = records.seal(largest, "group", uuidOf(0xA));
  EXPECT_EQ(sealed.size(), 16'777'179u);
  EXPECT_EQ(records.open(sealed, "group", uuidOf(0xA)), largest);
  EXPECT_FAILURE(records.seal(std::string(SealedRecord::maximumPlaintext - 1, 'a'), "group", uuidOf(0xA)),
                 ReplicaStoreError::quota);
}

}  // namespace
}  // namespace quillix

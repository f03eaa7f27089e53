#include "kit/identity/replica/stored_group.h"

#include <gtest/gtest.h>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "platform/crypto/crypto_error.h"
#include "platform/encoding/base64.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/replica_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::uuidOf;

Bytes keyBytes(const crypto::SymmetricKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

class GroupRecord : public ::testing::Test {
 protected:
  StoredGroup stored(const encoding::Uuid& id) { return a.storedGroup(id); }
  void replace(const StoredGroup& record, const encoding::Uuid& row) { a.replaceGroup(record, row); }
  std::vector<Bytes> rawGroups() { return ReplicaDatabase(a.file()).blobs("SELECT sealed FROM groups ORDER BY id"); }

  testing::TemporaryHome home;
  testing::ReplicaDevice a{home.root(), "device-a"};
  testing::ReplicaDevice b{home.root(), "device-b"};
  GroupSetup founded = GroupSetup::create(a.identity);
  std::vector<GroupMember> both{GroupMember(a.identity, DevicePermissions::all),
                                GroupMember(b.identity, DevicePermissions::all)};
};

TEST_F(GroupRecord, InitializeThenRead) {
  auto replica = a.open();
  EXPECT_FAILURE(replica.group(founded.membership().anchor().group), ReplicaStoreError::missingGroup);
  replica.initializeGroup(founded);
  const auto read = replica.group(founded.membership().anchor().group);
  EXPECT_EQ(read.membership().digest(), founded.membership().digest());
  EXPECT_EQ(keyBytes(read.key()), keyBytes(founded.key()));

  const auto record = stored(founded.membership().anchor().group);
  EXPECT_TRUE(record.learning.entries().empty());
  EXPECT_EQ(record.learning.capacityProfile().id(), "expanded-10000");
  EXPECT_EQ(record.ledger, ReplayLedger());
  EXPECT_TRUE(record.clipboard.empty());
  EXPECT_EQ(record.anchor, founded.membership().anchor());
}

TEST_F(GroupRecord, AtMostSixteenGroups) {
  auto replica = a.open();
  std::vector<GroupSetup> groups;
  for (int i = 0; i < 16; ++i) {
    groups.push_back(GroupSetup::create(a.identity));
    replica.initializeGroup(groups.back());
  }
  const auto before = rawGroups();
  EXPECT_FAILURE(replica.initializeGroup(GroupSetup::create(a.identity)), ReplicaStoreError::quota);
  EXPECT_EQ(rawGroups(), before);
  const auto next = groups[7].changingMembers(both, a.identity);
  replica.initializeGroup(next);
  EXPECT_EQ(replica.group(next.membership().anchor().group).membership().digest(), next.membership().digest());
}

TEST_F(GroupRecord, ChangesCarryWhatTheyShould) {
  auto replica = a.open();
  const auto grown = founded.changingMembers(both, a.identity);
  replica.initializeGroup(grown);
  const auto id = grown.membership().anchor().group;
  const std::string epoch = std::to_string(grown.membership().statement().epoch);

  // State gathered during the epoch: learning, a ledger window, items of both devices.
  auto record = stored(id);
  record.learning.record("mo zhou", "墨舟", "device-a");
  SecureEnvelope seen;
  seen.group = id;
  seen.sender = b.identity.device();
  seen.epoch = grown.membership().statement().epoch;
  seen.sequence = 4;
  record.ledger = record.ledger.accepting(seen);
  record.clipboard = {{uuidOf(1), a.identity.device(), "from a", 100, std::nullopt},
                      {uuidOf(2), b.identity.device(), "from b", 100, uuidOf(9)}};
  replace(record, id);
  const auto other = GroupSetup::create(a.identity);
  replica.initializeGroup(other);
  {
    ReplicaDatabase database(a.file());
    auto row = [&](int n, const encoding::Uuid& group, const std::string& rowEpoch) {
      database.run("INSERT INTO outbox VALUES (?, ?, ?, ?, ?, 0, x'01')",
                   {ReplicaValue::text(uuidOf(0x50 + n).text()), ReplicaValue::text(group.text()),
                    ReplicaValue::text(a.identity.device().text()), ReplicaValue::text(rowEpoch),
                    ReplicaValue::text(std::to_string(n))});
    };
    row(1, id, "1");
    row(2, id, epoch);
    row(3, id, "3");
    row(4, other.membership().anchor().group, "1");
  }
  auto outbox = [&] { return ReplicaDatabase(a.file()).numbers("SELECT CAST(sequence AS INTEGER) FROM outbox ORDER BY sequence"); };

  // The same setup again keeps everything, and only other epochs' rows go.
  replica.initializeGroup(grown);
  const auto same = stored(id);
  EXPECT_EQ(same.learning, record.learning);
  EXPECT_EQ(same.ledger, record.ledger);
  EXPECT_EQ(same.clipboard, record.clipboard);
  EXPECT_EQ(outbox(), (std::vector<std::int64_t>{2, 4}));

  // A new epoch in which B keeps only learning.
  const auto narrowed = grown.changingMembers(
      {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::learning)}, a.identity);
  replica.initializeGroup(narrowed);
  const auto changed = stored(id);
  EXPECT_EQ(changed.learning, record.learning);
  EXPECT_EQ(changed.ledger, ReplayLedger());
  EXPECT_EQ(changed.clipboard, std::vector<ReceivedClipboard>{record.clipboard[0]});
  EXPECT_EQ(outbox(), std::vector<std::int64_t>{4});
  EXPECT_EQ(keyBytes(replica.group(id).key()), keyBytes(narrowed.key()));

  // Refusals change nothing.
  const auto before = rawGroups();
  EXPECT_FAILURE(replica.initializeGroup(GroupSetup(narrowed.membership(), crypto::SymmetricKey(Bytes(32, 1)))),
                 MembershipError::equivocation);
  EXPECT_FAILURE(replica.initializeGroup(grown), MembershipError::rollback);
  const auto withoutA = narrowed.changingMembers({GroupMember(b.identity, DevicePermissions::all)}, a.identity);
  EXPECT_FAILURE(replica.initializeGroup(withoutA), MembershipError::notMember);
  EXPECT_EQ(rawGroups(), before);
}

TEST_F(GroupRecord, MisplacedOrDamagedRecords) {
  auto replica = a.open();
  const auto other = GroupSetup::create(a.identity);
  replica.initializeGroup(founded);
  replica.initializeGroup(other);
  const auto id = founded.membership().anchor().group;
  const auto otherId = other.membership().anchor().group;

  // Sealed for this row, but naming another group.
  replace(stored(otherId), id);
  EXPECT_FAILURE(replica.group(id), ReplicaStoreError::corrupt);
  // Copied from another row as it is, just after that row was read.
  replica.group(otherId);
  {
    ReplicaDatabase database(a.file());
    database.run("UPDATE groups SET sealed=(SELECT sealed FROM groups WHERE id=?) WHERE id=?",
                 {ReplicaValue::text(otherId.text()), ReplicaValue::text(id.text())});
  }
  EXPECT_FAILURE(replica.group(id), crypto::CryptoError::authenticationFailure);
  // A key that is not 256 bits.
  auto shortKey = stored(otherId);
  shortKey.master.pop_back();
  replace(shortKey, otherId);
  EXPECT_FAILURE(replica.group(otherId), ReplicaStoreError::corrupt);
}

// The store keeps the record it read last; a record written since, by this
// store or another connection, is what the next read gives.
TEST_F(GroupRecord, ARecordChangedSinceTheLastReadIsReadAgain) {
  auto replica = a.open();
  replica.initializeGroup(founded);
  const auto id = founded.membership().anchor().group;
  const auto learned = [&] {
    LearningModel model(LearningCapacityProfiles::expanded10000());
    model.merge(replica.learningArchive(id));
    return model.entries().size();
  };
  EXPECT_EQ(learned(), 0u);

  auto record = stored(id);
  record.learning.record("mo", "墨", "device-a");
  replace(record, id);
  EXPECT_EQ(learned(), 1u);

  // Rewritten with the same content: new sealed bytes, the same group.
  replace(stored(id), id);
  EXPECT_EQ(learned(), 1u);

  const auto grown = founded.changingMembers(both, a.identity);
  replica.initializeGroup(grown);
  EXPECT_EQ(replica.group(id).membership().digest(), grown.membership().digest());
  EXPECT_EQ(learned(), 1u);

  {
    ReplicaDatabase database(a.file());
    Bytes damaged = database.blobs("SELECT sealed FROM groups WHERE id=?", {ReplicaValue::text(id.text())}).at(0);
    damaged.back() ^= 1;
    database.run("UPDATE groups SET sealed=? WHERE id=?",
                 {ReplicaValue::blob(std::move(damaged)), ReplicaValue::text(id.text())});
  }
  EXPECT_FAILURE(replica.group(id), crypto::CryptoError::authenticationFailure);
}

TEST_F(GroupRecord, TextIsTheTreeFormOfEarlierRecords) {
  auto replica = a.open();
  replica.initializeGroup(founded);
  auto record = stored(founded.membership().anchor().group);
  record.learning.record("mo zhou", "墨舟", "device-a");
  record.clipboard.push_back({uuidOf(1), b.identity.device(), "剪\"贴", 1000, uuidOf(3)});
  // The form records were written in before they were streamed.
  json::Value items = json::Value::array();
  for (const auto& item : record.clipboard) items.push_back(item.toJson());
  json::Value tree = {{"anchor", record.anchor.toJson()},          {"membership", record.membership.toJson()},
                      {"master", encoding::base64(record.master)}, {"learning", record.learning.stored()},
                      {"ledger", record.ledger.toJson()},          {"clipboard", items}};
  EXPECT_EQ(record.toText(), json::write(tree));
  const auto read = StoredGroup::fromText(json::write(tree));
  EXPECT_EQ(read.toText(), json::write(tree));
  EXPECT_EQ(read.clipboard, record.clipboard);

  const auto refused = [&](json::Value damaged) { return StoredGroup::fromText(json::write(damaged)); };
  json::Value noLedger = tree;
  noLedger.erase("ledger");
  EXPECT_FAILURE(refused(noLedger), json::JsonError::missingKey);
  json::Value badLearning = tree;
  badLearning["learning"] = json::Value::array();
  EXPECT_FAILURE(refused(badLearning), json::JsonError::wrongType);
  // The first member in reading order decides, wherever it stands in the text.
  json::Value twoFaults = badLearning;
  twoFaults["anchor"] = 1;
  EXPECT_FAILURE(refused(twoFaults), json::JsonError::wrongType);
  EXPECT_FAILURE(StoredGroup::fromText(json::write(tree) + "]"), json::JsonError::malformed);
}

TEST(ReceivedClipboard, JsonForm) {
  const ReceivedClipboard plain{uuidOf(1), uuidOf(2), "剪贴", 1000, std::nullopt};
  const auto json = plain.toJson();
  EXPECT_FALSE(json.contains("wireEvent"));
  EXPECT_EQ(plain.eventID(), uuidOf(1));
  EXPECT_EQ(ReceivedClipboard::fromJson(json), plain);
  const ReceivedClipboard carried{uuidOf(1), uuidOf(2), "剪贴", 1000, uuidOf(3)};
  EXPECT_EQ(carried.eventID(), uuidOf(3));
  EXPECT_EQ(carried.toJson()["wireEvent"], uuidOf(3).text());
  EXPECT_EQ(ReceivedClipboard::fromJson(carried.toJson()), carried);
  EXPECT_NE(plain, carried);
}

}  // namespace
}  // namespace quillix

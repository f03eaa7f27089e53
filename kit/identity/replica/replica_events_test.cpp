#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/identity_store_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "kit/identity/replica/stored_group.h"
#include "kit/identity/stored_device_identity.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/raw_database.h"
#include "testing/replica_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t now = 1'800'000'000;

Bytes learningPayload(const std::string& text) {
  LearningModel model(LearningCapacityProfiles::expanded10000());
  model.record("mo", text, "device-a");
  return model.exported();
}

// Device A founds a group and admits device B; both replicas hold the setup.
class TwoDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    grown = founded.changingMembers({GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, bPermissions())},
                                    a.identity);
    replicaA.initializeGroup(*grown);
    replicaB.initializeGroup(*grown);
  }
  virtual DevicePermissions bPermissions() const { return DevicePermissions::all; }
  encoding::Uuid group() const { return founded.membership().anchor().group; }
  SecureEnvelope send(const std::string& text, const encoding::Uuid& event, std::uint64_t at = now) {
    return replicaA.enqueue(bytesOf(text), SyncDomain::clipboard, group(), true, at, event);
  }
  std::vector<std::string> textsAtB(std::uint64_t at = now) {
    std::vector<std::string> out;
    for (const auto& item : replicaB.clipboard(group(), at)) out.push_back(item.text);
    return out;
  }

  testing::TemporaryHome home;
  testing::ReplicaDevice a{home.root(), "device-a"};
  testing::ReplicaDevice b{home.root(), "device-b"};
  SecureReplicaStore replicaA = a.open();
  SecureReplicaStore replicaB = b.open();
  GroupSetup founded = GroupSetup::create(a.identity);
  std::optional<GroupSetup> grown;
};

TEST_F(TwoDevices, ClipboardTravelsOnceAndComesBackAsOwn) {
  const auto envelope = send("你好", uuidOf(0xE1));
  EXPECT_EQ(envelope.sequence, 1u);
  EXPECT_EQ(envelope.expiresAt, now + 600);
  const auto wires = replicaA.pendingMessages(group(), {SyncDomain::clipboard}, now);
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(wires[0], envelope.encoded());

  EXPECT_EQ(replicaB.receive(wires[0], now + 1, true), ReceiveOutcome::applied);
  EXPECT_EQ(replicaB.receive(wires[0], now + 2, true), ReceiveOutcome::duplicate);
  const auto items = replicaB.clipboard(group(), now + 3);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "你好");
  EXPECT_EQ(items[0].sender, a.identity.device());
  EXPECT_EQ(items[0].eventID(), uuidOf(0xE1));
  EXPECT_TRUE(replicaB.clipboard(group(), now + 600).empty());

  // Its own event back at A is recorded, not applied.
  EXPECT_EQ(replicaA.receive(wires[0], now + 1, true), ReceiveOutcome::ignoredOwnMessage);
  EXPECT_EQ(replicaA.receive(wires[0], now + 1, true), ReceiveOutcome::duplicate);
  EXPECT_TRUE(replicaA.clipboard(group(), now + 1).empty());

  replicaA.acknowledgeSent(uuidOf(0xE1));
  replicaA.acknowledgeSent(uuidOf(0xE9));  // no row: fine
  EXPECT_TRUE(replicaA.pendingMessages(now).empty());

  EXPECT_FAILURE(replicaA.enqueue(bytesOf("x"), SyncDomain::clipboard, group(), false, now, uuidOf(0xE2)),
                 ReplicaStoreError::sharingDisabled);
  EXPECT_FAILURE(replicaB.receive(bytesOf("not even JSON"), now, false), ReplicaStoreError::sharingDisabled);
  EXPECT_FAILURE(replicaA.enqueue(bytesOf("x"), SyncDomain::clipboard, uuidOf(0x77), true, now, uuidOf(0xE2)),
                 ReplicaStoreError::missingGroup);
}

TEST_F(TwoDevices, EnqueueRules) {
  const auto first = send("one", uuidOf(0xE1));
  const auto again = send("one", uuidOf(0xE1), now + 5);
  EXPECT_EQ(again.encoded(), first.encoded());
  EXPECT_EQ(replicaA.pendingMessages(now).size(), 1u);
  EXPECT_FAILURE(send("two", uuidOf(0xE1)), ReplicaStoreError::corrupt);

  struct Case {
    std::string name;
    SyncDomain domain;
    std::optional<std::uint64_t> expiresAt;
    std::optional<std::uint64_t> expected;  // nothing: expired
  };
  const std::vector<Case> cases{
      {"clipboard for 600 s", SyncDomain::clipboard, now + 600, now + 600},
      {"clipboard for 601 s", SyncDomain::clipboard, now + 601, std::nullopt},
      {"clipboard expiring now", SyncDomain::clipboard, now, std::nullopt},
      {"learning by default", SyncDomain::learning, std::nullopt, now + 604'800},
      {"learning for 604,801 s", SyncDomain::learning, now + 604'801, std::nullopt},
  };
  unsigned n = 0x100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes payload = c.domain == SyncDomain::clipboard ? bytesOf("x") : learningPayload("墨");
    if (c.expected) {
      EXPECT_EQ(replicaA.enqueue(payload, c.domain, group(), true, now, uuidOf(++n), c.expiresAt).expiresAt, *c.expected);
    } else {
      EXPECT_FAILURE(replicaA.enqueue(payload, c.domain, group(), true, now, uuidOf(++n), c.expiresAt),
                     SyncSecurityError::expired);
    }
  }
  // A payload refused after its number was reserved uses the number up.
  const auto before = send("before", uuidOf(0xE3));
  EXPECT_FAILURE(send(std::string(65'537, 'a'), uuidOf(0xE4)), SyncSecurityError::invalidPayload);
  EXPECT_EQ(send("after", uuidOf(0xE5)).sequence, before.sequence + 2);
  // The group's learning holds what this device sent.
  EXPECT_NE(replicaA.learningArchive(group()), LearningModel(LearningCapacityProfiles::expanded10000()).exported());
}

TEST_F(TwoDevices, OutboxLimitsAndBatches) {
  for (unsigned i = 0; i < 255; ++i) send("x", uuidOf(0x1000 + i), i < 10 ? now - 500 : now);
  EXPECT_NO_THROW(send("x", uuidOf(0x2000)));
  EXPECT_FAILURE(send("x", uuidOf(0x2001)), ReplicaStoreError::quota);
  // Ten rows expire at now + 100 and make room.
  EXPECT_NO_THROW(send("x", uuidOf(0x2001), now + 100));

  EXPECT_TRUE(replicaA.pendingMessages(group(), {}, now + 100).empty());
  const auto batch = replicaA.pendingMessages(group(), {SyncDomain::clipboard, SyncDomain::clipboard}, now + 100);
  ASSERT_EQ(batch.size(), 8u);
  EXPECT_EQ(SecureEnvelope::decode(batch[0]).event, uuidOf(0x1000 + 10));
  EXPECT_EQ(SecureEnvelope::decode(batch[7]).event, uuidOf(0x1000 + 17));
  EXPECT_TRUE(replicaA.pendingMessages(group(), {SyncDomain::learning, SyncDomain::learning}, now + 100).empty());
  EXPECT_TRUE(replicaA.pendingMessages(uuidOf(0x77), {SyncDomain::clipboard}, now + 100).empty());
  EXPECT_EQ(replicaA.pendingMessages(now + 100), batch);
  EXPECT_TRUE(replicaA.pendingMessages(now + 700).empty());
}

TEST_F(TwoDevices, InboxRefusalsAndTrim) {
  const auto envelope = send("one", uuidOf(0xE1));
  EXPECT_EQ(replicaB.receive(envelope.encoded(), now, true), ReceiveOutcome::applied);
  // The same event again under a sequence the ledger does not know.
  replicaA.acknowledgeSent(uuidOf(0xE1));
  const auto resent = send("other", uuidOf(0xE1));
  const auto before = textsAtB();
  EXPECT_FAILURE(replicaB.receive(resent.encoded(), now, true), SyncSecurityError::invalidEnvelope);
  // And under the sequence already seen, with other content.
  const auto trust = grown->membership().trust(SyncDomain::clipboard);
  const auto forged = SecureMessage::seal(bytesOf("forged"), SyncDomain::clipboard, grown->key(), a.identity.signingKey(),
                                          trust, a.identity.device(), uuidOf(0xE1), envelope.sequence, now, now + 600);
  EXPECT_FAILURE(replicaB.receive(forged.encoded(), now, true), SyncSecurityError::replay);
  EXPECT_EQ(textsAtB(), before);

  // Thirty-three items keep the newest thirty-two.
  for (unsigned i = 0; i < 33; ++i) replicaB.receive(send("item " + std::to_string(i), uuidOf(0x300 + i)).encoded(), now, true);
  auto texts = textsAtB();
  ASSERT_EQ(texts.size(), 32u);
  EXPECT_EQ(texts.front(), "item 1");
  // Sixteen items of 64 KiB fill 1 MiB exactly; a few more bytes push the oldest out.
  for (unsigned i = 0; i < 16; ++i) {
    replicaB.receive(send(std::string(65'536, 'a' + i % 26), uuidOf(0x400 + i)).encoded(), now, true);
  }
  EXPECT_EQ(textsAtB().size(), 16u);
  replicaB.receive(send("tail", uuidOf(0x500)).encoded(), now, true);
  texts = textsAtB();
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts.back(), "tail");
  EXPECT_EQ(texts.front()[0], 'b');
}

TEST_F(TwoDevices, AHostileCarrier) {
  std::vector<Bytes> wires;
  for (unsigned i = 0; i < 6; ++i) wires.push_back(send("w" + std::to_string(i), uuidOf(0x600 + i)).encoded());
  for (auto it = wires.rbegin(); it != wires.rend(); ++it) EXPECT_EQ(replicaB.receive(*it, now, true), ReceiveOutcome::applied);
  for (const auto& wire : wires) EXPECT_EQ(replicaB.receive(wire, now, true), ReceiveOutcome::duplicate);

  // Every one-byte change of a fresh wire: refused with the store unchanged,
  // or read back as the very same envelope.
  const auto original = send("flip me", uuidOf(0x700));
  const Bytes wire = original.encoded();
  const auto texts = textsAtB();
  for (std::size_t i = 0; i < wire.size(); ++i) {
    Bytes changed = wire;
    changed[i] ^= 0x01;
    bool same = false;
    try {
      same = SecureEnvelope::decode(changed).encoded() == wire;
    } catch (const std::exception&) {
    }
    if (same) continue;
    EXPECT_ANY_THROW(replicaB.receive(changed, now, true)) << "byte " << i;
  }
  EXPECT_EQ(textsAtB(), texts);
  EXPECT_EQ(replicaB.receive(wire, now, true), ReceiveOutcome::applied);
  Bytes truncated(wire.begin(), wire.end() - 1);
  EXPECT_ANY_THROW(replicaB.receive(truncated, now, true));
  Bytes enlarged = wire;
  enlarged.resize(SecureEnvelope::maximumWireBytes + 1, ' ');
  EXPECT_FAILURE(replicaB.receive(enlarged, now, true), SyncSecurityError::invalidEnvelope);

  // A wire of the epoch before a member change.
  const auto old = send("old epoch", uuidOf(0x800));
  const auto next = grown->changingMembers(grown->membership().statement().members, a.identity);
  replicaB.initializeGroup(next);
  EXPECT_FAILURE(replicaB.receive(old.encoded(), now, true), SyncSecurityError::wrongGroupOrEpoch);
  EXPECT_EQ(textsAtB().size(), texts.size() + 1);
}

TEST_F(TwoDevices, ARestoredIdentityNeverRepeatsASequence) {
  send("1", uuidOf(0x901));
  const Bytes restoredRecord = *a.secrets->read();
  const Bytes restoredMark = files::read(a.vault->highWaterFile(), 4096);
  const auto second = send("2", uuidOf(0x902));
  const auto third = send("3", uuidOf(0x903));

  // The keychain record alone comes back from a backup.
  a.secrets->replace(restoredRecord);
  EXPECT_GT(send("4", uuidOf(0x904)).sequence, third.sequence);
  // Record and mark both: the outbox still remembers.
  a.secrets->replace(restoredRecord);
  files::writeAtomically(a.vault->highWaterFile(), restoredMark);
  const auto fifth = send("5", uuidOf(0x905));
  EXPECT_GT(fifth.sequence, third.sequence + 1);
  // And once the outbox is empty, the ledger of its own returned events.
  for (const auto& wire : replicaA.pendingMessages(now)) replicaA.receive(wire, now, true);
  for (unsigned e = 0x901; e <= 0x905; ++e) replicaA.acknowledgeSent(uuidOf(e));
  ASSERT_TRUE(replicaA.pendingMessages(now).empty());
  a.secrets->replace(restoredRecord);
  files::writeAtomically(a.vault->highWaterFile(), restoredMark);
  EXPECT_GT(send("6", uuidOf(0x906)).sequence, fifth.sequence);
  (void)second;
}

TEST_F(TwoDevices, EnqueueIsBusyWhileAnotherProcessHoldsTheIdentity) {
  testing::ChildProcess holder([&](testing::Channel& channel) {
    files::FileLock held = files::FileLock::tryAcquire(a.vault->lockFile());
    channel.write("L");
    channel.read(1);
    return 0;
  });
  ASSERT_EQ(holder.channel().read(1), "L");
  const Bytes record = *a.secrets->read();
  EXPECT_FAILURE(send("x", uuidOf(0xA01)), IdentityStoreError::busy);
  EXPECT_TRUE(replicaA.pendingMessages(now).empty());
  EXPECT_EQ(*a.secrets->read(), record);
  holder.channel().write("R");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(send("x", uuidOf(0xA01)).sequence, 1u);
}

TEST_F(TwoDevices, TwoProcessesNeverShareASequence) {
  testing::ChildProcess other([&](testing::Channel& channel) {
    // Its own connection; opening loads the identity, which may meet the
    // parent's reservation and be refused at once.
    std::optional<SecureReplicaStore> replica;
    while (!replica) {
      try {
        replica.emplace(a.directory, a.vault);
      } catch (const Failure<IdentityStoreError>&) {
      } catch (const Failure<ReplicaStoreError>&) {
        // SQLite kept the other process's lock longer than its timeout
      }
    }
    std::string out;
    for (unsigned i = 0; i < 20;) {
      try {
        out += std::to_string(
                   replica->enqueue(bytesOf("child"), SyncDomain::clipboard, group(), true, now, uuidOf(0xC00 + i)).sequence) +
               " ";
        ++i;
      } catch (const Failure<ReplicaStoreError>&) {
        // SQLite kept the other process's write lock longer than its timeout
      } catch (const Failure<IdentityStoreError>&) {
        // the other process was loading the identity: never waited for
      }
    }
    channel.write(out);
    return 0;
  });
  std::vector<std::uint64_t> sequences;
  for (unsigned i = 0; i < 20;) {
    try {
      sequences.push_back(send("parent", uuidOf(0xD00 + i)).sequence);
      ++i;
    } catch (const Failure<ReplicaStoreError>&) {
    } catch (const Failure<IdentityStoreError>&) {
    }
  }
  std::istringstream child(other.channel().readAll());
  for (std::uint64_t s; child >> s;) sequences.push_back(s);
  EXPECT_EQ(other.wait(), 0);
  ASSERT_EQ(sequences.size(), 40u);
  std::sort(sequences.begin(), sequences.end());
  EXPECT_EQ(std::adjacent_find(sequences.begin(), sequences.end()), sequences.end());
}

// Runs `operation` until it gets past the other process's locks: SQLite's
// busy answer and a held identity are retried, any other failure is thrown.
template <typename Operation>
void retryingBusy(Operation operation) {
  for (;;) {
    try {
      operation();
      return;
    } catch (const ReplicaDatabaseFailure& failure) {
      if ((failure.code() & 0xff) != 5) throw;
    } catch (const Failure<IdentityStoreError>& failure) {
      if (failure.error() != IdentityStoreError::busy) throw;
    }
  }
}

// Opens a connection of its own and queues `count` events through it.
void queueThroughOwnConnection(const testing::ReplicaDevice& device, const encoding::Uuid& group, unsigned first,
                               unsigned count) {
  std::optional<SecureReplicaStore> replica;
  retryingBusy([&] { replica.emplace(device.directory, device.vault); });
  for (unsigned i = 0; i < count; ++i) {
    retryingBusy([&] { replica->enqueue(bytesOf("clip"), SyncDomain::clipboard, group, true, now, uuidOf(first + i)); });
  }
}

TEST(ReplicaUnderTwoProcesses, OpeningTogetherKeepsEveryEventAndASoundFile) {
  testing::TemporaryHome home;
  const testing::ReplicaDevice device(home.root(), "device-a");
  const GroupSetup setup = GroupSetup::create(device.identity);
  const encoding::Uuid group = setup.membership().anchor().group;
  device.open().initializeGroup(setup);
  // Both start from no open connection, at about the same moment.
  const auto queueing = [&](unsigned first) {
    return [&device, group, first](testing::Channel& channel) {
      channel.read(1);
      queueThroughOwnConnection(device, group, first, 120);
      return 0;
    };
  };
  testing::ChildProcess one(queueing(0x1000));
  testing::ChildProcess two(queueing(0x2000));
  one.channel().write("G");
  two.channel().write("G");
  EXPECT_EQ(one.wait(), 0);
  EXPECT_EQ(two.wait(), 0);
  testing::RawDatabase raw(device.file());
  EXPECT_EQ(raw.texts("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(raw.texts("SELECT CAST(count(*) AS TEXT) FROM outbox"), std::vector<std::string>{"240"});
}

TEST_F(TwoDevices, LearningOfAnOlderProfileIsUpgradedOnlyWhenAsked) {
  const auto replaceLearning = [&](const LearningModel& model) {
    auto record = a.storedGroup(group());
    record.learning = model;
    a.replaceGroup(record, group());
  };
  const auto rawRecord = [&] { return ReplicaDatabase(a.file()).blobs("SELECT sealed FROM groups").at(0); };
  LearningModel legacy(LearningCapacityProfiles::legacy5000());
  legacy.record("mo", "墨", "device-a");
  replaceLearning(legacy);
  LearningModel upgraded = legacy;
  upgraded.upgradeCapacity(LearningCapacityProfiles::expanded10000());

  const Bytes stored = rawRecord();
  EXPECT_EQ(replicaA.learningArchive(group()), upgraded.exported());
  EXPECT_NE(replicaA.learningArchive(group()), legacy.exported());
  EXPECT_EQ(rawRecord(), stored);
  replicaA.migrateLearningCapacity(group());
  const Bytes migrated = rawRecord();
  EXPECT_NE(migrated, stored);
  replicaA.migrateLearningCapacity(group());
  EXPECT_EQ(rawRecord(), migrated);
  EXPECT_EQ(replicaA.learningArchive(group()), upgraded.exported());
}

TEST_F(TwoDevices, AnotherProcessHoldingTheDatabaseMakesAnOperationBusy) {
  testing::ChildProcess holder([&](testing::Channel& channel) {
    ReplicaDatabase own(a.file());
    own.transaction([&] {
      own.run("DELETE FROM outbox");
      channel.write("L");
      channel.read(1);
    });
    return 0;
  });
  ASSERT_EQ(holder.channel().read(1), "L");
  const Bytes record = *a.secrets->read();
  try {
    send("x", uuidOf(0xA11));
    ADD_FAILURE() << "queued while another process held the database";
  } catch (const ReplicaDatabaseFailure& failure) {
    EXPECT_EQ(failure.code(), 5);
  }
  EXPECT_EQ(*a.secrets->read(), record);  // no number reserved
  holder.channel().write("R");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(send("x", uuidOf(0xA11)).sequence, 1u);
}

class TwoDevicesWithoutClipboardAtB : public TwoDevices {
  DevicePermissions bPermissions() const override { return DevicePermissions::learning; }
};

TEST_F(TwoDevicesWithoutClipboardAtB, AClipboardWireIsNotForB) {
  const Bytes wire = send("x", uuidOf(0xB01)).encoded();
  EXPECT_FAILURE(replicaB.receive(wire, now, true), MembershipError::notMember);
  EXPECT_TRUE(textsAtB().empty());
  const auto learning = replicaA.enqueue(learningPayload("舟"), SyncDomain::learning, group(), true, now, uuidOf(0xB02));
  EXPECT_EQ(replicaB.receive(learning.encoded(), now, true), ReceiveOutcome::applied);
  EXPECT_EQ(replicaB.learningArchive(group()), replicaA.learningArchive(group()));
}

}  // namespace
}  // namespace quillix

#include <algorithm>
#include <string>

#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/group_learning.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "platform/crypto/sha256.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t maximumClipboardItems = 32;
constexpr std::size_t maximumClipboardBytes = 1'048'576;

void dropExpired(std::vector<ReceivedClipboard>& items, std::uint64_t now) {
  std::erase_if(items, [&](const ReceivedClipboard& item) { return item.expiresAt <= now; });
}

void trimOldest(std::vector<ReceivedClipboard>& items) {
  std::size_t bytes = 0;
  for (const auto& item : items) bytes += item.text.size();
  std::size_t drop = 0;
  while (items.size() - drop > maximumClipboardItems || bytes > maximumClipboardBytes) {
    bytes -= items[drop].text.size();
    ++drop;
  }
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

ReceiveOutcome SecureReplicaStore::receive(ByteView wire, std::uint64_t now, bool receivingEnabled) {
  if (!receivingEnabled) fail(ReplicaStoreError::sharingDisabled);
  const SecureEnvelope envelope = SecureEnvelope::decode(wire);
  return database_.transaction([&] {
    StoredGroup record = loadGroup(envelope.group);
    const GroupSetup setup = record.setup();
    const GroupMember& self = setup.membership().member(identity_.device());
    if (!self.permissions.contains(permissionOf(envelope.domain))) fail(MembershipError::notMember);

    Bytes digestInput = envelope.header();
    digestInput.insert(digestInput.end(), envelope.ciphertext.begin(), envelope.ciphertext.end());
    const Bytes digest = crypto::sha256(digestInput);
    const std::vector<ReplicaValue> key{ReplicaValue::text(envelope.group.text()),
                                        ReplicaValue::text(envelope.sender.text()),
                                        ReplicaValue::text(envelope.event.text())};
    const auto earlier = database_.blobs("SELECT digest FROM receipts WHERE group_id=? AND sender=? AND event=?", key);

    OpenedSyncMessage opened;
    try {
      opened = SecureMessage::open(envelope, setup.key(), setup.membership().trust(envelope.domain), record.ledger, now);
    } catch (const Failure<SyncSecurityError>& failure) {
      if (failure.error() == SyncSecurityError::replay && !earlier.empty() && earlier.front() == digest) {
        return ReceiveOutcome::duplicate;
      }
      throw;
    }
    if (!earlier.empty()) fail(SyncSecurityError::invalidEnvelope);

    dropExpired(record.clipboard, now);
    const bool own = envelope.sender == identity_.device();
    if (!own) {
      if (envelope.domain == SyncDomain::clipboard) {
        const std::string text = textOf(opened.payload);
        if (!text::isValidUtf8(text)) fail(SyncSecurityError::invalidPayload);
        record.clipboard.push_back({envelope.event, envelope.sender, text, envelope.expiresAt, std::nullopt});
        trimOldest(record.clipboard);
      } else {
        upgradeGroupLearning(record.learning);
        record.learning.merge(opened.payload);
      }
    }
    record.ledger = std::move(opened.ledger);
    std::vector<ReplicaValue> receipt = key;
    receipt.push_back(ReplicaValue::text(std::to_string(envelope.epoch)));
    receipt.push_back(ReplicaValue::text(std::to_string(envelope.sequence)));
    receipt.push_back(ReplicaValue::blob(digest));
    receipt.push_back(ReplicaValue::time(envelope.expiresAt));
    database_.run("INSERT INTO receipts(group_id,sender,event,epoch,sequence,digest,expires) VALUES(?,?,?,?,?,?,?)",
                  receipt);
    writeGroup(record);
    database_.run("DELETE FROM receipts WHERE expires<=?", {ReplicaValue::time(now)});
    return own ? ReceiveOutcome::ignoredOwnMessage : ReceiveOutcome::applied;
  });
}

void SecureReplicaStore::migrateLearningCapacity(const encoding::Uuid& group) {
  database_.transaction([&] {
    if (readGroup(group).learning.capacityProfile() == LearningCapacityProfiles::expanded10000()) return;
    StoredGroup record = loadGroup(group);
    upgradeGroupLearning(record.learning);
    writeGroup(record);
  });
}

Bytes SecureReplicaStore::learningArchive(const encoding::Uuid& group) {
  return database_.transaction([&] {
    const LearningModel& learning = readGroup(group).learning;
    if (learning.capacityProfile() == LearningCapacityProfiles::expanded10000()) {
      if (!lastRead_->learningArchive) lastRead_->learningArchive = learning.exported();
      return *lastRead_->learningArchive;
    }
    LearningModel copy = learning;
    upgradeGroupLearning(copy);
    return copy.exported();
  });
}

std::vector<ReceivedClipboard> SecureReplicaStore::clipboard(const encoding::Uuid& group, std::uint64_t now) {
  return database_.transaction([&] {
    StoredGroup record = loadGroup(group);
    dropExpired(record.clipboard, now);
    writeGroup(record);
    return record.clipboard;
  });
}

}  // namespace quillix

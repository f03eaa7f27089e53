#include <charconv>
#include <set>
#include <string>

#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/replica/group_learning.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/secure_replica_store.h"

namespace quillix {
namespace {

constexpr std::int64_t maximumOutboxRows = 256;
constexpr std::int64_t maximumOutboxBytes = 33'554'432;
constexpr std::uint64_t largestTime = 9'223'372'036'854'775'807;

std::uint64_t lifetimeOf(SyncDomain domain) { return domain == SyncDomain::clipboard ? 600 : 604'800; }

std::int64_t onlyRow(const std::vector<std::int64_t>& rows) {
  if (rows.empty()) fail(ReplicaStoreError::corrupt);
  return rows.front();
}

std::uint64_t decimal(const Bytes& text) {
  std::uint64_t value = 0;
  const auto* begin = reinterpret_cast<const char*>(text.data());
  const auto [end, error] = std::from_chars(begin, begin + text.size(), value);
  if (error != std::errc() || end != begin + text.size()) fail(ReplicaStoreError::corrupt);
  return value;
}

}  // namespace

void SecureReplicaStore::deleteExpiredOutbox(std::uint64_t now) {
  database_.run("DELETE FROM outbox WHERE expires<=?", {ReplicaValue::time(now)});
}

// The largest sequence this replica knows this device used: its queued
// rows in every group and its own windows in the group's ledger.
std::uint64_t SecureReplicaStore::largestOwnSequence(const StoredGroup& record) {
  const std::string device = identity_.device().text();
  std::uint64_t largest = record.ledger.highestOf(device);
  for (const Bytes& text : database_.blobs("SELECT CAST(sequence AS BLOB) FROM outbox WHERE sender=?",
                                           {ReplicaValue::text(device)})) {
    largest = std::max(largest, decimal(text));
  }
  return largest;
}

SecureEnvelope SecureReplicaStore::enqueue(ByteView payload, SyncDomain domain, const encoding::Uuid& group,
                                           bool sharingEnabled, std::uint64_t now, const encoding::Uuid& event,
                                           std::optional<std::uint64_t> expiresAt) {
  if (!sharingEnabled) fail(ReplicaStoreError::sharingDisabled);
  return database_.transaction([&] {
    StoredGroup record = loadGroup(group);
    const GroupSetup setup = record.setup();
    const SyncTrust trust = setup.membership().trust(domain);
    deleteExpiredOutbox(now);

    const auto queued = database_.blobs("SELECT wire FROM outbox WHERE event=?", {ReplicaValue::text(event.text())});
    if (!queued.empty()) {
      SecureEnvelope stored = SecureEnvelope::decode(queued.front());
      if (stored.group != group || stored.domain != domain || stored.sender != identity_.device()) {
        fail(ReplicaStoreError::corrupt);
      }
      const auto opened = SecureMessage::open(stored, setup.key(), trust, ReplayLedger(), now);
      if (!std::equal(opened.payload.begin(), opened.payload.end(), payload.begin(), payload.end())) {
        fail(ReplicaStoreError::corrupt);
      }
      return stored;
    }

    if (onlyRow(database_.numbers("SELECT count(*) FROM outbox")) >= maximumOutboxRows) fail(ReplicaStoreError::quota);
    const std::uint64_t lifetime = lifetimeOf(domain);
    if (now > largestTime - lifetime) fail(ReplicaStoreError::corrupt);
    const std::uint64_t expiry = expiresAt.value_or(now + lifetime);
    if (expiry <= now || expiry - now > lifetime) fail(SyncSecurityError::expired);

    const auto reservation = vault_->reserveSequence(largestOwnSequence(record));
    if (reservation.identity.device() != identity_.device()) fail(ReplicaStoreError::corrupt);
    SecureEnvelope envelope =
        SecureMessage::seal(payload, domain, setup.key(), reservation.identity.signingKey(), trust, identity_.device(),
                            event, reservation.sequence, now, expiry);
    Bytes wire = envelope.encoded();
    const std::int64_t queuedBytes = onlyRow(database_.numbers("SELECT coalesce(sum(length(wire)),0) FROM outbox"));
    if (queuedBytes + static_cast<std::int64_t>(wire.size()) > maximumOutboxBytes) fail(ReplicaStoreError::quota);

    if (domain == SyncDomain::learning) {
      upgradeGroupLearning(record.learning);
      record.learning.merge(payload);
      writeGroup(record);
    }
    database_.run("INSERT INTO outbox(event,group_id,sender,epoch,sequence,expires,wire) VALUES(?,?,?,?,?,?,?)",
                  {ReplicaValue::text(event.text()), ReplicaValue::text(group.text()),
                   ReplicaValue::text(identity_.device().text()), ReplicaValue::text(std::to_string(envelope.epoch)),
                   ReplicaValue::text(std::to_string(envelope.sequence)), ReplicaValue::time(expiry),
                   ReplicaValue::blob(std::move(wire))});
    return envelope;
  });
}

std::vector<Bytes> SecureReplicaStore::pendingMessages(const encoding::Uuid& group, const std::vector<SyncDomain>& domains,
                                                       std::uint64_t now) {
  return database_.transaction([&] {
    deleteExpiredOutbox(now);
    std::set<std::uint8_t> raw;
    for (SyncDomain domain : domains) raw.insert(static_cast<std::uint8_t>(domain));
    if (raw.empty()) return std::vector<Bytes>();
    // Only the number of placeholders is built here; every value is bound.
    std::string sql =
        "SELECT wire FROM outbox WHERE group_id=? AND json_extract(CAST(wire AS TEXT),'$.domain') IN (";
    std::vector<ReplicaValue> values{ReplicaValue::text(group.text())};
    for (std::uint8_t value : raw) {
      sql += values.size() == 1 ? "?" : ",?";
      values.push_back(ReplicaValue::number(value));
    }
    sql += ") ORDER BY rowid LIMIT 8";
    return database_.blobs(sql, values);
  });
}

std::vector<Bytes> SecureReplicaStore::pendingMessages(std::uint64_t now) {
  return database_.transaction([&] {
    deleteExpiredOutbox(now);
    return database_.blobs("SELECT wire FROM outbox ORDER BY rowid LIMIT 8");
  });
}

void SecureReplicaStore::acknowledgeSent(const encoding::Uuid& event) {
  database_.transaction([&] { database_.run("DELETE FROM outbox WHERE event=?", {ReplicaValue::text(event.text())}); });
}

}  // namespace quillix

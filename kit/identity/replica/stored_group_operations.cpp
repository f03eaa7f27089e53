#include <algorithm>
#include <string>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "kit/identity/replica/stored_group.h"

namespace quillix {
namespace {

constexpr const char* groupKind = "group";
constexpr std::size_t maximumGroups = 16;

std::int64_t onlyCount(const std::vector<std::int64_t>& rows) {
  if (rows.empty()) fail(ReplicaStoreError::corrupt);
  return rows.front();
}

}  // namespace

const StoredGroup& SecureReplicaStore::readGroup(const encoding::Uuid& id) {
  auto rows = database_.blobs("SELECT sealed FROM groups WHERE id=?", {ReplicaValue::text(id.text())});
  if (rows.empty()) fail(ReplicaStoreError::missingGroup);
  if (lastRead_ && lastRead_->id == id && lastRead_->sealed == rows.front()) return lastRead_->record;
  lastRead_.reset();
  StoredGroup record = StoredGroup::fromText(records_.openText(rows.front(), groupKind, id));
  if (record.anchor.group != id) fail(ReplicaStoreError::corrupt);
  record.setup();
  // The stored learning must still read under the current profile.
  LearningModel check(LearningCapacityProfiles::expanded10000());
  check.merge(record.learning.exported());
  lastRead_.emplace(ReadGroup{id, std::move(rows.front()), std::move(record), std::nullopt});
  return lastRead_->record;
}

void SecureReplicaStore::writeGroup(const StoredGroup& record) {
  const Bytes sealed = records_.sealText(record.toText(), groupKind, record.anchor.group);
  database_.run("INSERT INTO groups(id,sealed) VALUES(?,?) ON CONFLICT(id) DO UPDATE SET sealed=excluded.sealed",
                {ReplicaValue::text(record.anchor.group.text()), ReplicaValue::blob(sealed)});
}

void SecureReplicaStore::saveGroup(const GroupSetup& setup) {
  StoredGroup next = StoredGroup::fresh(setup);
  const encoding::Uuid& id = next.anchor.group;
  const std::string idText = id.text();
  if (onlyCount(database_.numbers("SELECT count(*) FROM groups WHERE id=?", {ReplicaValue::text(idText)})) == 0) {
    if (onlyCount(database_.numbers("SELECT count(*) FROM groups")) >= static_cast<std::int64_t>(maximumGroups)) {
      fail(ReplicaStoreError::quota);
    }
  } else {
    StoredGroup stored = loadGroup(id);
    const GroupSetup current = stored.setup();
    const VerifiedMembership verified = stored.anchor.verify(setup.membership().statement(), &current.membership());
    const bool sameEpoch = stored.membership.epoch == verified.statement().epoch;
    if (sameEpoch && stored.master != next.master) fail(MembershipError::equivocation);
    next.learning = std::move(stored.learning);
    const SyncTrust trusted = verified.trust(SyncDomain::clipboard);
    std::copy_if(stored.clipboard.begin(), stored.clipboard.end(), std::back_inserter(next.clipboard),
                 [&](const ReceivedClipboard& item) { return trusted.members.contains(item.sender); });
    if (sameEpoch) next.ledger = std::move(stored.ledger);
  }
  setup.membership().member(identity_.device());
  writeGroup(next);
  database_.run("DELETE FROM outbox WHERE group_id=? AND epoch!=?",
                {ReplicaValue::text(idText), ReplicaValue::text(std::to_string(next.membership.epoch))});
}

void SecureReplicaStore::initializeGroup(const GroupSetup& setup) {
  database_.transaction([&] { saveGroup(setup); });
}

GroupSetup SecureReplicaStore::group(const encoding::Uuid& id) {
  return database_.transaction([&] { return readGroup(id).setup(); });
}

}  // namespace quillix

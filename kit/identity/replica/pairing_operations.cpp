#include <algorithm>

#include "kit/identity/pairing/confirmation_code.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/rotation_packages.h"
#include "kit/identity/replica/secure_replica_store.h"

namespace quillix {
namespace {

constexpr const char* pendingKind = "pending";

std::optional<WrappedGroupKey> firstPackage(const std::vector<Bytes>& rows) {
  if (rows.empty()) return std::nullopt;
  return WrappedGroupKey::decode(rows.front());
}

}  // namespace

std::optional<StoredApproval> SecureReplicaStore::readPending(const encoding::Uuid& session) {
  const auto rows = database_.blobs("SELECT sealed FROM pending WHERE session=?", {ReplicaValue::text(session.text())});
  if (rows.empty()) return std::nullopt;
  return StoredApproval::fromJson(records_.open(rows.front(), pendingKind, session));
}

PendingPairingApproval SecureReplicaStore::unmovedApproval(const StoredApproval& stored) {
  PendingPairingApproval approval = stored.pending();
  const GroupSetup current = readGroup(approval.group().membership().anchor().group).setup();
  if (current.membership().digest() != approval.parentDigest()) fail(ReplicaStoreError::changedState);
  return approval;
}

PairApprovalView SecureReplicaStore::beginPairing(const PairRequest& request, const encoding::Uuid& group,
                                                  DevicePermissions permissions, std::uint64_t now) {
  return database_.transaction([&] {
    request.validate(now);
    database_.run("DELETE FROM pending WHERE expires<=?", {ReplicaValue::time(now)});

    if (const auto stored = readPending(request.session)) {
      const auto& members = stored->membership.members;
      const bool sameRequest = stored->membership.group == group &&
                               stored->challenge.packageTemplate().context == request.digest() &&
                               std::any_of(members.begin(), members.end(), [&](const GroupMember& member) {
                                 return member.device == request.member.device && member.permissions == permissions;
                               });
      if (!sameRequest) fail(PairingError::malformed);
      return PairApprovalView{request.session, stored->challenge, stored->code};
    }

    const GroupSetup current = readGroup(group).setup();
    const DeviceIdentity identity = vault_->load();
    const PendingPairingApproval approval = DevicePairing::beginApproval(request, current, identity, permissions, now);
    const Bytes sealed = records_.seal(StoredApproval::of(approval).toJson(), pendingKind, request.session);
    database_.run("INSERT INTO pending(session,group_id,expires,sealed) VALUES(?,?,?,?)",
                  {ReplicaValue::text(request.session.text()), ReplicaValue::text(group.text()),
                   ReplicaValue::time(approval.challenge().expiresAt()), ReplicaValue::blob(sealed)});
    return PairApprovalView{request.session, approval.challenge(), approval.confirmationCode()};
  });
}

PairApprovalView SecureReplicaStore::pendingApproval(const encoding::Uuid& session, std::uint64_t now) {
  return database_.transaction([&] {
    const auto rows = database_.blobs("SELECT sealed FROM pending WHERE session=? AND expires>?",
                                      {ReplicaValue::text(session.text()), ReplicaValue::time(now)});
    if (rows.empty()) fail(PairingError::expired);
    const StoredApproval stored = StoredApproval::fromJson(records_.open(rows.front(), pendingKind, session));
    return PairApprovalView{session, stored.challenge, stored.code};
  });
}

WrappedGroupKey SecureReplicaStore::finishPairing(const encoding::Uuid& session, std::string_view confirmedCode,
                                                  std::uint64_t now) {
  return database_.transaction([&] {
    if (auto granted = firstPackage(database_.blobs("SELECT wire FROM grants WHERE session=? AND expires>?",
                                                    {ReplicaValue::text(session.text()), ReplicaValue::time(now)}))) {
      return std::move(*granted);
    }
    const auto stored = readPending(session);
    if (!stored) fail(ReplicaStoreError::pairingConsumed);
    const PendingPairingApproval approval = unmovedApproval(*stored);
    const DeviceIdentity identity = vault_->load();
    FinishedPairingApproval finished = DevicePairing::finishApproval(approval, identity, confirmedCode, now);
    saveGroup(finished.group);
    database_.run("INSERT INTO grants(session,expires,wire) VALUES(?,?,?)",
                  {ReplicaValue::text(session.text()), ReplicaValue::time(finished.package.expiresAt),
                   ReplicaValue::blob(finished.package.encoded())});
    database_.run("DELETE FROM pending WHERE session=?", {ReplicaValue::text(session.text())});
    return std::move(finished.package);
  });
}

std::optional<WrappedGroupKey> SecureReplicaStore::completedGrant(const encoding::Uuid& session, std::uint64_t now) {
  return database_.transaction([&] {
    return firstPackage(database_.blobs("SELECT wire FROM grants WHERE session=? AND expires>?",
                                        {ReplicaValue::text(session.text()), ReplicaValue::time(now)}));
  });
}

AdmissionBundle SecureReplicaStore::stageAdmission(const encoding::Uuid& session, std::string_view confirmedCode,
                                                   std::uint64_t now) {
  const std::uint64_t expiresAt = replica::rotationExpiry(now);
  return database_.transaction([&] {
    const auto stored = readPending(session);
    if (!stored) fail(PairingError::expired);
    const PendingPairingApproval approval = unmovedApproval(*stored);
    const DeviceIdentity identity = vault_->load();
    FinishedPairingApproval finished = DevicePairing::finishApproval(approval, identity, confirmedCode, now);

    const SignedMembership& next = finished.group.membership().statement();
    std::vector<WrappedGroupKey> packages{finished.package};
    for (const GroupMember& member : next.members) {
      if (member.device == finished.package.recipient) continue;
      packages.push_back(replica::rotationPackage(finished.group, member.device, identity, now, expiresAt));
    }
    return AdmissionBundle{session, approval.challenge(), next, std::move(packages)};
  });
}

void SecureReplicaStore::commitAdmission(const encoding::Uuid& session, std::string_view confirmedCode, std::uint64_t) {
  database_.transaction([&] {
    const auto stored = readPending(session);
    if (!stored) fail(PairingError::expired);
    const PendingPairingApproval approval = unmovedApproval(*stored);
    if (!pairing::confirms(confirmedCode, approval.confirmationCode())) fail(PairingError::confirmationMismatch);
    saveGroup(approval.group());
    database_.run("DELETE FROM pending WHERE session=?", {ReplicaValue::text(session.text())});
  });
}

void SecureReplicaStore::discardAdmission(const encoding::Uuid& session) {
  database_.transaction(
      [&] { database_.run("DELETE FROM pending WHERE session=?", {ReplicaValue::text(session.text())}); });
}

void SecureReplicaStore::acceptPairing(const WrappedGroupKey& package, const PairingChallenge& challenge,
                                       const PairRequest& request, const MembershipAnchor& anchor,
                                       std::string_view confirmedCode, std::uint64_t now) {
  database_.transaction([&] {
    const auto counts = database_.numbers("SELECT count(*) FROM consumed_pairs WHERE session=?",
                                          {ReplicaValue::text(request.session.text())});
    if (counts.empty()) fail(ReplicaStoreError::corrupt);
    if (counts.front() != 0) fail(ReplicaStoreError::pairingConsumed);
    const DeviceIdentity identity = vault_->load();
    const GroupSetup joined = DevicePairing::accept(package, challenge, request, identity, confirmedCode, now, &anchor);
    saveGroup(joined);
    database_.run("INSERT INTO consumed_pairs(session,expires) VALUES(?,?)",
                  {ReplicaValue::text(request.session.text()), ReplicaValue::time(request.expiresAt)});
  });
}

}  // namespace quillix

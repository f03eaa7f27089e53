#include "kit/identity/replica/stored_approval.h"

#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::size_t keySize = 32;

}  // namespace

StoredApproval StoredApproval::of(const PendingPairingApproval& approval) {
  const auto& key = approval.group().key().bytes();
  const auto ephemeral = approval.ephemeral().raw();
  return {approval.parentDigest(),       approval.group().membership().statement(),
          Bytes(key.begin(), key.end()), Bytes(ephemeral.begin(), ephemeral.end()),
          approval.challenge(),          approval.confirmationCode()};
}

PendingPairingApproval StoredApproval::pending() const {
  if (master.size() != keySize || ephemeral.size() != keySize) fail(ReplicaStoreError::corrupt);
  const MembershipAnchor anchor{membership.group, membership.ownerID, membership.ownerPublic};
  GroupSetup group(anchor.verify(membership), crypto::SymmetricKey(master));
  return PendingPairingApproval(parentDigest, std::move(group), crypto::X25519PrivateKey::fromRaw(ephemeral), challenge,
                                code);
}

json::Value StoredApproval::toJson() const {
  return json::Value{{"parentDigest", encoding::base64(parentDigest)},
                     {"membership", membership.toJson()},
                     {"master", encoding::base64(master)},
                     {"ephemeral", encoding::base64(ephemeral)},
                     {"challenge", challenge.toJson()},
                     {"code", code}};
}

StoredApproval StoredApproval::fromJson(const json::Value& value) {
  return {json::read<Bytes>(value, "parentDigest"),
          SignedMembership::fromJson(json::member(value, "membership")),
          json::read<Bytes>(value, "master"),
          json::read<Bytes>(value, "ephemeral"),
          PairingChallenge::fromJson(json::member(value, "challenge")),
          json::read<std::string>(value, "code")};
}

}  // namespace quillix

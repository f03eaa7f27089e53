#include <limits>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"

namespace quillix {
namespace {

constexpr std::uint64_t lastRevision = std::numeric_limits<std::uint64_t>::max();

// The key that signed `entry`, checked against the entry before it.
Bytes successorSigningKey(const SignedMembership& entry, const SignedMembership& predecessor,
                          const Bytes& predecessorCanonical) {
  auto refuse = [] { fail(MembershipError::notMember); };
  if (entry.version != 2 || !entry.parent || *entry.parent != crypto::sha256(predecessorCanonical)) refuse();
  if (predecessor.revision == lastRevision || entry.revision != predecessor.revision + 1) refuse();
  if (!entry.issuer) refuse();
  for (const auto& member : predecessor.members) {
    if (member.device == *entry.issuer) {
      if (member.permissions != DevicePermissions::all) refuse();
      return member.signingPublic;
    }
  }
  fail(MembershipError::notMember);
}

}  // namespace

VerifiedMembership MembershipAnchor::verify(const SignedMembership& statement,
                                            const VerifiedMembership* replacing) const {
  if (!statement.matches(*this) || ownerPublic.size() != crypto::kEd25519KeySize) fail(MembershipError::wrongOwner);
  Bytes canonicalBytes = statement.canonical();
  static const std::vector<SignedMembership> none;
  const auto& history = statement.history ? *statement.history : none;
  if (history.size() > SignedMembership::maximumHistory) fail(MembershipError::malformed);
  for (const auto& entry : history) {
    if (entry.history) fail(MembershipError::malformed);
  }
  if ((statement.version == 1) != history.empty()) fail(MembershipError::malformed);

  std::optional<Bytes> digestAtCurrent;
  const SignedMembership* predecessor = nullptr;
  Bytes predecessorCanonical;
  for (std::size_t i = 0; i <= history.size(); ++i) {
    const SignedMembership& entry = i < history.size() ? history[i] : statement;
    if (!entry.matches(*this)) fail(MembershipError::wrongOwner);
    Bytes entryCanonical = &entry == &statement ? canonicalBytes : entry.canonical();
    Bytes signingKey;
    if (predecessor == nullptr) {
      if (entry.version != 1) fail(MembershipError::malformed);
      signingKey = ownerPublic;
    } else {
      signingKey = successorSigningKey(entry, *predecessor, predecessorCanonical);
    }
    const auto key = crypto::Ed25519PublicKey::fromRaw(signingKey);
    if (entry.signature.size() != crypto::kEd25519SignatureSize || !key.isValidSignature(entry.signature, entryCanonical)) {
      fail(MembershipError::invalidSignature);
    }
    if (replacing && entry.revision == replacing->statement().revision) digestAtCurrent = crypto::sha256(entryCanonical);
    predecessor = &entry;
    predecessorCanonical = std::move(entryCanonical);
  }

  if (replacing) {
    if (replacing->anchor() != *this) fail(MembershipError::rollback);
    const auto& current = replacing->statement();
    if (statement.revision < current.revision) fail(MembershipError::rollback);
    if (statement.version == 2) {
      if (!digestAtCurrent || *digestAtCurrent != replacing->digest()) fail(MembershipError::equivocation);
    } else if (statement.revision == current.revision && canonicalBytes != replacing->canonicalBytes()) {
      fail(MembershipError::equivocation);
    }
  }
  return VerifiedMembership(*this, statement, std::move(canonicalBytes));
}

}  // namespace quillix

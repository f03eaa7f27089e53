#include "kit/learningsync/recent_learning_envelope.h"

#include <limits>
#include <string_view>

#include "kit/identity/device_identity.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/hkdf.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view kHeaderTag = "Quillix/recent-learning-envelope/v1";
constexpr std::string_view kKeyTag = "Quillix/recent-learning-key/v1";

// The recency model is the judge of what an archive may hold; the merged
// copy is thrown away.
void requireAcceptableArchive(ByteView archive, const RecentLearningPolicy& policy) {
  RecentLearningModel probe(LearningCapacityProfiles::expanded10000());
  probe.merge(archive, policy);
}

// What the sender signs: the header, then the box.
Bytes signedPart(const Bytes& header, const Bytes& sealed) {
  Bytes out = header;
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

}  // namespace

Bytes RecentLearningEnvelope::header() const {
  if (version != 1 || epoch == 0 || issuedAt >= expiresAt || expiresAt - issuedAt > kRecentLearningEnvelopeLifetime ||
      sealed.size() > kRecentLearningSealedLimit) {
    fail(RecentLearningSyncError::invalidWire);
  }
  Bytes out(kHeaderTag.begin(), kHeaderTag.end());
  out.push_back(0x00);
  out.push_back(0x01);
  group.appendTo(out);
  sender.appendTo(out);
  event.appendTo(out);
  encoding::appendBigEndian(out, epoch);
  encoding::appendBigEndian(out, issuedAt);
  encoding::appendBigEndian(out, expiresAt);
  return out;
}

crypto::SymmetricKey RecentLearningEnvelope::key(const crypto::SymmetricKey& master, ByteView publicKey) const {
  if (master.bitCount() != 256 || publicKey.size() != crypto::kEd25519KeySize) {
    fail(RecentLearningSyncError::invalidWire);
  }
  Bytes salt;
  group.appendTo(salt);
  encoding::appendBigEndian(salt, epoch);
  Bytes info(kKeyTag.begin(), kKeyTag.end());
  info.push_back(0x00);
  sender.appendTo(info);
  info.insert(info.end(), publicKey.begin(), publicKey.end());
  return crypto::hkdfSha256(master.bytes(), salt, info, 32);
}

RecentLearningEnvelope RecentLearningEnvelope::seal(ByteView archive, const GroupSetup& setup,
                                                    const DeviceIdentity& identity, std::uint64_t now,
                                                    const RecentLearningPolicy& policy) {
  if (now > std::numeric_limits<std::uint64_t>::max() - kRecentLearningEnvelopeLifetime) {
    fail(RecentLearningSyncError::invalidTime);
  }
  const SyncTrust trust = setup.membership().trust(SyncDomain::learning);
  const Bytes& ownKey = identity.signingKey().publicKey().raw();
  const auto recorded = trust.members.find(identity.device());
  if (recorded == trust.members.end() || recorded->second != ownKey) fail(RecentLearningSyncError::wrongContext);
  requireAcceptableArchive(archive, policy);

  RecentLearningEnvelope envelope;
  envelope.group = trust.group;
  envelope.sender = identity.device();
  envelope.event = encoding::Uuid::random();
  envelope.epoch = trust.epoch;
  envelope.issuedAt = now;
  envelope.expiresAt = now + kRecentLearningEnvelopeLifetime;
  const Bytes header = envelope.header();
  envelope.sealed = crypto::chaChaPoly::seal(envelope.key(setup.key(), ownKey), archive, header);
  envelope.signature = identity.signingKey().sign(signedPart(header, envelope.sealed));
  return envelope;
}

Bytes RecentLearningEnvelope::open(const GroupSetup& setup, std::uint64_t now,
                                   const RecentLearningPolicy& policy) const {
  const SyncTrust trust = setup.membership().trust(SyncDomain::learning);
  const Bytes head = header();
  const auto recorded = trust.members.find(sender);
  if (group != trust.group || epoch != trust.epoch || recorded == trust.members.end()) {
    fail(RecentLearningSyncError::wrongContext);
  }
  // Written as a difference so that no issue time can overflow the sum.
  if (now >= expiresAt || (issuedAt > now && issuedAt - now > kRecentLearningEnvelopeSkew)) {
    fail(RecentLearningSyncError::invalidTime);
  }
  const auto senderKey = crypto::Ed25519PublicKey::fromRaw(recorded->second);
  if (signature.size() != crypto::kEd25519SignatureSize || sealed.size() < kRecentLearningBoxOverhead ||
      !senderKey.isValidSignature(signature, signedPart(head, sealed))) {
    fail(RecentLearningSyncError::invalidWire);
  }
  Bytes archive = crypto::chaChaPoly::open(key(setup.key(), recorded->second), sealed, head);
  requireAcceptableArchive(archive, policy);
  return archive;
}

json::Value RecentLearningEnvelope::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"sender", sender.text()},
          {"event", event.text()},
          {"epoch", epoch},
          {"issuedAt", issuedAt},
          {"expiresAt", expiresAt},
          {"sealed", encoding::base64(sealed)},
          {"signature", encoding::base64(signature)}};
}

RecentLearningEnvelope RecentLearningEnvelope::fromJson(const json::Value& value) {
  json::asObject(value);
  RecentLearningEnvelope envelope;
  envelope.version = json::read<std::uint8_t>(value, "version");
  envelope.group = json::read<encoding::Uuid>(value, "group");
  envelope.sender = json::read<encoding::Uuid>(value, "sender");
  envelope.event = json::read<encoding::Uuid>(value, "event");
  envelope.epoch = json::read<std::uint64_t>(value, "epoch");
  envelope.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  envelope.expiresAt = json::read<std::uint64_t>(value, "expiresAt");
  envelope.sealed = json::read<Bytes>(value, "sealed");
  envelope.signature = json::read<Bytes>(value, "signature");
  return envelope;
}

}  // namespace quillix

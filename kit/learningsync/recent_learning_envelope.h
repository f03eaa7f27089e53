#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/learning/recency/recent_learning_model.h"
#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

class DeviceIdentity;
class GroupSetup;

inline constexpr std::uint64_t kRecentLearningEnvelopeLifetime = 604'800;
inline constexpr std::uint64_t kRecentLearningEnvelopeSkew = 300;
inline constexpr std::size_t kRecentLearningBoxOverhead = 28;  // nonce and tag
inline constexpr std::size_t kRecentLearningSealedLimit =
    static_cast<std::size_t>(RecentLearningModel::byteLimit) + kRecentLearningBoxOverhead;

// One device's recency archive sealed for the learning members of its group:
// encrypted under a key only they can derive, the header bound to the box as
// authenticated data, header and box signed by the device. The service that
// stores it can neither read nor change it unnoticed.
struct RecentLearningEnvelope {
  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  encoding::Uuid event;
  std::uint64_t epoch = 0;
  std::uint64_t issuedAt = 0;
  std::uint64_t expiresAt = 0;
  Bytes sealed;
  Bytes signature;

  // The 109 header bytes; `invalidWire` for another version, epoch 0, a
  // lifetime outside 1…604,800 s or a box above the archive limit + 28.
  Bytes header() const;

  // Seals `archive` exactly as given, once the recency model accepts it.
  static RecentLearningEnvelope seal(ByteView archive, const GroupSetup& setup, const DeviceIdentity& identity,
                                     std::uint64_t now, const RecentLearningPolicy& policy);
  // The archive, after checking the envelope against the group's current
  // learning members, the time and the signature, and decrypting it.
  Bytes open(const GroupSetup& setup, std::uint64_t now, const RecentLearningPolicy& policy) const;

  json::Value toJson() const;
  // All nine keys with their types (`JsonError`); nothing else is checked.
  static RecentLearningEnvelope fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[9];

  friend bool operator==(const RecentLearningEnvelope&, const RecentLearningEnvelope&) = default;

 private:
  // The per-sender key of this group and epoch.
  crypto::SymmetricKey key(const crypto::SymmetricKey& master, ByteView publicKey) const;
};

inline constexpr json::Kept RecentLearningEnvelope::readMembers[9] = {
    {"version"}, {"group"}, {"sender"}, {"event"}, {"epoch"}, {"issuedAt"}, {"expiresAt"}, {"sealed"}, {"signature"}};

}  // namespace quillix

#pragma once

#include <cstdint>

#include "kit/identity/membership/group_member.h"
#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// The keys of one member that may exchange clips, for one group and epoch.
// Every member derives the same record for every sender. Lengths are
// checked by the configuration that holds the records, not here.
struct ClipboardLiveSenderKeys {
  static constexpr std::size_t keySize = 32;

  encoding::Uuid sender;
  Bytes signingPublic;  // the member's Ed25519 device key, raw
  Bytes legacy;         // opens the member's clips that came as group events
  Bytes live;           // seals and opens the member's live clips

  // Failure<ClipboardLiveError>(invalid) for a member without the clipboard
  // permission or for epoch 0; a group key or public key of the wrong size
  // fails as the group event key does (invalidEnvelope).
  static ClipboardLiveSenderKeys derive(const crypto::SymmetricKey& groupKey, const encoding::Uuid& group,
                                        std::uint64_t epoch, const GroupMember& member);

  json::Value toJson() const;
  static ClipboardLiveSenderKeys fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLiveSenderKeys&, const ClipboardLiveSenderKeys&) = default;
};

}  // namespace quillix

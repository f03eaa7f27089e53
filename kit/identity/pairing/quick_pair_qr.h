#pragma once

#include <cstdint>
#include <string_view>

#include "kit/identity/pairing/device_invitation.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"
#include "platform/url/url.h"

namespace quillix {

// What a quick-pair QR code carries: the invitation, the ticket and its
// 32-byte claim secret, and the code's expiry.
struct QuickPairQR {
  static constexpr std::size_t maximumLinkData = 8192;
  static constexpr std::uint64_t longestLifetime = 300;
  static constexpr std::size_t secretSize = 32;

  DeviceInvitation invitation;
  encoding::Uuid ticket;
  Bytes secret;
  std::uint64_t expiresAt = 0;

  // "quillix://pair?data=v2:<Base64 of the wrapped JSON>", under a fresh
  // nonce each time. Only the secret's length is checked (PairingError::malformed).
  Url link() const;
  // Reads a wrapped or a plain link. The cipher's and the JSON reader's
  // errors pass through; a wrong secret length or a code not valid at
  // `now` (at most 300 s ahead) is PairingError::expired; then the
  // invitation must make a join link without the loopback exception.
  static QuickPairQR decode(std::string_view link, std::uint64_t now);

  json::Value toJson() const;
  static QuickPairQR fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[4];

  friend bool operator==(const QuickPairQR&, const QuickPairQR&) = default;
};

inline constexpr json::Kept QuickPairQR::readMembers[4] = {
    {"invitation", json::Kept::object, DeviceInvitation::readMembers}, {"ticket"}, {"secret"}, {"expiresAt"}};

}  // namespace quillix

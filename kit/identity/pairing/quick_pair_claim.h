#pragma once

#include <cstdint>

#include "kit/identity/pairing/pair_request.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// A joining device's claim of a ticket, as the relay hands it to the owner's
// device: the request inside is only read here; beginning its approval checks it.
struct QuickPairClaim {
  encoding::Uuid ticket;
  encoding::Uuid sponsor;
  std::uint64_t expiresAt = 0;
  PairRequest request;

  json::Value toJson() const;
  // Types only.
  static QuickPairClaim fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[4];
};

inline constexpr json::Kept QuickPairClaim::readMembers[4] = {
    {"ticket"}, {"sponsor"}, {"expiresAt"}, {"request", json::Kept::object, PairRequest::readMembers}};

}  // namespace quillix

#pragma once

#include <cstdint>
#include <optional>

namespace quillix {

// What a signed relay request asks; the raw value is its byte on the wire.
enum class RelayOperation : std::uint8_t {
  membership = 1,
  pull = 2,
  acknowledge = 3,
  keyPackage = 4,
  pendingPairs = 5,
  pairChallenge = 6,
  submitPair = 7,
  createTicket = 8,
  quickClaims = 9,
  cancelTicket = 10,
  registerProfile = 11,
  deviceStatus = 12,
  idlePolicy = 13,
  leaveGroup = 14,
};

// Nothing for 0 and for values above 14.
inline std::optional<RelayOperation> relayOperationFromRaw(std::uint8_t raw) {
  if (raw < 1 || raw > 14) return std::nullopt;
  return static_cast<RelayOperation>(raw);
}

}  // namespace quillix

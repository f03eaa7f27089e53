#pragma once

#include <cstdint>
#include <limits>

#include "kit/identity/pairing/pairing_error.h"
#include "platform/failure.h"

namespace quillix::pairing {

// How far a record's issue time may lie ahead of this device's clock.
inline constexpr std::uint64_t clockSkew = 300;
// The longest life of a request, a challenge and a pairing package.
inline constexpr std::uint64_t pairingLifetime = 600;

// Whether `now` lies in [issuedAt − clockSkew, expiresAt). Written as
// differences, since sums near the largest time would wrap.
inline bool isValidAt(std::uint64_t now, std::uint64_t issuedAt, std::uint64_t expiresAt) {
  return now < expiresAt && (issuedAt <= now || issuedAt - now <= clockSkew);
}

// `now` + pairingLifetime; Failure<PairingError>(malformed) when that passes
// the largest time.
inline std::uint64_t pairingExpiry(std::uint64_t now) {
  if (now > std::numeric_limits<std::uint64_t>::max() - pairingLifetime) fail(PairingError::malformed);
  return now + pairingLifetime;
}

}  // namespace quillix::pairing

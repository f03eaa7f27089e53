#pragma once

#include <cstdint>
#include <string>

namespace quillix {

// Whole seconds a ticket still lives at `wallTime` (Unix seconds, fraction
// dropped; a time before 1970 counts as 0); 0 once it has expired, and for an
// expiry beyond the signed 64-bit range, which no relay's ticket can have.
std::uint64_t remainingLifetime(std::uint64_t expiresAt, double wallTime);

// "M:SS 后失效 · 仅限一台设备" for a remaining lifetime of at least 1 s.
std::string countdownText(std::uint64_t remaining);

}  // namespace quillix

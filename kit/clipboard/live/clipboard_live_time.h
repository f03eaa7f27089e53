#pragma once

#include <cstdint>

namespace quillix::clipboardLive {

// How far ahead of the receiver's clock a signed record may be issued.
inline constexpr std::uint64_t allowedClockAhead = 300;

// Issued no more than allowedClockAhead after `now`, without forming now + 300.
constexpr bool issuedInTime(std::uint64_t issuedAt, std::uint64_t now) {
  return issuedAt <= now || issuedAt - now <= allowedClockAhead;
}

// Whether `now + amount` stays within 64 bits.
constexpr bool fitsAfter(std::uint64_t now, std::uint64_t amount) { return now <= UINT64_MAX - amount; }

}  // namespace quillix::clipboardLive

#pragma once

#include <cstddef>

namespace quillix::utf8 {

// Length of the UTF-8 sequence that a lead byte starts, or 0 when the byte
// cannot start one (a continuation byte, C0/C1, F5 and above).
constexpr std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

constexpr bool is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

}  // namespace quillix::utf8

#pragma once

#include <cstddef>
#include <string_view>

namespace quillix::pairing {

inline constexpr std::size_t confirmationCodeLength = 6;

// Whether the code a user confirmed is exactly the six-character code shown.
inline bool confirms(std::string_view confirmedCode, std::string_view code) {
  return confirmedCode.size() == confirmationCodeLength && confirmedCode == code;
}

}  // namespace quillix::pairing

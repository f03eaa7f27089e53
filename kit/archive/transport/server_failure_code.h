#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace quillix {

inline constexpr std::size_t kLongestServerFailureCode = 96;

// The code of a group server's failure body {"version":1,"error":code},
// other members ignored: at most 96 bytes of 0-9, _ and a-z. Nothing for a
// body of any other shape, version or code.
std::optional<std::string> serverFailureCode(ByteView body);

}  // namespace quillix

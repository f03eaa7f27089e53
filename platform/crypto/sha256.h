#pragma once

#include <cstddef>

#include "platform/bytes.h"

namespace quillix::crypto {

inline constexpr std::size_t kSha256Size = 32;

// SHA-256 digest (32 bytes) of `data`.
Bytes sha256(ByteView data);

}  // namespace quillix::crypto

#pragma once

#include <cstddef>
#include <span>

#include "platform/bytes.h"

namespace quillix::crypto {

// Bytes from the operating system's cryptographically secure generator.
Bytes randomBytes(std::size_t count);
void fillRandom(std::span<std::uint8_t> out);

}  // namespace quillix::crypto

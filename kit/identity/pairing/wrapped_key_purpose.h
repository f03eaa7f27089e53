#pragma once

#include <cstdint>

namespace quillix {

// What a wrapped group key is for; the raw value is written in its header
// and its JSON form.
enum class WrappedKeyPurpose : std::uint8_t { pairing = 1, rotation = 2 };

}  // namespace quillix

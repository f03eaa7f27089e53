#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillix {

using Bytes = std::vector<std::uint8_t>;
// A borrowed run of bytes: what functions that only read bytes take.
using ByteView = std::span<const std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The bytes of a text, without copying them.
inline ByteView viewOf(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline std::string textOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace quillix

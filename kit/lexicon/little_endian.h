#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace quillix {

// The lexicon files' unsigned integers: little-endian, read byte by byte so
// that no alignment is needed. The caller keeps offset + width in range.
inline std::uint64_t readLittleEndian(ByteView bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

inline void appendLittleEndian(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i, value >>= 8) out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace quillix

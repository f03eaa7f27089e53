#pragma once

#include <concepts>
#include <cstddef>

#include "platform/bytes.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"

namespace quillix::encoding {

// Appends `value` most significant byte first, in exactly sizeof(T) bytes.
template <std::unsigned_integral T>
void appendBigEndian(Bytes& out, T value) {
  for (std::size_t i = sizeof(T); i-- > 0;) out.push_back(std::uint8_t(value >> (8 * i)));
}

// Reads fixed-size fields front to back; running past the end fails with
// `truncated` and leaves the position where it was.
class BigEndianReader {
 public:
  explicit BigEndianReader(ByteView bytes) : bytes_(bytes) {}

  template <std::unsigned_integral T>
  T read() {
    ByteView field = take(sizeof(T));
    T value = 0;
    for (std::uint8_t b : field) value = T((value << 8) | b);
    return value;
  }

  ByteView take(std::size_t count) {
    if (count > remaining()) fail(EncodingError::truncated);
    ByteView field = bytes_.subspan(position_, count);
    position_ += count;
    return field;
  }

  std::size_t remaining() const { return bytes_.size() - position_; }
  bool atEnd() const { return remaining() == 0; }

 private:
  ByteView bytes_;
  std::size_t position_ = 0;
};

}  // namespace quillix::encoding

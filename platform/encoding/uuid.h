#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace quillix::encoding {

// A 128-bit identifier. Its raw form is 16 bytes in the order of the text
// form (the first byte holds the first two hexadecimal digits).
class Uuid {
 public:
  using Raw = std::array<std::uint8_t, 16>;

  Uuid() = default;  // all zero
  explicit Uuid(const Raw& raw) : raw_(raw) {}

  // A random version 4 identifier from the secure generator.
  static Uuid random();
  // 8-4-4-4-12 hexadecimal digits of either case; anything else fails with `invalidUuid`.
  static Uuid parse(std::string_view text);
  // Exactly 16 bytes, else `invalidUuid`.
  static Uuid fromBytes(ByteView bytes);

  // Upper-case 36-character text.
  std::string text() const;
  const Raw& raw() const { return raw_; }
  void appendTo(Bytes& out) const { out.insert(out.end(), raw_.begin(), raw_.end()); }

  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  Raw raw_{};
};

}  // namespace quillix::encoding

template <>
struct std::hash<quillix::encoding::Uuid> {
  std::size_t operator()(const quillix::encoding::Uuid& uuid) const noexcept {
    std::size_t value = 0;
    for (std::uint8_t b : uuid.raw()) value = value * 131 + b;
    return value;
  }
};

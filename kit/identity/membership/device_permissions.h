#pragma once

#include <cstdint>
#include <initializer_list>

namespace quillix {

// What a member device may share, as a set of options over one byte. Any
// byte value is a set; only 1, 2 and 3 pass the canonical form.
struct DevicePermissions {
  std::uint8_t rawValue = 0;

  constexpr DevicePermissions() = default;
  constexpr explicit DevicePermissions(std::uint8_t raw) : rawValue(raw) {}
  constexpr DevicePermissions(std::initializer_list<DevicePermissions> options) {
    for (auto option : options) rawValue |= option.rawValue;
  }

  static const DevicePermissions learning;
  static const DevicePermissions clipboard;
  // Both; only a member holding exactly this may sign a successor statement.
  static const DevicePermissions all;

  constexpr bool isEmpty() const { return rawValue == 0; }
  constexpr bool contains(DevicePermissions other) const { return (rawValue & other.rawValue) == other.rawValue; }
  constexpr void insert(DevicePermissions other) { rawValue |= other.rawValue; }
  constexpr void remove(DevicePermissions other) { rawValue &= static_cast<std::uint8_t>(~other.rawValue); }
  constexpr DevicePermissions unionWith(DevicePermissions other) const {
    return DevicePermissions(static_cast<std::uint8_t>(rawValue | other.rawValue));
  }
  constexpr DevicePermissions intersection(DevicePermissions other) const {
    return DevicePermissions(static_cast<std::uint8_t>(rawValue & other.rawValue));
  }

  friend constexpr bool operator==(DevicePermissions, DevicePermissions) = default;
};

inline constexpr DevicePermissions DevicePermissions::learning{std::uint8_t{1}};
inline constexpr DevicePermissions DevicePermissions::clipboard{std::uint8_t{2}};
inline constexpr DevicePermissions DevicePermissions::all{std::uint8_t{3}};

}  // namespace quillix

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillix::mainland {

struct StandardCharacter {
  std::uint32_t code_point;
  std::uint32_t level;  // 1, 2 or 3
};

struct ModernReading {
  std::uint64_t code_point;
  const char* readings;  // toneless, "v" for ü, single blanks between
};

// The 2013 General Standard Chinese Characters, sorted by code point.
// Generated at build time from Unihan.
extern const std::array<StandardCharacter, 8105> standard_characters;

// Standard characters whose modern mainland readings are restricted, sorted
// by code point. Generated at build time from Unihan.
extern const std::span<const ModernReading> modern_reading_characters;

// SHA-256 of the bundle's "charset/standard-8105.txt": the standard list in
// table order, one character per line.
constexpr std::string_view standard_list_sha256 = "d307c7ceddbbdffe3fc97c81d330ae46816f84eff1de7c9d435f6afe2d74f6f0";

}  // namespace quillix::mainland

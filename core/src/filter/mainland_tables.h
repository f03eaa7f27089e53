#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "standard_list_digest.h"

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

// SHA-256 of the bundle's "charset/standard-8105.txt", from the shared table.
constexpr std::string_view standard_list_sha256 = bundle::standardListSha256;

}  // namespace quillix::mainland

#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace quillix::bridge {

inline constexpr std::uint64_t noPosition = std::numeric_limits<std::uint64_t>::max();

using KeyFunction = std::string (*)(std::string_view);

// The two reading keys as key functions: digits of a nine-key input, letters
// of a pinyin reading.
std::string nineReadingKey(std::string_view text);
std::string pinyinReadingKey(std::string_view text);

// Matches a reading key against the end of a raw input, byte by byte from the
// back, skipping blanks and apostrophes; each other byte must turn into
// exactly the next unmatched byte of the key. The offset of the byte that
// matched the key's first byte, or noPosition.
std::uint64_t matchKeyBackwards(const std::string& raw, const std::string& key, KeyFunction convert);

// The digit code of a session's raw input after its selected part; "" when
// the unselected part cannot be found. Called with `gate` held.
std::string pending_nine_code(std::uint64_t session);

}  // namespace quillix::bridge

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillix::key_symbols {

// Modifier bits of a key event's flags.
inline constexpr std::int64_t capsLockFlag = 0x10000;
inline constexpr std::int64_t shiftFlag = 0x20000;
inline constexpr std::int64_t controlFlag = 0x40000;
inline constexpr std::int64_t optionFlag = 0x80000;
inline constexpr std::int64_t commandFlag = 0x100000;

// The Caps Lock key's own key code.
inline constexpr std::int64_t capsLockKeyCode = 57;

// Key symbols the session decides on.
inline constexpr std::int32_t returnKey = 0xFF0D;
inline constexpr std::int32_t space = 0x20;
inline constexpr std::int32_t backSpace = 0xFF08;
inline constexpr std::int32_t escape = 0xFF1B;
inline constexpr std::int32_t pageUp = 0xFF55;
inline constexpr std::int32_t pageDown = 0xFF56;
inline constexpr std::int32_t left = 0xFF51;
inline constexpr std::int32_t up = 0xFF52;
inline constexpr std::int32_t right = 0xFF53;
inline constexpr std::int32_t down = 0xFF54;

// The text of an event when it is exactly one Unicode scalar.
std::optional<char32_t> singleScalar(const std::optional<std::string>& text);

// The key symbol of a virtual key code: the table's for the editing and
// moving keys, else the event text's one scalar; none otherwise.
std::optional<std::int32_t> translate(std::int64_t keyCode, const std::optional<std::string>& text);

// The full-width mark a punctuation key commits while a composition is
// open; none for any other key symbol.
std::optional<std::string> fullWidthMark(std::int32_t keySymbol);

}  // namespace quillix::key_symbols

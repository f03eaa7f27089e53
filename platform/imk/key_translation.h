#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillix::imk {

// A key event as the input method sees it: the platform's virtual key code,
// its modifier flags and the text the key types (absent for keys without).
struct KeyEvent {
  std::int64_t keyCode = 0;
  std::int64_t flags = 0;
  std::optional<std::string> text;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// X11 modifier mask bits a host reports with a key symbol.
inline constexpr std::uint32_t x11Shift = 1u << 0;
inline constexpr std::uint32_t x11Lock = 1u << 1;
inline constexpr std::uint32_t x11Control = 1u << 2;
inline constexpr std::uint32_t x11Mod1 = 1u << 3;
inline constexpr std::uint32_t x11Mod4 = 1u << 6;
inline constexpr std::uint32_t x11Super = 1u << 26;

// The platform's modifier flags.
inline constexpr std::int64_t lockFlag = 0x10000;
inline constexpr std::int64_t shiftFlag = 0x20000;
inline constexpr std::int64_t controlFlag = 0x40000;
inline constexpr std::int64_t optionFlag = 0x80000;
inline constexpr std::int64_t commandFlag = 0x100000;

// The one key table every host shares: an X11 key symbol and modifier mask
// give the key event; none for a symbol without a key code.
std::optional<KeyEvent> translateKey(std::uint32_t keySymbol, std::uint32_t modifiers);

}  // namespace quillix::imk

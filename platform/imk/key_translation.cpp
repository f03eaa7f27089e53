#include "platform/imk/key_translation.h"

#include <array>
#include <utility>

namespace quillix::imk {
namespace {

struct KeyEntry {
  std::uint32_t symbol;
  std::int64_t keyCode;
};

// Keys that type no text.
constexpr std::array<KeyEntry, 17> controlKeys = {{
    {0xFF0D, 36},   // Return
    {0xFF8D, 76},   // KP_Enter
    {0xFF09, 48},   // Tab
    {0xFF08, 51},   // BackSpace
    {0xFF1B, 53},   // Escape
    {0xFFE5, 57},   // Caps_Lock
    {0xFF55, 116},  // Prior
    {0xFF56, 121},  // Next
    {0xFF51, 123},  // Left
    {0xFF53, 124},  // Right
    {0xFF54, 125},  // Down
    {0xFF52, 126},  // Up
    {0xFF50, 115},  // Home
    {0xFF57, 119},  // End
    {0xFFFF, 117},  // Delete
    {0xFFE1, 56},   // Shift_L
    {0xFFE3, 59},   // Control_L
}};

// Keypad keys and the character each types.
struct KeypadEntry {
  std::uint32_t symbol;
  std::int64_t keyCode;
  char character;
};
constexpr std::array<KeypadEntry, 16> keypadKeys = {{
    {0xFFB0, 82, '0'}, {0xFFB1, 83, '1'}, {0xFFB2, 84, '2'}, {0xFFB3, 85, '3'},
    {0xFFB4, 86, '4'}, {0xFFB5, 87, '5'}, {0xFFB6, 88, '6'}, {0xFFB7, 89, '7'},
    {0xFFB8, 91, '8'}, {0xFFB9, 92, '9'}, {0xFFAE, 65, '.'}, {0xFFAA, 67, '*'},
    {0xFFAB, 69, '+'}, {0xFFAD, 78, '-'}, {0xFFAF, 75, '/'}, {0xFFBD, 81, '='},
}};

// The US-layout key of each printable ASCII character, shifted or not,
// indexed from 0x20.
constexpr std::array<std::int8_t, 0x7F - 0x20> printableKeys = {
    49, 18, 39, 20, 21, 23, 26, 39, 25, 29, 28, 24, 43, 27, 47, 44,  // space ! " # $ % & ' ( ) * + , - . /
    29, 18, 19, 20, 21, 23, 22, 26, 28, 25,                          // 0-9
    41, 41, 43, 24, 47, 44, 19,                                      // : ; < = > ? @
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35,        // A-P
    12, 15, 1, 17, 32, 9, 13, 7, 16, 6,                              // Q-Z
    33, 42, 30, 22, 27, 50,                                          // [ \ ] ^ _ `
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35,        // a-p
    12, 15, 1, 17, 32, 9, 13, 7, 16, 6,                              // q-z
    33, 42, 30, 50,                                                  // { | } ~
};

std::int64_t flagsOf(std::uint32_t modifiers) {
  std::int64_t flags = 0;
  if (modifiers & x11Shift) flags |= shiftFlag;
  if (modifiers & x11Lock) flags |= lockFlag;
  if (modifiers & x11Control) flags |= controlFlag;
  if (modifiers & x11Mod1) flags |= optionFlag;
  if (modifiers & (x11Mod4 | x11Super)) flags |= commandFlag;
  return flags;
}

}  // namespace

std::optional<KeyEvent> translateKey(std::uint32_t keySymbol, std::uint32_t modifiers) {
  const auto flags = flagsOf(modifiers);
  if (keySymbol >= 0x20 && keySymbol < 0x7F) {
    return KeyEvent{printableKeys[keySymbol - 0x20], flags, std::string(1, static_cast<char>(keySymbol))};
  }
  for (const auto& key : controlKeys) {
    if (key.symbol == keySymbol) return KeyEvent{key.keyCode, flags, std::nullopt};
  }
  for (const auto& key : keypadKeys) {
    if (key.symbol == keySymbol) return KeyEvent{key.keyCode, flags, std::string(1, key.character)};
  }
  return std::nullopt;
}

}  // namespace quillix::imk

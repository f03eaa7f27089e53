#pragma once

namespace quillix::bridge {

inline bool lowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// The keypad digits that spell letters; 0 and 1 spell nothing.
inline bool keypadDigit(char c) { return c >= '2' && c <= '9'; }

// A byte of spelled pinyin input: a letter or the syllable apostrophe.
inline bool spellingByte(char c) { return lowerLetter(c) || c == '\''; }

inline bool readingSeparator(char c) { return c == ' ' || c == '\''; }

}  // namespace quillix::bridge

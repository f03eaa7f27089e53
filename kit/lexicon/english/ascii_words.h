#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Byte-wise tests and case changes for the ASCII words of the English lexicons.
namespace quillix::ascii {

inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Non-empty, and only "a" to "z".
inline bool lowerLetters(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isLower); }
// Non-empty, and only "A" to "Z" or "a" to "z".
inline bool letters(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isLower(c) || isUpper(c); });
}

inline std::string lowercased(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower)
    if (isUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  return lower;
}
inline std::string uppercased(std::string_view text) {
  std::string upper(text);
  for (auto& c : upper)
    if (isLower(c)) c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace quillix::ascii

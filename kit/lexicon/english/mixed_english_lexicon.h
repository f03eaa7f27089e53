#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillix {

// English words typed amid Chinese input: up to four for the typed letters
// or keypad digits, from a small built-in list of common and technical words
// and the words the system supplies. Pure; any thread.
struct MixedEnglishLexicon {
  MixedEnglishLexicon() = delete;

  // The built-in list, in its casing and order.
  static const std::vector<std::string>& words();
  // The same words lower-cased, in the same order: what typed letters are
  // compared with on every key.
  static const std::vector<std::string>& lowercasedWords();
  // Whether a built-in word lower-cases to `lowered`.
  static bool holdsLowercased(std::string_view lowered);
  // 2 to 32 bytes, every one an ASCII letter.
  static bool validWord(std::string_view text);
  // Best first, at most 4. Keypad digits match the built-in words' codes;
  // typed letters match exactly, then by completion or correction.
  static std::vector<std::string> suggestions(std::string_view input, bool nineKey,
                                              const std::vector<std::string>& systemWords);
};

}  // namespace quillix

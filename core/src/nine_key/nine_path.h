#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillix::pinyin {

// Keypad digits of the lower-case letters of a reading; spaces and
// apostrophes are skipped; any other byte gives "".
std::string encode_nine(std::string_view reading);

// The syllables of a reading, split at spaces and apostrophes, A-Z lowered.
std::vector<std::string> reading_parts(std::string_view reading);

// Digit code of a mixed input of lower-case letters, digits 2-9 and
// separators; any other byte gives "".
std::string nine_reading(std::string_view input);

// The reading a nine-key session is following, kept across further digits,
// deleted digits and selections that cover the front of the input.
struct NinePath {
  std::string reading;  // lower-case syllables joined by single spaces
  std::string keys;     // digits the path stands for; empty means code()
  std::string text;     // one character per syllable, or empty

  std::string code() const;
  // Fits the path to the digit code now pending.
  void adapt(std::string_view input);
  // Drops the front of the path that `count` of its effective keys covered.
  void consume(std::uint64_t count);
  // 0: same syllables, 1: `other` is a front part of the path, 2: otherwise.
  int priority(std::string_view other) const;
  void clear();

  // Levenshtein distance of two byte strings; 131 when a exceeds 128 bytes or
  // b exceeds 130.
  static std::uint64_t distance(std::string_view a, std::string_view b);
  // The UTF-8 characters of a text, or none when it is malformed.
  static std::vector<std::string> characters(std::string_view text);

 private:
  std::string effectiveKeys() const;
};

}  // namespace quillix::pinyin

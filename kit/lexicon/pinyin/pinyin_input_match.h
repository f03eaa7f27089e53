#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillix {

// How typed pinyin letters (or keypad digits) relate to a candidate's reading,
// syllables separated by spaces or apostrophes. Pure and stateless; text that
// is not UTF-8 matches nothing.
struct PinyinInputMatch {
  PinyinInputMatch() = delete;

  // Lower-cased, "ü" spelled "v", and exactly "lue" and "nue" as "lve", "nve".
  static std::string canonicalSyllable(std::string_view syllable);
  // The input is one full form of every syllable, in order.
  static bool isFullSpelling(std::string_view input, std::string_view reading);
  // The whole input is spelled by the syllables, at most `maxAbbreviations`
  // of them abbreviated (an initial, or a partial last syllable).
  static bool covers(std::string_view input, std::string_view reading, int maxAbbreviations);
  // How many input characters the reading consumes from the start of the input.
  static std::optional<std::size_t> consumedPrefix(std::string_view input, std::string_view reading, bool nineKey);
  // 3 fully spelled, 2 covered through abbreviations, 1 corrected, 0 otherwise.
  static int candidatePriority(std::string_view input, std::string_view reading, bool corrected);
};

}  // namespace quillix

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillix {

// English words for a few typed letters: words they begin, and words they
// are a slightly mistyped form of, judged by an edit distance in which
// neighbouring QWERTY keys are cheap to confuse. Pure; any thread.
struct EnglishWordSuggestions {
  EnglishWordSuggestions() = delete;

  // The cost of reading the typed letters as the word (both lower case);
  // none when the word is no plausible correction, or identical.
  static std::optional<double> correctionCost(std::string_view typed, std::string_view word);
  // At most min(limit, 24) words, cased like the prefix: the first
  // completions, the close corrections, then the other completions.
  static std::vector<std::string> suggestions(std::string_view prefix, const std::vector<std::string>& completions,
                                              const std::vector<std::string>& guesses, int limit);
};

}  // namespace quillix

#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillix::spell {

// An English spell checker for one language.
class SpellChecker {
 public:
  virtual ~SpellChecker() = default;
  // The word is spelled correctly.
  virtual bool accepts(const std::string& word) const = 0;
  // At most `limit` words that begin with the prefix, in the checker's order.
  virtual std::vector<std::string> completions(const std::string& prefix, std::size_t limit) const = 0;
  // Likely intended words for a misspelling, in the checker's order.
  virtual std::vector<std::string> guesses(const std::string& word) const = 0;

  // How much a caller wants a guess, lower first; none for a guess it would
  // never use.
  using GuessRank = std::function<std::optional<double>(const std::string&)>;
  // The `most` guesses the rank wants most (ties in the checker's order),
  // given in the checker's order. Checkers that can rank before checking
  // override this to check fewer words.
  virtual std::vector<std::string> bestGuesses(const std::string& word, const GuessRank& rank, std::size_t most) const {
    auto all = guesses(word);
    std::vector<std::pair<double, std::size_t>> ranked;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (const auto value = rank(all[i])) ranked.emplace_back(*value, i);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (ranked.size() > most) ranked.resize(most);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::string> kept;
    for (const auto& entry : ranked) kept.push_back(std::move(all[entry.second]));
    return kept;
  }
};

}  // namespace quillix::spell

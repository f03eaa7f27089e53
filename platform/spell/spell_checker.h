#pragma once

#include <cstddef>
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
};

}  // namespace quillix::spell

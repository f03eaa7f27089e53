#include "app/frontend/mac_english_dictionary.h"

#include <algorithm>

namespace quillix::MacEnglishDictionary {
namespace {

constexpr std::size_t shortest = 3;
constexpr std::size_t longest = 32;

bool usablePrefix(const std::string& prefix) {
  return prefix.size() >= shortest && prefix.size() <= longest &&
         std::all_of(prefix.begin(), prefix.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::vector<std::string> completions(const std::string& prefix, const spell::SpellChecker& checker) {
  if (!usablePrefix(prefix)) return {};
  std::vector<std::string> words;
  if (checker.accepts(prefix)) words.push_back(prefix);
  for (auto& word : checker.completions(prefix)) words.push_back(std::move(word));
  for (auto& word : checker.guesses(prefix)) words.push_back(std::move(word));
  return words;
}

}  // namespace quillix::MacEnglishDictionary

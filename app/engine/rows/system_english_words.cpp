#include "app/engine/rows/system_english_words.h"

#include <algorithm>

#include "platform/spell/hunspell_checker.h"

namespace quillix {
namespace {

constexpr std::size_t shortest = 3;
constexpr std::size_t longest = 32;
// Mixed English shows four words, and completions lead its list.
constexpr std::size_t mostCompletions = 32;

bool usableLetters(const std::string& letters) {
  return letters.size() >= shortest && letters.size() <= longest &&
         std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::vector<std::string> systemEnglishWords(const std::string& letters, const spell::SpellChecker& checker) {
  if (!usableLetters(letters)) return {};
  std::vector<std::string> words;
  if (checker.accepts(letters)) words.push_back(letters);
  for (auto& word : checker.completions(letters, mostCompletions)) words.push_back(std::move(word));
  for (auto& word : checker.guesses(letters)) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> systemEnglishWords(const std::string& letters) {
  if (!usableLetters(letters)) return {};
  const auto* checker = spell::systemSpellChecker();
  return checker ? systemEnglishWords(letters, *checker) : std::vector<std::string>{};
}

}  // namespace quillix

#include "app/engine/system_english_words.h"

#include <algorithm>

#include "kit/lexicon/ascii_words.h"
#include "kit/lexicon/english_word_suggestions.h"
#include "platform/spell/hunspell_checker.h"

namespace quillix {
namespace {

constexpr std::size_t shortest = 3;
constexpr std::size_t longest = 32;
// Mixed English shows four words, and completions lead its list.
constexpr std::size_t mostCompletions = 32;
constexpr std::size_t wordsShown = 4;

bool usableLetters(const std::string& letters) {
  return letters.size() >= shortest && letters.size() <= longest &&
         std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The letters and one more: beginning with the letters, such a guess stands
// with the completions, after them.
std::vector<std::string> longerGuesses(const std::string& letters, const spell::SpellChecker& checker) {
  std::vector<std::string> found;
  // Doubling the last letter is the first such neighbour a checker offers.
  const auto offer = [&](char letter) {
    auto word = letters + letter;
    if (checker.accepts(word)) found.push_back(std::move(word));
  };
  offer(letters.back());
  for (char letter = 'a'; letter <= 'z'; ++letter)
    if (letter != letters.back()) offer(letter);
  return found;
}

}  // namespace

std::vector<std::string> systemEnglishWords(const std::string& letters, const spell::SpellChecker& checker) {
  if (!usableLetters(letters)) return {};
  std::vector<std::string> words;
  if (checker.accepts(letters)) words.push_back(letters);
  const auto completions = checker.completions(letters, mostCompletions);
  const auto shownCompletions = std::count_if(completions.begin(), completions.end(), [](const std::string& word) {
    return ascii::letters(word);
  });
  words.insert(words.end(), completions.begin(), completions.end());
  // Other guesses can only stand as corrections, ranked by their cost; only
  // the cheapest few can reach the words shown.
  const auto rank = [&](const std::string& guess) -> std::optional<double> {
    if (guess.starts_with(letters)) return std::nullopt;
    return EnglishWordSuggestions::correctionCost(letters, guess);
  };
  for (auto& word : checker.bestGuesses(letters, rank, wordsShown)) words.push_back(std::move(word));
  if (static_cast<std::size_t>(shownCompletions) < wordsShown)
    for (auto& word : longerGuesses(letters, checker)) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> systemEnglishWords(const std::string& letters) {
  if (!usableLetters(letters)) return {};
  const auto* checker = spell::systemSpellChecker();
  return checker ? systemEnglishWords(letters, *checker) : std::vector<std::string>{};
}

}  // namespace quillix

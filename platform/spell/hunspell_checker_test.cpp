#include "platform/spell/hunspell_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/temporary_home.h"

namespace quillix::spell {
namespace {

bool holds(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

const HunspellChecker& installed() {
  static const HunspellChecker checker = [] {
    const auto files = systemDictionary();
    if (!files) throw std::runtime_error("no en_US dictionary was found at build time");
    return HunspellChecker(files->affix, files->dictionary);
  }();
  return checker;
}

TEST(HunspellChecker, AcceptsWordsOfTheInstalledDictionary) {
  ASSERT_TRUE(installed().loaded());
  for (const std::string word : {"hello", "receive", "keyboard"}) EXPECT_TRUE(installed().accepts(word)) << word;
  for (const std::string word : {"helo", "recieve", "", "zzxq"}) EXPECT_FALSE(installed().accepts(word)) << word;
}

TEST(HunspellChecker, GuessesAreAcceptedWordsOneEditAway) {
  struct Case {
    std::string typed;
    std::string intended;
  };
  const std::vector<Case> cases = {
      {"helo", "hello"},       // insertion
      {"recieve", "receive"},  // exchange
      {"keybaord", "keyboard"},
      {"hwllo", "hello"},      // replacement
      {"helllo", "hello"},     // deletion
  };
  for (const auto& c : cases) {
    const auto guesses = installed().guesses(c.typed);
    EXPECT_TRUE(holds(guesses, c.intended)) << c.typed;
    EXPECT_FALSE(holds(guesses, c.typed)) << c.typed;
    for (const auto& guess : guesses) EXPECT_TRUE(installed().accepts(guess)) << guess;
  }
  EXPECT_TRUE(installed().guesses("Helo").empty());
  EXPECT_TRUE(installed().guesses("").empty());
}

// Checking in rank order and stopping early keeps what ranking every guess
// would keep, in the checker's order.
TEST(HunspellChecker, BestGuessesAreTheBestRankedOfEveryGuess) {
  const SpellChecker::GuessRank byLength = [](const std::string& w) -> std::optional<double> {
    return static_cast<double>(w.size());
  };
  const SpellChecker::GuessRank laterLettersFirst = [](const std::string& w) -> std::optional<double> {
    return -static_cast<double>(w.back());
  };
  const SpellChecker::GuessRank noneBeginningWithH = [](const std::string& w) -> std::optional<double> {
    if (w.front() == 'h') return std::nullopt;
    return 0.0;
  };
  struct Case {
    std::string typed;
    const SpellChecker::GuessRank* rank;
    std::size_t most;
  };
  const std::vector<Case> cases = {
      {"hell", &byLength, 3},          {"hell", &laterLettersFirst, 5}, {"hell", &noneBeginningWithH, 4},
      {"cat", &byLength, 1},           {"cat", &laterLettersFirst, 100}, {"cat", &byLength, 0},
      {"recieve", &byLength, 4},       {"woxiangqu", &byLength, 4},     {"Hell", &byLength, 4},
  };
  for (const auto& c : cases) {
    const auto best = installed().bestGuesses(c.typed, *c.rank, c.most);
    EXPECT_EQ(best, installed().SpellChecker::bestGuesses(c.typed, *c.rank, c.most)) << c.typed;
    EXPECT_LE(best.size(), c.most) << c.typed;
  }
  // Ties keep the checker's order: the first neighbours offered win.
  const SpellChecker::GuessRank all = [](const std::string&) -> std::optional<double> { return 0.0; };
  const auto every = installed().guesses("hell");
  ASSERT_GE(every.size(), 3u);
  EXPECT_EQ(installed().bestGuesses("hell", all, 3), std::vector<std::string>(every.begin(), every.begin() + 3));
}

TEST(HunspellChecker, CompletionsAreStemsThatBeginWithThePrefixShortestFirst) {
  const auto completions = installed().completions("hel", 32);
  EXPECT_TRUE(holds(completions, "hello"));
  EXPECT_LE(completions.size(), 32u);
  for (const auto& word : completions) EXPECT_TRUE(word.starts_with("hel") && word != "hel") << word;
  EXPECT_TRUE(std::is_sorted(completions.begin(), completions.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); }));
  EXPECT_EQ(installed().completions("hel", 3).size(), 3u);
  EXPECT_TRUE(installed().completions("hel", 0).empty());
  EXPECT_TRUE(installed().completions("qxzv", 8).empty());
}

TEST(HunspellChecker, AMissingDictionaryKnowsNoWords) {
  testing::TemporaryHome home;
  const HunspellChecker missing(home.root() / "none.aff", home.root() / "none.dic");
  EXPECT_FALSE(missing.loaded());
  EXPECT_FALSE(missing.accepts("hello"));
  EXPECT_TRUE(missing.completions("hel", 8).empty());
  EXPECT_TRUE(missing.guesses("helo").empty());
}

TEST(HunspellChecker, TheSystemCheckerIsReadyOnceOpened) {
  ASSERT_TRUE(waitForSystemSpellChecker());
  const auto* checker = systemSpellChecker();
  ASSERT_NE(checker, nullptr);
  EXPECT_TRUE(checker->accepts("hello"));
}

}  // namespace
}  // namespace quillix::spell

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

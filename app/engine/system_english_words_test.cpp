#include "app/engine/system_english_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/spell/hunspell_checker.h"

namespace quillix {
namespace {

class FakeChecker : public spell::SpellChecker {
 public:
  std::set<std::string> words;
  std::vector<std::string> completed;
  std::vector<std::string> guessed;
  mutable int asked = 0;

  bool accepts(const std::string& word) const override { return ++asked, words.count(word) > 0; }
  std::vector<std::string> completions(const std::string&, std::size_t) const override { return ++asked, completed; }
  std::vector<std::string> guesses(const std::string&) const override { return ++asked, guessed; }
};

TEST(SystemEnglishWords, OnlyLowerCaseAsciiLettersOfThreeTo32AreLookedUp) {
  FakeChecker checker;
  checker.words = {"ab", "hel", std::string(33, 'a')};
  checker.completed = {"x"};
  for (const std::string& letters : std::vector<std::string>{"", "ab", "Hel", std::string(33, 'a'), "he1", "h\xC3\xA9"})
    EXPECT_TRUE(systemEnglishWords(letters, checker).empty()) << letters;
  EXPECT_EQ(checker.asked, 0);
  EXPECT_EQ(systemEnglishWords(std::string(32, 'a'), checker), std::vector<std::string>{"x"});
}

TEST(SystemEnglishWords, CorrectWordThenCompletionsThenGuessesWithDuplicates) {
  FakeChecker checker;
  checker.words = {"help"};
  checker.completed = {"helper", "helpful", "help"};
  checker.guessed = {"hello", "helper"};
  EXPECT_EQ(systemEnglishWords("help", checker),
            (std::vector<std::string>{"help", "helper", "helpful", "help", "hello", "helper"}));
  checker.words.clear();
  EXPECT_EQ(systemEnglishWords("help", checker), (std::vector<std::string>{"helper", "helpful", "help", "hello", "helper"}));
}

TEST(SystemEnglishWords, TheSystemCheckersWords) {
  ASSERT_TRUE(spell::waitForSystemSpellChecker());
  const auto hello = systemEnglishWords("hello");
  ASSERT_FALSE(hello.empty());
  EXPECT_EQ(hello.front(), "hello");
  const auto helo = systemEnglishWords("helo");
  EXPECT_NE(std::find(helo.begin(), helo.end(), "hello"), helo.end());
  EXPECT_TRUE(systemEnglishWords("he").empty());
}

}  // namespace
}  // namespace quillix

#include "app/frontend/mac_english_dictionary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/frontend/mac_archive_english_insertion.h"

namespace quillix {
namespace {

class FakeChecker : public spell::SpellChecker {
 public:
  std::set<std::string> words;
  std::vector<std::string> completed;
  std::vector<std::string> guessed;
  mutable int asked = 0;

  bool accepts(const std::string& word) const override { return ++asked, words.count(word) > 0; }
  std::vector<std::string> completions(const std::string&) const override { return ++asked, completed; }
  std::vector<std::string> guesses(const std::string&) const override { return ++asked, guessed; }
};

TEST(MacEnglishDictionary, OnlyLowerCaseAsciiPrefixesOfThreeTo32LettersAreLookedUp) {
  FakeChecker checker;
  checker.words = {"ab", "hel", std::string(33, 'a')};
  checker.completed = {"x"};
  for (const std::string& prefix : std::vector<std::string>{"", "ab", "Hel", std::string(33, 'a'), "he1", "hé"}) {
    EXPECT_TRUE(MacEnglishDictionary::completions(prefix, checker).empty()) << prefix;
  }
  EXPECT_EQ(checker.asked, 0);
  EXPECT_EQ(MacEnglishDictionary::completions(std::string(32, 'a'), checker), std::vector<std::string>{"x"});
}

TEST(MacEnglishDictionary, CorrectWordThenCompletionsThenGuessesWithDuplicates) {
  FakeChecker checker;
  checker.words = {"help"};
  checker.completed = {"helper", "helpful", "help"};
  checker.guessed = {"hello", "helper"};
  EXPECT_EQ(MacEnglishDictionary::completions("help", checker),
            (std::vector<std::string>{"help", "helper", "helpful", "help", "hello", "helper"}));
  checker.words.clear();
  EXPECT_EQ(MacEnglishDictionary::completions("help", checker),
            (std::vector<std::string>{"helper", "helpful", "help", "hello", "helper"}));
}

TEST(MacArchiveEnglishInsertion, PrintablePhysicalKeys) {
  for (const std::int64_t code : {36, 48, 51, 53, 71, 76, 66, 90, 96, 122, -1}) {
    EXPECT_FALSE(MacArchiveEnglishInsertion::printablePhysicalKey(code)) << code;
  }
  for (const std::int64_t code : {0, 10, 35, 37, 47, 49, 50, 65, 67, 69, 75, 78, 81, 89, 91, 95}) {
    EXPECT_TRUE(MacArchiveEnglishInsertion::printablePhysicalKey(code)) << code;
  }
}

}  // namespace
}  // namespace quillix

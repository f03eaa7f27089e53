#include "app/engine/rows/system_english_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kit/lexicon/english/mixed_english_lexicon.h"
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

// The words shown must be those that hunspell's answer on every guess would
// give.
TEST(SystemEnglishWords, ShowTheSameMixedRowsAsEveryGuess) {
  const auto files = spell::systemDictionary();
  ASSERT_TRUE(files);
  const spell::HunspellChecker checker(files->affix, files->dictionary);
  const spell::HunspellChecker everyWord(files->affix, files->dictionary, spell::HunspellChecker::Screening::everyWord);
  ASSERT_TRUE(checker.loaded());
  ASSERT_TRUE(checker.screens());
  const auto everyGuess = [&](const std::string& letters) {
    std::vector<std::string> words;
    if (everyWord.accepts(letters)) words.push_back(letters);
    for (auto& word : everyWord.completions(letters, 32)) words.push_back(std::move(word));
    for (auto& word : everyWord.guesses(letters)) words.push_back(std::move(word));
    return words;
  };
  const std::vector<std::string> tails = {
      // English words, short and long
      "cat", "the", "test", "help", "hello", "meeting", "keyboard", "review", "international", "internationalization",
      // typos: insertion, exchange, replacement, deletion, doubled letters
      "teh", "helo", "recieve", "keybaord", "hwllo", "helllo", "bookk", "lettter", "wrold", "taht", "adress",
      // pinyin, a word's worth and a sentence's
      "shi", "nihao", "women", "zhongguo", "jintian", "xianzai", "beijing", "woxiangqu", "woxiangqujintianwanshang",
      // few or no neighbours
      "zzz", "qqqq", "xyzzy", std::string(32, 'a'), "abcdefghijklmnopqrstuvwxyzabcdef"};
  for (const auto& tail : tails)
    EXPECT_EQ(MixedEnglishLexicon::suggestions(tail, false, systemEnglishWords(tail, checker)),
              MixedEnglishLexicon::suggestions(tail, false, everyGuess(tail)))
        << tail;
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

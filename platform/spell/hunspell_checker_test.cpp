#include "platform/spell/hunspell_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files_on_disk.h"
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

// The installed dictionary with every word put to hunspell: the reference for
// what the screened checker refuses on its own.
const HunspellChecker& installedUnscreened() {
  static const HunspellChecker checker = [] {
    const auto files = systemDictionary();
    if (!files) throw std::runtime_error("no en_US dictionary was found at build time");
    return HunspellChecker(files->affix, files->dictionary, HunspellChecker::Screening::everyWord);
  }();
  return checker;
}

// A small dictionary in a temporary folder.
struct Fixture {
  testing::TemporaryHome home;
  std::filesystem::path affix = home.root() / "fixture.aff";
  std::filesystem::path dictionary = home.root() / "fixture.dic";

  Fixture(std::string_view affixText, std::string_view dictionaryText) {
    testing::placeFile(affix, affixText);
    testing::placeFile(dictionary, dictionaryText);
  }
  HunspellChecker checker(HunspellChecker::Screening screening = HunspellChecker::Screening::dictionaryForms) const {
    return HunspellChecker(affix, dictionary, screening);
  }
};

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

// Words that the screening refuses must be words hunspell refuses too; here
// with strips on both sides and affixes on one stem together.
TEST(HunspellChecker, ScreeningRefusesOnlyWhatHunspellRefuses) {
  const Fixture fixture(
      "SET UTF-8\nPFX E Y 1\nPFX E e i e\nPFX U Y 1\nPFX U 0 un .\n"
      "SFX X Y 1\nSFX X t ion t\nSFX S Y 2\nSFX S y ies [^aeiou]y\nSFX S 0 s [^y]\n",
      "3\nelect/EX\ntry/SU\nLock/US\n");
  const auto screened = fixture.checker();
  const auto unscreened = fixture.checker(HunspellChecker::Screening::everyWord);
  ASSERT_TRUE(screened.screens());
  for (const std::string word : {"elect", "ilect", "elecion", "ilecion", "tries", "untries", "untry", "Lock", "Locks",
                                 "UnLock", "lock", "trys", "electe", "unelect", "zzz"})
    EXPECT_EQ(screened.accepts(word), unscreened.accepts(word)) << word;
  for (const std::string typed : {"ilecton", "triex", "unrty", "elec"})
    EXPECT_EQ(screened.guesses(typed), unscreened.guesses(typed)) << typed;
  EXPECT_TRUE(screened.accepts("ilecion"));
}

// Affix files through which hunspell accepts words that no stem with its
// affixes spells: each such word is still accepted, as nothing is screened.
TEST(HunspellChecker, AffixFilesThatMakeOtherWordsScreenNothing) {
  struct Case {
    std::string what;
    std::string affix;
    std::string dictionary;
    std::string word;
  };
  const std::vector<Case> cases = {
      {"compound flag", "COMPOUNDFLAG X\n", "2\nfoo/X\nbar/X\n", "foobar"},
      {"compound begin and end", "COMPOUNDBEGIN B\nCOMPOUNDEND E\n", "2\nfoo/B\nbar/E\n", "foobar"},
      {"compound rule over letter stems", "COMPOUNDRULE 1\nCOMPOUNDRULE AB\n", "2\nfoo/A\nbar/B\n", "foobar"},
      {"input conversion of letters", "ICONV 1\nICONV ph f\n", "1\nfone\n", "phone"},
      {"ignored letters", "IGNORE x\n", "1\nabc\n", "axbc"},
      {"break point at a letter", "BREAK 1\nBREAK z\n", "2\nfoo\nbar\n", "foozbar"},
      {"long flags", "FLAG long\nSFX Ss Y 1\nSFX Ss 0 s .\n", "1\nfoo/Ss\n", "foos"},
      {"flag aliases", "AF 1\nAF S\nSFX S Y 1\nSFX S 0 s .\n", "1\nfoo/1\n", "foos"},
      {"affixes on affixes", "SFX A Y 1\nSFX A 0 s/B .\nSFX B Y 1\nSFX B 0 x .\n", "1\nfoo/A\n", "foosx"},
  };
  for (const auto& c : cases) {
    const Fixture fixture("SET UTF-8\n" + c.affix, c.dictionary);
    ASSERT_TRUE(fixture.checker(HunspellChecker::Screening::everyWord).accepts(c.word)) << c.what;
    const auto screened = fixture.checker();
    EXPECT_FALSE(screened.screens()) << c.what;
    EXPECT_TRUE(screened.accepts(c.word)) << c.what;
  }
}

// Over the installed dictionary: its stems, their affixed forms and every
// word one edit away from them fare alike with and without the screening.
TEST(HunspellChecker, ScreeningChangesNoAnswerOfTheInstalledDictionary) {
  const auto files = systemDictionary();
  ASSERT_TRUE(files);
  ASSERT_TRUE(installed().screens());
  const auto text = testing::contentOf(files->dictionary);
  std::vector<std::string> sampled;
  std::size_t line = 0;
  for (std::size_t start = text.find('\n'); start != std::string::npos; start = text.find('\n', start + 1)) {
    if (++line % 193 != 0) continue;
    auto stem = text.substr(start + 1, text.find_first_of("/\n", start + 1) - start - 1);
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::all_of(stem.begin(), stem.end(), [](char c) { return c >= 'a' && c <= 'z'; })) sampled.push_back(stem);
  }
  ASSERT_GT(sampled.size(), 100u);
  const std::vector<std::string> fronts = {"", "re", "un", "in", "de", "dis", "con", "pro"};
  const std::vector<std::string> backs = {"",    "s",   "es",   "ed",   "d",   "ing", "er", "ers", "r",
                                          "est", "ly",  "ness", "ion",  "ions", "ive", "able", "ment", "th"};
  for (const auto& stem : sampled) {
    for (const auto& base : {stem, stem.substr(0, stem.size() - 1)})
      for (const auto& front : fronts)
        for (const auto& back : backs) {
          const auto word = front + base + back;
          EXPECT_EQ(installed().accepts(word), installedUnscreened().accepts(word)) << word;
        }
    EXPECT_EQ(installed().guesses(stem), installedUnscreened().guesses(stem)) << stem;
  }
}

// Typed pinyin is what mixed English asks about on every key: long letters
// that few words begin like, whose edits past that front are never spelled.
TEST(HunspellChecker, GuessesOfTypedPinyinAreThoseOfEveryEdit) {
  for (const std::string typed : {"nihao", "xianzai", "womenjintianqunali", "zhongguorenmin", "hellp", "keybaord",
                                  "recieve", "bakc", "tomorow", "shenmeshihoukaihui", "abcdefghijklmnopqrstuvwxyzabcdef"})
    EXPECT_EQ(installed().guesses(typed), installedUnscreened().guesses(typed)) << typed;
}

}  // namespace
}  // namespace quillix::spell

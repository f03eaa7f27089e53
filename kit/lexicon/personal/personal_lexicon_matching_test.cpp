#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/lexicon/personal/personal_lexicon.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::phraseEntry;
using testing::wordEntry;

// ni hao and mi hao share the keypad code 64426.
const PersonalLexicon lexicon{1,
                              {wordEntry(1, "ni hao", "你好"), phraseEntry(2, "nihao", "您好呀"),
                               wordEntry(3, "mi hao", "米好"), phraseEntry(4, "nh", "你好呀"),
                               wordEntry(5, "xi an", "西安"), wordEntry(6, "lve", "略")},
                              std::nullopt};

std::vector<std::string> matchedTexts(std::string_view input, bool nineKey) {
  std::vector<std::string> texts;
  for (const auto& entry : lexicon.matches(input, nineKey)) texts.push_back(entry.text);
  return texts;
}

TEST(PersonalLexiconMatching, TypedInput) {
  struct Case {
    std::string input;
    bool nineKey;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"64426", true, {"你好", "您好呀", "米好"}},
      // A picked syllable must lead the reading; phrases no longer match.
      {"ni'426", true, {"你好"}},
      {"mi'426", true, {"米好"}},
      {"ni'hao", true, {"你好"}},
      {"64", true, {"你好呀"}},
      {"9426", true, {"西安"}},
      {"nh", false, {"你好呀"}},
      {"nihao", false, {"你好", "您好呀"}},
      {"NiHao", false, {"你好", "您好呀"}},
      {"ni'hao", false, {"你好", "您好呀"}},
      {"xian", false, {"西安"}},
      {"lüe", false, {"略"}},
      {"niha", false, {}},
      {"", false, {}},
      {"''", true, {}},
      {"6442x6", true, {}},
      {std::string(193, 'a'), false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchedTexts(c.input, c.nineKey), c.texts) << c.input << (c.nineKey ? " nine-key" : "");
  }
}

TEST(PersonalLexiconMatching, KeyOfTheLongestAllowedTriggerStillMatches) {
  const std::string trigger(16, 'q');
  const PersonalLexicon longest{1, {phraseEntry(1, trigger, "长")}, std::nullopt};
  EXPECT_EQ(longest.matches(trigger, false).size(), 1u);
  EXPECT_EQ(longest.matches(std::string(16, '7'), true).size(), 1u);
}

}  // namespace
}  // namespace quillix

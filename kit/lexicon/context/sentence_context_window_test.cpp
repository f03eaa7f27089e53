#include "kit/lexicon/context/sentence_context_window.h"

#include <gtest/gtest.h>

#include "platform/text/unicode.h"

namespace quillix {
namespace {

using Scoring = SentenceContextWindow::Scoring;

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SentenceContextWindow, AppendKeepsTheLastCharacters) {
  const std::string full = "起" + repeated("墨", 127);
  const std::string appended = SentenceContextWindow::append("好", full);
  EXPECT_EQ(appended, repeated("墨", 127) + "好");
  EXPECT_EQ(SentenceContextWindow::append(repeated("字", 130), "前文"), repeated("字", 128));
  EXPECT_EQ(SentenceContextWindow::append("e\xCC\x81", repeated("a", 127)), repeated("a", 127) + "e\xCC\x81");
  EXPECT_EQ(SentenceContextWindow::append("好", ""), "好");
}

TEST(SentenceContextWindow, ValidationSuffix) {
  EXPECT_EQ(SentenceContextWindow::validationSuffix("十个字的一段上下文"), "十个字的一段上下文");
  EXPECT_EQ(SentenceContextWindow::validationSuffix(repeated("甲", 4) + repeated("乙", 16)), repeated("乙", 16));
}

TEST(SentenceContextWindow, PreferenceContextIsTheLettersOfTheUnfinishedSentence) {
  struct Case {
    std::string context;
    std::string key;
  };
  const Case cases[] = {
      {"", ""},
      {"你好。", ""},
      {"你好。我们去", "我们去"},
      {"我说：今天是2024年的第一天", "今天是2024年的第一天"},
      {"完成.继续", "完成继续"},
      {"好！再见", "再见"},
      {"好?ok", "ok"},
      {"第一行\n第二行", "第二行"},
      {"第一行\r\n第二行", "第一行第二行"},  // CR LF is one character, not a line feed
      {"你好，世界；再见", "你好世界再见"},
      {"笑\xF0\x9F\x98\x80了", "笑了"},
      {"共½份", "共½份"},
  };
  for (const Case& c : cases) EXPECT_EQ(SentenceContextWindow::preferenceContext(c.context), c.key) << c.context;
}

TEST(SentenceContextWindow, ScoringContextWeighsFinishedSentencesLower) {
  struct Case {
    std::string context;
    Scoring scoring;
  };
  const Case cases[] = {
      {"", {"", 1.0}},
      {"你好。我们", {"我们", 1.0}},
      {"今天天气很好。", {"今天天气很好", 0.3}},
      {"好。\n", {"好", 0.3}},
      {"。", {"", 0.3}},
      {"好。……", {"", 1.0}},
      {"一二三四五六七八九十甲乙丙丁！", {"三四五六七八九十甲乙丙丁", 0.3}},
      {"前一句。后一句！", {"前一句后一句", 0.3}},
  };
  for (const Case& c : cases) EXPECT_EQ(SentenceContextWindow::scoringContext(c.context), c.scoring) << c.context;
}

}  // namespace
}  // namespace quillix

#include "kit/lexicon/learned/auto_phrase_tracker.h"

#include <gtest/gtest.h>


#include "kit/lexicon/learned/phrase_learning_text.h"

namespace quillix {
namespace {

TEST(PhraseLearningText, LengthCountsUtf16UnitsAndPictographsJoinersAndControlsAreRejected) {
  std::string exactly256;
  for (int i = 0; i < 256; ++i) exactly256 += "好";
  std::string astral128;  // 128 scalars of two UTF-16 units each
  for (int i = 0; i < 128; ++i) astral128 += "\U00020000";
  struct Case {
    const char* name;
    std::string text;
    bool storable;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"a Han phrase", "你好", true},
      {"256 UTF-16 units", exactly256, true},
      {"257 UTF-16 units", exactly256 + "a", false},
      {"supplementary Han counts two units each", astral128, true},
      {"one more supplementary Han", astral128 + "\U00020000", false},
      {"an emoji", "你\U0001F600", false},
      {"a dingbat", "好\u2764", false},
      {"a sun symbol", "\u2600", false},
      {"a variation selector", "好\uFE0F", false},
      {"a text variation selector", "好\uFE0E", false},
      {"a zero width joiner", "你\u200D好", false},
      {"an enclosing keycap", "1\u20E3", false},
      {"a control character", "你\n好", false},
      {"a format character", "你\u200B好", false},
      {"just past the pictographs", "\U0001FB00", true},
      {"ill-formed UTF-8", "\xE4\xBD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PhraseLearningText::isStorable(c.text), c.storable);
  }
}

struct Choice {
  std::string prefix;
  std::string text;
  std::string reading;
};

// Each step is a choice or a commit; the result of the last commit counts.
struct Step {
  std::optional<Choice> choice;
  std::string commit;
};

Step choose(std::string prefix, std::string text, std::string reading) {
  return {Choice{std::move(prefix), std::move(text), std::move(reading)}, {}};
}
Step commit(std::string text) { return {std::nullopt, std::move(text)}; }

TEST(AutoPhraseTracker, ARunOfChoicesYieldsItsReadingOnlyWhenTheCommitIsExactlyItsPieces) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::string> reading;
  };
  const Case cases[] = {
      {"two pieces", {choose("", "你", "ni"), choose("你", "好", "hao"), commit("你好")}, "ni hao"},
      {"one piece committing everything", {choose("", "你好", " ni hao\t"), commit("你好")}, "ni hao"},
      {"typed text added to the commit", {choose("", "你", "ni"), choose("你", "好", "hao"), commit("你好a")},
       std::nullopt},
      {"a prefix that is not the pieces", {choose("", "你", "ni"), choose("我", "好", "hao"), commit("你好")},
       std::nullopt},
      {"an empty commit between choices leaves the run",
       {choose("", "你", "ni"), commit(""), choose("你", "好", "hao"), commit("你好")}, "ni hao"},
      {"an emoji piece breaks the run",
       {choose("", "你\U0001F600", "ni"), choose("你\U0001F600", "好", "hao"), commit("你\U0001F600好")}, std::nullopt},
      {"a variation selector breaks it",
       {choose("", "你\uFE0F", "ni"), choose("你\uFE0F", "好", "hao"), commit("你\uFE0F好")}, std::nullopt},
      {"a zero width joiner breaks it",
       {choose("", "你\u200D", "ni"), choose("你\u200D", "好", "hao"), commit("你\u200D好")}, std::nullopt},
      {"a broken run stays broken while prefixes match nothing",
       {choose("", "你\U0001F600", "ni"), choose("你", "好", "hao"), commit("你好")}, std::nullopt},
      {"a choice with an empty prefix begins again after a break",
       {choose("", "\U0001F600", "xiao"), choose("", "你", "ni"), choose("你", "好", "hao"), commit("你好")},
       "ni hao"},
      {"a reading of blanks breaks the run", {choose("", "你", "  "), choose("你", "好", "hao"), commit("你好")},
       std::nullopt},
      {"a commit with no choice", {commit("你好")}, std::nullopt},
      {"a commit ends the run: the next needs its own choices",
       {choose("", "你", "ni"), commit("你"), commit("你")}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AutoPhraseTracker tracker;
    std::optional<std::string> last;
    for (const auto& step : c.steps) {
      if (step.choice)
        tracker.selected(step.choice->prefix, step.choice->text, step.choice->reading);
      else
        last = tracker.committed(step.commit);
    }
    EXPECT_EQ(last, c.reading);
  }
}

TEST(AutoPhraseTracker, ResetForgetsTheRunAndItsBreak) {
  AutoPhraseTracker tracker;
  tracker.selected("", "你", "ni");
  tracker.reset();
  tracker.selected("你", "好", "hao");  // no run to continue: broken
  EXPECT_EQ(tracker.committed("你好"), std::nullopt);
  tracker.selected("", "\U0001F600", "xiao");
  tracker.reset();
  tracker.selected("", "好", "hao");
  EXPECT_EQ(tracker.committed("好"), "hao");
}

}  // namespace
}  // namespace quillix

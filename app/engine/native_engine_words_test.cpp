#include <gtest/gtest.h>

#include <functional>

#include "app/engine/native_engine.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;

TEST(NativeEngineWords, OnlyPlainPinyinRowsOfTheSharedLexiconOutsidePrivacyAreManageable) {
  EngineHarness harness;
  auto engine = harness.make();
  struct Case {
    const char* name;
    std::string comment;
    std::function<void(InputCandidate&)> mark;
    bool manageable;
  };
  const Case cases[] = {
      {"plain pinyin", "Ni Hao", [](InputCandidate&) {}, true},
      {"apostrophes only", "'", [](InputCandidate&) {}, true},
      {"digits", "64426", [](InputCandidate&) {}, false},
      {"a symbol", "ni-hao", [](InputCandidate&) {}, false},
      {"empty", " ", [](InputCandidate&) {}, false},
      {"a personal row", "ni hao", [](InputCandidate& c) { c.personalID = encoding::Uuid::random(); }, false},
      {"a mixed English row", "ni hao", [](InputCandidate& c) { c.latinInput = "nihao"; }, false},
      {"a supplementary row", "ni hao", [](InputCandidate& c) { c.supplementaryTrigger = "nihao"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputCandidate row("你好", c.comment, 0);
    c.mark(row);
    EXPECT_EQ(engine->canManage(row), c.manageable);
  }
  EXPECT_EQ(NativeEngine::candidateReading(InputCandidate("你好", "\tNi Hao ", 0)), "ni hao");
  ASSERT_TRUE(engine->privacy(true));
  EXPECT_FALSE(engine->canManage(InputCandidate("你好", "ni hao", 0)));
}

TEST(NativeEngineWords, AnAutoPhraseIsLearnedWithItsNormalisedReadingUnlessItsTextOrReadingIsUnfit) {
  std::string longText;
  for (int i = 0; i < 128; ++i) longText += "你好";
  struct Case {
    const char* name;
    std::string text;
    std::string reading;
    bool privacy;
    bool learned;
  };
  const Case cases[] = {
      {"a phrase", "你好", " Ni  Hao ", false, true},
      {"an emoji", "你\U0001F600", "ni xiao", false, false},
      {"a control character", "你\t好", "ni hao", false, false},
      {"257 UTF-16 units", longText + "好", "ni hao", false, false},
      {"a reading of blanks", "你好", "  ", false, false},
      {"privacy mode", "你好", "ni hao", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    if (c.privacy) {
      ASSERT_TRUE(engine->privacy(true));
    }
    const auto mutation = engine->learningCheckpointGate().mutation;
    EXPECT_EQ(engine->learnAutoPhrase(c.text, c.reading), c.learned);
    EXPECT_EQ(harness.bridge.learnedPhrases,
              c.learned ? std::vector<std::string>{"ni hao|你好"} : std::vector<std::string>{});
    EXPECT_EQ(engine->learningCheckpointGate().mutation > mutation, c.learned);
  }
  EngineHarness refusing;
  refusing.bridge.learnPhraseResult = 0;
  auto engine = refusing.make();
  EXPECT_FALSE(engine->learnAutoPhrase("你好", "ni hao"));
  EXPECT_EQ(refusing.bridge.learnedPhrases.size(), 1u);
}

}  // namespace
}  // namespace quillix

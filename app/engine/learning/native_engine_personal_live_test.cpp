#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/engine/native_engine.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/dispatch/main_queue.h"
#include "testing/live_engine_harness.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;

class PersonalWordsOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

TEST_F(PersonalWordsOnTheBundle, AStoredWordLeadsItsReadingAndCommitsWithoutLearning) {
  LiveEngineHarness harness;
  const auto word = testing::wordEntry(7, "ni hao", "墨舟你好");
  PersonalLexicon lexicon;
  lexicon.upsert(word);
  PersonalLexiconStore(harness.storage).save(lexicon);

  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return !engine->personalLexiconLoading(); },
                                                     std::chrono::seconds(60)));
  for (char key : std::string("nihao")) engine->key(static_cast<unsigned char>(key), 0);

  const auto rows = engine->candidateBatch(0, 36, false, 256);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "墨舟你好");
  EXPECT_EQ(rows[0].comment, "ni hao");
  EXPECT_EQ(rows[0].index, -10000);
  EXPECT_EQ(rows[0].personalID, word.id);
  // The bridge's own rows follow.
  EXPECT_FALSE(rows[1].personalID.has_value());

  EXPECT_EQ(engine->chooseCandidate(rows[0]), "墨舟你好");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->preedit(), "");
  EXPECT_TRUE(engine->pendingRelearnIntents().empty());
  EXPECT_TRUE(engine->choiceMemory().entries().empty());
}

}  // namespace
}  // namespace quillix

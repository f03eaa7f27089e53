#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/frontend/session/native_engine_choices.h"
#include "app/services/keyboard_preferences.h"
#include "platform/defaults/defaults.h"
#include "testing/candidate_session_fixture.h"

namespace quillix {
namespace {

using testing::CandidateSessionFixture;
using Strings = std::vector<std::string>;

// Choosing 你 selects it; choosing 好 after it commits the whole composition.
class BuiltPhrases : public ::testing::Test, public CandidateSessionFixture {
 public:
  void SetUp() override {
    start();
    choices->onChoose = [this](const InputCandidate& row) {
      if (row.text == "你") {
        harness.onlySession().selectedPrefix = "你";
        return std::string();
      }
      engine->clear();
      return committed;
    };
  }
  void choose(const std::string& text, const std::string& reading) {
    InputCandidate row(text, reading, 0);
    row.generation = engine->revision();
    driver->choose(row);
  }

  std::string committed = "你好";
};

TEST_F(BuiltPhrases, APhraseChosenPieceByPieceIsHandedOnOnlyWhenWordsAreRemembered) {
  struct Case {
    const char* name;
    std::function<void(BuiltPhrases&)> setUp;
    Strings handedOn;
  };
  const Case cases[] = {
      {"two pieces and their commit", [](BuiltPhrases&) {}, {"ni hao|你好"}},
      {"a commit with more than the pieces", [](BuiltPhrases& t) { t.committed = "你好吗"; }, {}},
      {"privacy mode", [](BuiltPhrases& t) { ASSERT_TRUE(t.engine->privacy(true)); }, {}},
      {"words are not remembered",
       [](BuiltPhrases&) { defaults::Defaults::standard().set(KeyboardPreferences::Key::rememberWords, false); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    committed = "你好";
    choices->builtPhrases.clear();
    defaults::Defaults::standard().remove(KeyboardPreferences::Key::rememberWords);
    if (engine->privacyMode()) {
      ASSERT_TRUE(engine->privacy(false));
    }
    c.setUp(*this);
    choose("你", "ni");
    EXPECT_TRUE(choices->builtPhrases.empty());
    choose("好", " hao ");
    EXPECT_EQ(choices->builtPhrases, c.handedOn);
    EXPECT_EQ(driver->text.text().substr(driver->text.text().size() - committed.size()), committed);
  }
}

TEST_F(BuiltPhrases, AWholeRowChosenAloneIsHandedOnAsOnePiece) {
  choose("你好", "ni hao");
  EXPECT_EQ(choices->builtPhrases, Strings{"ni hao|你好"});
}

TEST(EngineBuiltPhrases, OnlyAnEligiblePhraseMissingFromTheListIsLearned) {
  struct Case {
    int status;
    Strings learned;
  };
  const Case cases[] = {{2, {"ni hao|你好"}}, {1, {}}, {0, {}}, {-1, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    testing::EngineHarness harness;
    auto engine = harness.make();
    NativeEngineChoices choices(engine);
    harness.bridge.phraseStatus["你好"] = c.status;
    EXPECT_EQ(choices.learnBuiltPhrase("你好", "ni hao"), !c.learned.empty());
    EXPECT_EQ(harness.bridge.learnedPhrases, c.learned);
  }
}

}  // namespace
}  // namespace quillix

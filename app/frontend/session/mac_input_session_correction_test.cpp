#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frontend/session/key_symbols.h"
#include "testing/candidate_session_fixture.h"

namespace quillix {
namespace {

using testing::CandidateSessionFixture;
using Rejection = testing::ScriptedSessionChoices::Rejection;

// A word chosen for its typed reading, then deleted and typed again, on a
// virtual clock.
class OwnCommitCorrection : public ::testing::Test, protected CandidateSessionFixture {
 protected:
  void SetUp() override { start(); }

  // Types "nihao" and chooses "你好" with Space at the given time.
  void commitWord(double at = 0) {
    driver->clock = at;
    offer({{"你好", "ni hao", 0}, {"拟好", "ni hao", 1}, {"好的", "hao de", 2}});
    ASSERT_TRUE(driver->type("nihao"));
    context = engine->ownContext();
    ASSERT_TRUE(driver->press(" ", testing::spaceCode));
    ASSERT_EQ(driver->text.text(), "你好");
  }
  // A BackSpace the session leaves to the application, which deletes.
  void backSpace(double at) {
    driver->clock = at;
    EXPECT_FALSE(driver->press(std::nullopt, testing::deleteCode));
    driver->applicationDeletes();
  }
  void deleteAndRetype() {
    backSpace(1);
    backSpace(2);
    driver->clock = 3;
    ASSERT_TRUE(driver->press("n"));
  }

  std::string context;
};

TEST_F(OwnCommitCorrection, AWordDeletedAndRetypedAtOnceTellsTheEngineWhatWasRejected) {
  commitWord();
  ASSERT_TRUE(driver->session->hasOwnCommit());
  deleteAndRetype();
  EXPECT_EQ(choices->rejections, (std::vector<Rejection>{{"64426", context, "你好", "ni hao"}}));
  EXPECT_EQ(engine->rawInput(), "n");
  EXPECT_EQ(driver->text.markedText(), "n");
  EXPECT_TRUE(driver->session->hasOwnCommit());
}

TEST_F(OwnCommitCorrection, TheFirstBackSpaceMustComeWithinTenSeconds) {
  commitWord();
  backSpace(11);
  EXPECT_FALSE(driver->session->hasOwnCommit());
  backSpace(12);
  driver->press("n");
  EXPECT_TRUE(choices->rejections.empty());
}

TEST_F(OwnCommitCorrection, TwentySecondsAfterTheCommitAnyKeyForgetsIt) {
  commitWord();
  backSpace(1);
  backSpace(21);
  EXPECT_FALSE(driver->session->hasOwnCommit());
  driver->press("n");
  EXPECT_TRUE(choices->rejections.empty());
}

TEST_F(OwnCommitCorrection, MovingTheCaretBetweenBackSpacesForgetsIt) {
  commitWord();
  backSpace(1);
  driver->text.select({0, 0});
  driver->clock = 2;
  driver->press(std::nullopt, testing::deleteCode);
  EXPECT_FALSE(driver->session->hasOwnCommit());
}

TEST_F(OwnCommitCorrection, OnlyAWholeMatchingCommitOfAtMost128UnitsIsRecorded) {
  struct Case {
    const char* name;
    testing::ScriptedBridge::Row row;
    bool partial;
  };
  const Case cases[] = {
      {"129 units", {std::string(129, 'a'), "ni hao", 0}, false},
      {"a partial choice", {"你", "ni", 0}, true},
      {"a reading the typed keys do not spell", {"好的", "hao de", 0}, false},
  };
  for (const auto& c : cases) {
    offer({c.row});
    ASSERT_TRUE(driver->type("nihao"));
    choices->onChoose = [&](const InputCandidate& row) {
      if (!c.partial) engine->clear();
      return row.text;
    };
    driver->press("1");
    ASSERT_EQ(choices->chosen.back(), c.row.text) << c.name;
    EXPECT_FALSE(driver->session->hasOwnCommit()) << c.name;
    engine->clear();
    driver->text.setText("", 0);
  }
}

TEST_F(OwnCommitCorrection, WhileRetypingOnlyTheComposingKeysKeepTheRecord) {
  namespace keys = key_symbols;
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::int64_t keyCode;
    std::int64_t flags;
    bool kept;
  };
  const Case cases[] = {
      {"Shift and a letter", "I", testing::textCode, keys::shiftFlag, false},
      {"a plain letter", "i", testing::textCode, 0, true},
      {"a digit", "1", testing::textCode, 0, true},
      {"Space", " ", testing::spaceCode, 0, true},
      {"BackSpace", std::nullopt, testing::deleteCode, 0, true},
      {"an arrow", std::nullopt, testing::leftCode, 0, true},
      {"a page key", std::nullopt, testing::pageDownCode, 0, true},
      {"a hyphen", "-", testing::textCode, 0, false},
  };
  for (const auto& c : cases) {
    commitWord();
    deleteAndRetype();
    ASSERT_TRUE(driver->session->hasOwnCommit()) << c.name;
    driver->clock = 4;
    driver->press(c.text, c.keyCode, c.flags);
    EXPECT_EQ(driver->session->hasOwnCommit(), c.kept) << c.name;
    engine->clear();
    driver->text.setText("", 0);
    choices->rejections.clear();
  }
}

TEST_F(OwnCommitCorrection, AClickOnARowOfAnOlderRevisionDoesNothing) {
  offer({{"你好", "ni hao", 0}});
  ASSERT_TRUE(driver->type("niha"));
  driver->session->refreshRows();
  const auto stale = driver->session->rows().front();
  ASSERT_TRUE(driver->type("o"));
  driver->choose(stale);
  EXPECT_TRUE(choices->chosen.empty());
  EXPECT_EQ(driver->text.text(), "nihao");
  EXPECT_EQ(driver->text.markedText(), "nihao");
}

TEST_F(OwnCommitCorrection, AChoiceTellsTheEngineThePrefixItExtended) {
  offer({{"你好", "ni hao", 0}});
  ASSERT_TRUE(driver->type("nihao"));
  harness.onlySession().selectedPrefix = "";
  driver->press("1");
  EXPECT_EQ(choices->finished, std::vector<std::string>{"你好||你好"});
  EXPECT_EQ(driver->text.marked().location, imk::Range::notFound);
}

TEST_F(OwnCommitCorrection, NineKeyReturnChoosesTheFirstRowThatIsNotEnglish) {
  ASSERT_TRUE(engine->setNineKeyInputForTesting(true));
  offer({{"你好", "ni hao", 0}, {"拟好", "ni hao", 1}});
  for (const char digit : std::string("64426")) ASSERT_TRUE(engine->key(digit, 0).handled);
  EXPECT_TRUE(driver->press(std::nullopt, testing::returnCode));
  EXPECT_EQ(choices->chosen, std::vector<std::string>{"你好"});
}

TEST_F(OwnCommitCorrection, APersonalDataResetReachesEverythingTheSessionKeeps) {
  commitWord();
  ASSERT_TRUE(driver->session->hasOwnCommit());
  ASSERT_TRUE(driver->press("("));
  ASSERT_TRUE(driver->session->emptySymbolPair().plan());
  driver->epoch = "after-reset";
  driver->resetHandler();
  EXPECT_FALSE(driver->session->hasOwnCommit());
  EXPECT_FALSE(driver->session->emptySymbolPair().plan());
  EXPECT_EQ(driver->session->observedPersonalEpoch(), "after-reset");
}

}  // namespace
}  // namespace quillix

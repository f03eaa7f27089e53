#include <gtest/gtest.h>

#include <functional>

#include "app/engine/native_engine.h"
#include "app/services/keyboard_preferences.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "platform/defaults/defaults.h"
#include "testing/files_on_disk.h"
#include "testing/scripted_composition.h"

namespace quillix {
namespace {

using testing::Composing;

std::vector<std::string> pendingIds(const NativeEngine& engine) {
  std::vector<std::string> ids;
  for (const auto& [id, entry] : engine.pendingRelearnIntents()) ids.push_back(id);
  return ids;
}

std::vector<std::string> stagedPrefixes(const NativeEngine& engine) {
  std::vector<std::string> prefixes;
  for (const auto& staged : engine.stagedRelearnChoices()) prefixes.push_back(staged.prefix + "|" + staged.row.text);
  return prefixes;
}

// Back to nothing selected, as BackSpace after a partial choice leaves it.
void goBack(Composing& composing) {
  auto& session = composing.session();
  session.selectedPrefix.clear();
  session.unselectedStart = 0;
  session.batch = {{"你好", "ni hao", 0}, {"你", "ni", 2}, {"拟", "ni", 4}};
}

TEST(ExplicitRelearn, AFrontPartIsStagedUntilTheCommitThatBeginsWithIt) {
  Composing composing;
  composing.typeNihao();
  auto& engine = *composing.engine;
  EXPECT_EQ(engine.chooseCandidate(composing.row("你", "ni", 2)), "");
  EXPECT_EQ(stagedPrefixes(engine), std::vector<std::string>{"你|你"});
  EXPECT_TRUE(engine.pendingRelearnIntents().empty());
  EXPECT_FALSE(engine.managementPending());

  EXPECT_EQ(engine.chooseCandidate(composing.row("好", "hao", 0)), "你好");
  EXPECT_EQ(pendingIds(engine), (std::vector<std::string>{LearningEntry::idOf("hao", "好"), LearningEntry::idOf("ni", "你")}));
  EXPECT_TRUE(engine.stagedRelearnChoices().empty());
  EXPECT_TRUE(engine.managementPending());
}

TEST(ExplicitRelearn, GoingBackDropsTheFrontPartsThatNoLongerFitAndAFrontPartIsStagedOnce) {
  struct Case {
    const char* name;
    const char* second;
    std::int64_t index;
    std::vector<std::string> staged;
  };
  const Case cases[] = {
      {"another first part", "拟", 4, {"拟|拟"}},
      {"the same first part again", "你", 2, {"你|你"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composing composing;
    composing.typeNihao();
    auto& engine = *composing.engine;
    EXPECT_EQ(engine.chooseCandidate(composing.row("你", "ni", 2)), "");
    goBack(composing);
    EXPECT_EQ(engine.chooseCandidate(composing.row(c.second, "ni", c.index)), "");
    EXPECT_EQ(stagedPrefixes(engine), c.staged);
  }
}

TEST(ExplicitRelearn, ANewCompositionClearingAndANewEpochDropTheStagedParts) {
  struct Case {
    const char* name;
    std::function<void(Composing&)> act;
    bool pendingKept;
  };
  const Case cases[] = {
      {"a key into an empty composition",
       [](Composing& c) {
         c.harness.bridge.clear(c.harness.bridge.sessions.begin()->first);
         c.engine->key('n', 0);
       },
       true},
      {"clearing", [](Composing& c) { c.engine->clear(); }, true},
      {"a new personal epoch",
       [](Composing& c) {
         testing::placeFile(c.harness.storage / "privacy-reset-generation-v1.txt",
                            "5D2B9F7A-1C3E-4B6D-8E0F-2A4C6E8B0D1F");
         c.engine->key('n', 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composing composing;
    composing.typeNihao();
    composing.engine->enqueueExplicitRelearn(LearningEntry::fresh("ta", "他"));
    ASSERT_EQ(composing.engine->chooseCandidate(composing.row("你", "ni", 2)), "");
    ASSERT_EQ(composing.engine->stagedRelearnChoices().size(), 1u);
    c.act(composing);
    EXPECT_TRUE(composing.engine->stagedRelearnChoices().empty());
    EXPECT_EQ(composing.engine->pendingRelearnIntents().size(), c.pendingKept ? 1u : 0u);
  }
}

TEST(ExplicitRelearn, AtTheCapANewWordIsDroppedAndAQueuedWordIsUpdated) {
  Composing composing;
  auto& engine = *composing.engine;
  for (std::size_t i = 0; i < NativeEngine::pendingRelearnLimit; ++i)
    engine.enqueueExplicitRelearn(LearningEntry::fresh("ta", "他" + std::to_string(i)));
  engine.enqueueExplicitRelearn(LearningEntry::fresh("ni", "你"));
  EXPECT_EQ(engine.pendingRelearnIntents().size(), NativeEngine::pendingRelearnLimit);
  EXPECT_EQ(engine.pendingRelearnIntents().count(LearningEntry::idOf("ni", "你")), 0u);

  auto updated = LearningEntry::fresh("ta", "他0");
  updated.generation = 5;
  engine.enqueueExplicitRelearn(updated);
  EXPECT_EQ(engine.pendingRelearnIntents().at(updated.id()).generation, 5u);
}

TEST(ExplicitRelearn, OnlyRowsWithAPinyinReadingOutsideThePrivateAndOwnLexiconsBecomeRequests) {
  struct Case {
    const char* name;
    std::function<void(InputCandidate&)> change;
    bool requested;
  };
  const Case cases[] = {
      {"a bridge row", [](InputCandidate&) {}, true},
      {"a reading in capitals", [](InputCandidate& row) { row.comment = "Ni Hao"; }, true},
      {"a personal row", [](InputCandidate& row) { row.personalID = encoding::Uuid::random(); }, false},
      {"a mixed English row", [](InputCandidate& row) { row.latinInput = "nihao"; }, false},
      {"a supplementary row", [](InputCandidate& row) { row.supplementaryTrigger = "nh"; }, false},
      {"no reading", [](InputCandidate& row) { row.comment = ""; }, false},
      {"a comment that is no reading", [](InputCandidate& row) { row.comment = "nǐ hǎo"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composing composing;
    InputCandidate row("你好", "ni hao", 0);
    c.change(row);
    const auto request = composing.engine->explicitRelearnRow(row);
    ASSERT_EQ(request.has_value(), c.requested);
    if (request) {
      EXPECT_EQ(request->id(), LearningEntry::idOf("ni hao", "你好"));
    }
  }
}

TEST(ExplicitRelearn, AWordTheCoordinationKnowsIsRequestedAsItKnowsIt) {
  Composing composing;
  RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
  checkpoint.setPinned("ni hao", "你好", true, "device");
  composing.harness.coordinations.journal.emplace(checkpoint);
  auto engine = composing.harness.make();
  const auto request = engine->explicitRelearnRow(InputCandidate("你好", "ni hao", 0));
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->pinned);
}

TEST(ExplicitRelearn, InPrivacyOrWithoutRememberingWordsAChoiceCommitsButRequestsNothing) {
  for (const bool privacy : {true, false}) {
    SCOPED_TRACE(privacy ? "privacy mode" : "remember words off");
    Composing composing;
    if (privacy)
      composing.engine->privacy(true);
    else
      defaults::Defaults::standard().set(KeyboardPreferences::Key::rememberWords, false);
    composing.typeNihao();
    EXPECT_EQ(composing.engine->chooseCandidate(composing.row("你好", "ni hao", 0)), "你好");
    EXPECT_TRUE(composing.engine->pendingRelearnIntents().empty());
    EXPECT_FALSE(composing.engine->managementPending());
  }
}

TEST(CommitBookkeeping, ACommitExtendsBothContextsAndAnEmptyOneNeither) {
  Composing composing;
  auto& engine = *composing.engine;
  engine.setHostContext(SurroundingText("我说", "。"));
  // A letter composes; Space commits 你好 and leaves the letter composed.
  composing.harness.bridge.onKey = [&](BridgeSession id, int keycode, int) {
    auto& session = composing.harness.bridge.session(id);
    if (keycode == ' ')
      session.pendingCommit = "你好";
    else
      session.preedit += static_cast<char>(keycode);
    return true;
  };
  engine.key('x', 0);
  EXPECT_EQ(engine.ownContext(), "");
  EXPECT_EQ(engine.hostContext(), SurroundingText("我说", "。"));

  engine.key(' ', 0);
  EXPECT_EQ(engine.ownContext(), "你好");
  EXPECT_EQ(engine.hostContext(), SurroundingText("我说你好", "。"));
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/native_engine.h"
#include "kit/learning/input_data_error.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/dispatch/main_queue.h"
#include "testing/engine_harness.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::phraseEntry;
using testing::wordEntry;

constexpr auto boundedWait = std::chrono::seconds(60);
constexpr const char* nextEpoch = "0F0E0D0C-0B0A-4908-8706-050403020100";

const auto niHao = wordEntry(1, "ni hao", "你好呀");
const auto moZhou = phraseEntry(2, "nihao", "墨舟");

void type(NativeEngine& engine, std::string_view keys) {
  for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
}

// The load in flight has been handled on the main queue.
void settle(NativeEngine& engine) {
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return !engine.personalLexiconLoading(); }, boundedWait));
}

// Every load queued so far has been handled, whether or not it was adopted:
// the background queue is serial and so is the main queue.
void settleQueuedLoads(NativeEngine& engine) {
  bool done = false;
  engine.prepareLearningRefresh(std::nullopt, nullptr, [&](const LearningRefreshPreparation&) { done = true; });
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return done; }, boundedWait));
}

std::vector<std::string> textsOf(const PersonalLexicon& lexicon) {
  std::vector<std::string> texts;
  for (const auto& entry : lexicon.entries) texts.push_back(entry.text);
  return texts;
}

struct PersonalRows : ::testing::Test {
  PersonalLexiconStore store() const { return PersonalLexiconStore(harness.storage); }
  void write(std::vector<PersonalLexicon::Entry> entries) const {
    store().save(PersonalLexicon{1, std::move(entries), std::nullopt});
  }
  std::filesystem::path file() const { return store().url(); }
  // An engine that adopted what the store holds now.
  std::shared_ptr<NativeEngine> settledEngine() {
    auto engine = harness.make();
    settle(*engine);
    return engine;
  }
  // Typed letters the bridge reads from the start as unselected input.
  void compose(NativeEngine& engine, std::string_view keys) {
    type(engine, keys);
    harness.onlySession().unselectedStart = 0;
  }
  std::vector<InputCandidate> personalRowsShown(NativeEngine& engine) {
    auto rows = engine.candidateBatch(0, 36, false, 256);
    std::erase_if(rows, [](const InputCandidate& row) { return !row.personalID; });
    return rows;
  }

  EngineHarness harness;
};

TEST_F(PersonalRows, TheStartLoadsTheLexiconAndUnusableFilesLeaveItEmpty) {
  write({niHao});
  auto engine = settledEngine();
  EXPECT_EQ(textsOf(engine->personalLexicon()), std::vector<std::string>{"你好呀"});
  ASSERT_TRUE(engine->personalLexiconSnapshot().has_value());
  EXPECT_EQ(engine->personalLexiconSnapshot()->value, engine->personalLexicon());

  for (const std::string& content : {std::string(600 * 1024, ' '), std::string("{\"version\":1,"),
                                    std::string(R"({"version":2,"entries":[]})")}) {
    SCOPED_TRACE(content.substr(0, 20));
    testing::placeFile(file(), content);
    auto refused = settledEngine();
    EXPECT_TRUE(refused->personalLexicon().entries.empty());
    EXPECT_FALSE(refused->personalLexiconSnapshot().has_value());
  }
}

TEST_F(PersonalRows, KeysTypedWhileALoadIsInFlightStartNoOther) {
  auto engine = settledEngine();
  const auto before = engine->personalLexiconRequest();
  type(*engine, "n");
  EXPECT_TRUE(engine->personalLexiconLoading());
  EXPECT_EQ(engine->personalLexiconRequest(), before + 1);
  type(*engine, "ihao");
  EXPECT_EQ(engine->personalLexiconRequest(), before + 1);
  settle(*engine);
  // Keys within the composition start no load either once it is done.
  type(*engine, "ma");
  EXPECT_FALSE(engine->personalLexiconLoading());
  EXPECT_EQ(engine->personalLexiconRequest(), before + 1);
}

TEST_F(PersonalRows, AnEditSavedDuringACompositionShowsOnlyInALaterOne) {
  write({niHao});
  auto engine = settledEngine();
  type(*engine, "n");
  settle(*engine);
  write({niHao, moZhou});

  // Loads that read the edit while letters stand keep it aside.
  for (int composition = 0; composition < 2; ++composition) {
    type(*engine, "ih");
    settle(*engine);
    EXPECT_EQ(textsOf(engine->personalLexicon()), std::vector<std::string>{"你好呀"});
    engine->clear();
    type(*engine, "n");
  }
  EXPECT_EQ(textsOf(engine->personalLexicon()), (std::vector<std::string>{"你好呀", "墨舟"}));
}

TEST_F(PersonalRows, ADeletedFileEmptiesTheLexiconEvenDuringAComposition) {
  write({niHao});
  auto engine = settledEngine();
  std::filesystem::remove(file());
  type(*engine, "ni");
  settle(*engine);
  EXPECT_FALSE(engine->rawInput().empty());
  EXPECT_TRUE(engine->personalLexicon().entries.empty());
  EXPECT_FALSE(engine->personalLexiconSnapshot().has_value());
}

TEST_F(PersonalRows, ALoadOvertakenByFinishOrAResetIsDropped) {
  auto engine = settledEngine();
  write({niHao});
  type(*engine, "n");
  engine->finish();
  settleQueuedLoads(*engine);
  EXPECT_FALSE(engine->personalLexiconLoading());
  EXPECT_TRUE(engine->personalLexicon().entries.empty());
  EXPECT_FALSE(engine->personalLexiconSnapshot().has_value());

  // After a reset the engine reads the folder again under the new epoch.
  auto live = settledEngine();
  std::ofstream(harness.storage / PersonalDataEpoch::fileName, std::ios::binary | std::ios::trunc) << nextEpoch;
  type(*live, "n");
  EXPECT_EQ(live->personalEpoch(), nextEpoch);
  EXPECT_TRUE(live->personalLexicon().entries.empty());
  settleQueuedLoads(*live);
  EXPECT_FALSE(live->personalLexiconLoading());
  EXPECT_TRUE(live->personalLexicon().entries.empty());  // composing: kept aside
  ASSERT_TRUE(live->personalLexiconSnapshot().has_value());
  EXPECT_EQ(textsOf(live->personalLexiconSnapshot()->value), std::vector<std::string>{"你好呀"});
}

// Holds the engines' background queue at this point of its order until the
// test releases it; the first time it runs there it posts a mark to the
// main queue, so everything the queue finished before it has been handled
// once the mark is seen.
struct QueueGate {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool marked = false;

  void place(NativeEngine& engine) {
    auto ran = std::make_shared<bool>(false);
    engine.prepareLearningRefresh(
        std::nullopt,
        [this, ran] {
          if (!std::exchange(*ran, true)) {
            dispatch::MainQueue::shared().async([this] { marked = true; });
            released.wait();
          }
          return false;
        },
        [](const LearningRefreshPreparation&) {});
  }
  void waitForMark() {
    ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return marked; }, boundedWait));
  }
};

TEST_F(PersonalRows, AResetDuringALoadDropsItsLateResult) {
  write({niHao});
  auto engine = settledEngine();
  engine->clear();
  QueueGate first;
  QueueGate second;
  first.place(*engine);
  type(*engine, "n");  // the old epoch's load waits behind the first gate
  second.place(*engine);
  std::ofstream(harness.storage / PersonalDataEpoch::fileName, std::ios::binary | std::ios::trunc) << nextEpoch;
  engine->clear();
  type(*engine, "n");  // the reset restarts the engine and queues its own load behind the second gate
  ASSERT_EQ(engine->personalEpoch(), nextEpoch);
  EXPECT_TRUE(engine->personalLexicon().entries.empty());

  first.release.set_value();
  second.waitForMark();
  // The old load's result came back and changed nothing.
  EXPECT_TRUE(engine->personalLexiconLoading());
  EXPECT_FALSE(engine->personalLexiconSnapshot().has_value());
  second.release.set_value();
  settle(*engine);
  ASSERT_TRUE(engine->personalLexiconSnapshot().has_value());
}

TEST_F(PersonalRows, MatchingEntriesLeadThePageWithTheirTriggers) {
  write({niHao, moZhou, wordEntry(3, "ta", "他")});
  auto engine = settledEngine();
  harness.bridge.onKey = nullptr;
  compose(*engine, "nihao");
  const auto rows = engine->candidateBatch(0, 36, false, 256);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "你好呀");
  EXPECT_EQ(rows[0].comment, "ni hao");
  EXPECT_EQ(rows[0].index, -10000);
  EXPECT_EQ(rows[0].personalID, niHao.id);
  EXPECT_EQ(rows[0].sourceInput, "nihao");
  EXPECT_EQ(rows[0].generation, engine->revision());
  EXPECT_EQ(rows[1].text, "墨舟");
  EXPECT_EQ(rows[1].index, -10001);
}

TEST_F(PersonalRows, NoRowsInEnglishOrWithoutAnUnselectedStart) {
  struct Case {
    const char* name;
    std::int64_t start;
    bool english;
    std::size_t rows;
  };
  const Case cases[] = {
      {"from the start", 0, false, 1},
      {"caret inside: no start", -1, false, 0},
      {"start beyond the input", 6, false, 0},
      {"English input", 0, true, 0},
  };
  write({niHao});
  auto engine = settledEngine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->switchToEnglish(c.english);
    engine->clear();
    type(*engine, "nihao");
    harness.onlySession().unselectedStart = c.start;
    EXPECT_EQ(personalRowsShown(*engine).size(), c.rows);
  }
}

TEST_F(PersonalRows, ChoosingAnEntryCommitsItsTextOutsideTheBridgesLearning) {
  write({niHao});
  auto engine = settledEngine();
  compose(*engine, "nihao");
  const auto rows = personalRowsShown(*engine);
  ASSERT_EQ(rows.size(), 1u);
  harness.bridge.calls.clear();
  EXPECT_EQ(engine->chooseCandidate(rows[0]), "你好呀");
  EXPECT_EQ(harness.bridge.count("clear"), 1u);
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_TRUE(engine->pendingRelearnIntents().empty());
  EXPECT_TRUE(engine->choiceMemory().entries().empty());
  EXPECT_EQ(engine->ownContext(), "你好呀");
}

TEST_F(PersonalRows, AnEntryTheFileNoLongerHoldsAsShownIsRefused) {
  struct Case {
    const char* name;
    std::function<void(PersonalRows&, NativeEngine&)> change;
  };
  const Case cases[] = {
      {"edited", [](PersonalRows& t, NativeEngine&) { t.write({wordEntry(1, "ni hao", "你好啊")}); }},
      {"deleted", [](PersonalRows& t, NativeEngine&) { t.write({}); }},
      {"unreadable", [](PersonalRows& t, NativeEngine&) { testing::placeFile(t.file(), "{"); }},
      {"other input", [](PersonalRows&, NativeEngine& engine) { type(engine, "m"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file());
    write({niHao});
    auto engine = settledEngine();
    compose(*engine, "nihao");
    const auto rows = personalRowsShown(*engine);
    ASSERT_EQ(rows.size(), 1u);
    c.change(*this, *engine);
    auto stale = rows[0];
    stale.generation.reset();  // only the entry's own checks decide
    EXPECT_EQ(engine->chooseCandidate(stale), "");
    EXPECT_FALSE(engine->rawInput().empty());
    engine->finish();
  }
}

TEST_F(PersonalRows, AConfirmedResetShutsTheBridgeDownAndEveryEngineRestartsAtItsNextKey) {
  auto engine = settledEngine();
  harness.bridge.calls.clear();
  harness.reset.epoch = nextEpoch;
  std::ofstream(harness.storage / PersonalDataEpoch::fileName, std::ios::binary | std::ios::trunc) << nextEpoch;

  NativeEngine::clearOwnedDataAfterConfirmedReset(harness.bridge, harness.reset, harness.storage);
  EXPECT_EQ(harness.bridge.count("finalize"), 1u);
  EXPECT_FALSE(NativeEngine::startRecord().initialized);
  EXPECT_FALSE(NativeEngine::startRecord().initializedPath.has_value());
  EXPECT_EQ(NativeEngine::startRecord().initializedEpoch, nextEpoch);
  ASSERT_FALSE(harness.reset.applied.empty());
  EXPECT_EQ(harness.reset.applied.back().storage, harness.storage);
  EXPECT_EQ(harness.reset.applied.back().epoch, nextEpoch);
  EXPECT_EQ(harness.reset.applied.back().shared, harness.storage);

  type(*engine, "n");
  EXPECT_TRUE(engine->isUsable());
  EXPECT_EQ(harness.bridge.count("finalize"), 1u);
  EXPECT_EQ(harness.bridge.count("initialize"), 1u);
}

TEST_F(PersonalRows, AConfirmedResetWithoutAStorageFolderDeletesNothing) {
  auto engine = settledEngine();
  const auto applied = harness.reset.applied.size();
  EXPECT_FAILURE(NativeEngine::clearOwnedDataAfterConfirmedReset(harness.bridge, harness.reset, std::nullopt),
                 InputDataError::invalidRecord);
  EXPECT_EQ(harness.reset.applied.size(), applied);
}

}  // namespace
}  // namespace quillix

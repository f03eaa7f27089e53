#include <gtest/gtest.h>

#include "app/engine/native_engine.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;

TEST(NativeEngineContext, TheHostContextIsTakenOnlyBetweenCompositionsAndOnlyWhenItChanges) {
  EngineHarness harness;
  auto engine = harness.make();
  const SurroundingText context("前文", "后文");

  engine->key('n', 0);
  auto revision = engine->revision();
  engine->setHostContext(context);
  EXPECT_EQ(engine->revision(), revision);
  EXPECT_FALSE(engine->hostContext());

  engine->clear();
  revision = engine->revision();
  engine->setHostContext(context);
  engine->setHostContext(context);
  EXPECT_EQ(engine->revision(), revision + 1);
  EXPECT_EQ(engine->hostContext(), context);
  engine->setHostContext(std::nullopt);
  EXPECT_EQ(engine->revision(), revision + 2);
  EXPECT_FALSE(engine->hostContext());
}

TEST(NativeEngineContext, TheModelContextKeepsTheLast20CharactersOfTheTextBeforeWithTheSelectedPrefix) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->setHostContext(SurroundingText("abcdefghijklmnopqrstuvwxyzABCD", "后文"));
  harness.onlySession().selectedPrefix = "你好";
  const auto context = engine->modelContext();
  EXPECT_EQ(context.before, "mnopqrstuvwxyzABCD你好");
  EXPECT_EQ(context.after, "后文");
}

TEST(NativeEngineContext, WithoutAHostContextTheOwnContextOfLiteralInputStandsBefore) {
  EngineHarness harness;
  auto engine = harness.make();
  const auto revision = engine->revision();
  engine->noteLiteralInput("你好");
  engine->noteLiteralInput("，");
  EXPECT_EQ(engine->revision(), revision + 2);
  EXPECT_EQ(engine->ownContext(), "你好，");
  EXPECT_EQ(engine->modelContext().before, "你好，");
  EXPECT_EQ(engine->modelContext().after, "");

  engine->resetPredictionContext(false);
  EXPECT_EQ(engine->revision(), revision + 3);
  EXPECT_EQ(engine->ownContext(), "");
  EXPECT_EQ(engine->modelContext().before, "");
}

TEST(NativeEngineContext, ContextsAreDroppedWhereTheirLifeEnds) {
  struct Case {
    const char* name;
    std::function<void(NativeEngine&)> act;
    bool hostDropped;
    bool ownDropped;
  };
  const Case cases[] = {
      {"a reload with nothing composed", [](NativeEngine& e) { e.clear(); }, true, false},
      {"a reset of the context", [](NativeEngine& e) { e.resetPredictionContext(true); }, true, true},
      {"the privacy switch", [](NativeEngine& e) { e.privacy(true); }, true, true},
      {"finishing", [](NativeEngine& e) { e.finish(); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    engine->noteLiteralInput("你好");
    engine->setHostContext(SurroundingText("前文", ""));
    c.act(*engine);
    EXPECT_EQ(!engine->hostContext(), c.hostDropped);
    EXPECT_EQ(engine->ownContext().empty(), c.ownDropped);
  }
}

TEST(NativeEngineContext, EveryChangeOfContextMakesPreparationStaleAndEmptiesThePage) {
  EngineHarness harness;
  auto engine = harness.make();
  EXPECT_TRUE(engine->ninePreparationWorker().queueLabel().ends_with(".spelling-preparation"));
  for (int i = 0; i < 40; ++i) harness.onlySession().batch.push_back({"行" + std::to_string(i), "xing", i});
  ASSERT_EQ(engine->candidateBatch(0, 36, false, 256).size(), 36u);
  auto& loads = harness.onlySession().loads;
  loads.clear();

  const auto generation = engine->ninePreparationWorker().generation();
  engine->setHostContext(SurroundingText("前文", ""));
  EXPECT_GT(engine->ninePreparationWorker().generation(), generation);
  EXPECT_FALSE(engine->prediction().predictionComplete);
  EXPECT_EQ(engine->prediction().predictionRevision, -1);
  ASSERT_EQ(engine->candidateBatch(0, 36, false, 256).size(), 36u);
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.front().first, 0);
}

}  // namespace
}  // namespace quillix

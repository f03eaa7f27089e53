#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/engine/native_engine.h"
#include "platform/dispatch/main_queue.h"
#include "quillix/bridge.h"
#include "testing/files_on_disk.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::contentOf;
using testing::LiveEngineHarness;
using testing::ScriptedCoordination;
using Result = NativeEngine::LearningSyncResult;

// One checkpoint of the scripted coordination on the real bridge.
Result checkpoint(NativeEngine& engine, const std::optional<SnapshotPublisher>& publish = std::nullopt) {
  std::optional<Result> result = testing::checkpointOnce(engine, publish);
  EXPECT_TRUE(result.has_value());
  return result.value_or(Result(std::exception_ptr()));
}

bool failed(const Result& result) { return std::holds_alternative<std::exception_ptr>(result); }

// The candidate font's glyph check runs on fonts every machine of the suite has.
class NativeEngineCheckpointOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

TEST_F(NativeEngineCheckpointOnTheBundle, ACheckpointImportsIntoTheUserDictionaryAndAMenuResetReachesItNextTime) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  ScriptedCoordination& coordination = *harness.coordinations.made.back();
  const auto engineExport = coordination.checkpointFolder() / "engine.tsv";
  const auto actualExport = coordination.checkpointFolder() / "actual.tsv";

  coordination.requiresImport = true;
  coordination.importText = "你好\tni hao\t3\n";
  ASSERT_FALSE(failed(checkpoint(*engine)));
  EXPECT_EQ(contentOf(engineExport).find("你好"), std::string::npos);
  EXPECT_NE(contentOf(actualExport).find("你好\tni hao\t3"), std::string::npos);
  EXPECT_EQ(qx_active_session_count(), 1u);
  engine->key('n', 0);
  engine->key('i', 0);
  EXPECT_EQ(engine->preedit(), "ni");
  EXPECT_FALSE(engine->candidates().empty());
  engine->clear();

  // The bridge refuses the reset while the session is open; the next
  // checkpoint resets the word with every session closed.
  ASSERT_EQ(NativeEngine::autoPhraseStatus(engine->bridge(), "你好"), 1);
  engine->manage(InputCandidate("你好", "ni hao", 0), std::nullopt);
  ASSERT_EQ(coordination.resets.size(), 1u);
  coordination.requiresImport = false;
  ASSERT_FALSE(failed(checkpoint(*engine)));
  EXPECT_NE(contentOf(engineExport).find("你好\tni hao\t3"), std::string::npos);
  EXPECT_EQ(contentOf(actualExport).find("你好"), std::string::npos);
  EXPECT_EQ(qx_active_session_count(), 1u);
  EXPECT_TRUE(engine->isUsable());
}

TEST_F(NativeEngineCheckpointOnTheBundle, TheLearningCoordinationTakesInWhatTheEngineLearnedAndASecondRunIsClean) {
  LiveEngineHarness harness;
  auto engine = NativeEngine::make(harness.options(), liveEngineServices(localLearningCoordinationFactory()));
  ASSERT_TRUE(engine->isUsable());
  for (char key : std::string("nihao")) engine->key(key, 0);
  ASSERT_EQ(engine->key(' ', 0).commit, "你好");

  const auto first = checkpoint(*engine, SnapshotPublisher::keyboard(true, false));
  ASSERT_FALSE(failed(first));
  const auto learned = [&] {
    for (const auto& entry : engine->managedEntries())
      if (entry.text == "你好" && entry.reading == "ni hao" && entry.frequency() > 0) return true;
    return false;
  };
  EXPECT_TRUE(learned());
  EXPECT_EQ(qx_active_session_count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(harness.storage / "learning-native-phase-v2.txt"));

  // Nothing changed since: the run commits and finds nothing pending.
  EXPECT_EQ(checkpoint(*engine, SnapshotPublisher::keyboard(true, false)), Result(true));
  EXPECT_TRUE(engine->learningCheckpointGate().clean.has_value());
  EXPECT_TRUE(learned());
  for (char key : std::string("ni")) engine->key(key, 0);
  EXPECT_FALSE(engine->candidates().empty());
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/engine/native_engine.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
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

// A peer's learning reaches this device through the shared snapshot: first
// the word with a count, then the peer's reset of it, which the next
// checkpoint hands the bridge as a reset to the peer's new count. Under a
// reading librime keys an interjection by, the reset lands on librime's own
// entry; a word librime cannot key at all stays as the import leaves it.
// Either way every checkpoint completes.
TEST_F(NativeEngineCheckpointOnTheBundle, APeersResetOfAWordReachesLibrimeAndNeverStopsTheCheckpoints) {
  struct Case {
    const char* reading;
    const char* text;
    const char* held;  // librime's row after the reset, empty when it holds none
  };
  const Case cases[] = {{"n", "嗯", "嗯\tn\t2"},
                        {"ng", "嗯", "嗯\tng\t2"},
                        {"m", "呣", "呣\tm\t2"},
                        {"m sha", "呒啥", "呒啥\tm sha\t2"},
                        {"nihao", "龘龘", ""},
                        {"ni hao", "你好", "你好\tni hao\t2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    LiveEngineHarness harness;
    const SharedLearningSnapshot shared(harness.storage / "Shared");
    auto engine = NativeEngine::make(harness.options(), liveEngineServices(localLearningCoordinationFactory()));
    ASSERT_TRUE(engine->isUsable());
    LearningModel peer(LearningCapacityProfiles::expanded10000());
    peer.setDeviceCount(c.reading, c.text, "peer", 4);
    shared.publish(peer.exported(), SnapshotPublisher::containingApp());
    ASSERT_FALSE(failed(checkpoint(*engine)));
    peer.resetFrequency(c.reading, c.text, 0);
    peer.setDeviceCount(c.reading, c.text, "peer", 2);
    shared.publish(peer.exported(), SnapshotPublisher::containingApp());
    ASSERT_FALSE(failed(checkpoint(*engine)));
    EXPECT_EQ(checkpoint(*engine), Result(true));
    EXPECT_FALSE(std::filesystem::exists(harness.storage / "learning-native-phase-v2.txt"));

    engine->finish();
    const auto exported = harness.home.root() / "dictionary.tsv";
    ASSERT_GE(qx_export_learning(exported.c_str()), 0);
    const auto held = contentOf(exported);
    if (*c.held != 0) {
      EXPECT_NE(held.find(std::string(c.held) + "\n"), std::string::npos) << held;
    }
  }
}

}  // namespace
}  // namespace quillix

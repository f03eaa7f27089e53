#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "app/coordination/learning_sync_failure.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/json/json.h"
#include "testing/app/coordination/coordinator_fixture.h"
#include "testing/app/coordination/native_test_engine.h"
#include "testing/child_process.h"
#include "testing/files_on_disk.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using Stage = NativeCheckpointStage;
using testing::contentOf;
using testing::NativeTestEngine;

const std::string otherDevice = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";

// Thrown by the engine's stop hook: the run ends there as if killed, with
// whatever it had written on disk.
struct Stopped {};

struct Outcome {
  std::vector<Stage> stages;
  int completions = 0;
  std::optional<CompletedNativeCheckpoint> completed;
  std::exception_ptr error;
  bool engineCalled = false;
};

class NativePipeline : public testing::CoordinatorFolder {
 public:
  Outcome run(std::function<bool()> mayCommit = [] { return true; },
              std::shared_ptr<LocalLearningCoordinator> coordinator = nullptr, dispatch::SerialQueue* on = nullptr) {
    if (!coordinator) coordinator = make();
    dispatch::SerialQueue& queue = on ? *on : this->queue;
    Outcome outcome;
    bool stageAfterCompletion = false;
    coordinator->synchronizeNativeCheckpoint(
        queue, true, {},
        {.mayCommit = std::move(mayCommit),
         .stage = [&](Stage stage) {
           stageAfterCompletion |= outcome.completions > 0;
           outcome.stages.push_back(stage);
         },
         .exportNative = [&](const fs::path& file) {
           outcome.engineCalled = true;
           engine.exportTo(file);
         },
         .applyNative = [&](const PreparedNativeCheckpoint& prepared, const std::function<void()>& begin,
                            const std::function<void()>& complete) {
           outcome.engineCalled = true;
           engine.apply(prepared, begin, complete);
         },
         .completion = [&](NativeCheckpointResult result) {
           ++outcome.completions;
           if (auto* done = std::get_if<CompletedNativeCheckpoint>(&result)) {
             outcome.completed = *done;
           } else {
             outcome.error = std::get<std::exception_ptr>(result);
           }
         }});
    EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return outcome.completions > 0; }, std::chrono::seconds(30)));
    // Nothing may report after the completion.
    dispatch::MainQueue::shared().drain();
    queue.sync([] {});
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_FALSE(stageAfterCompletion);
    return outcome;
  }

  LearningModel::Entries committed() { return make()->readJournal().checkpoint().model().entries(); }
  std::vector<fs::path> checkpointFolders() const {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(base)) {
      if (item.path().filename().string().starts_with("Checkpoint-")) found.push_back(item.path());
    }
    return found;
  }
  // Another device's word in the shared snapshot, so the engine must import.
  void shareOtherDevicesWord() {
    LearningEntry word = LearningEntry::fresh("hao", "好");
    word.counts[otherDevice] = 5;
    SharedLearningSnapshot(base / "Shared")
        .publish(LearningArchive({word}, std::nullopt, LearningCapacityProfiles::expanded10000()).encoded(),
                 SnapshotPublisher::containingApp());
  }
  // A committed 你 (ni) seen 3 times whose frequency the user then reset,
  // and a shared word: the next checkpoint has a reset and an import.
  void stateWithResetAndImport() {
    engine.learn("ni", "你", 3);
    ASSERT_TRUE(run().completed);
    make()->manage("ni", "你", std::nullopt);
    engine.learn("ni", "你", 4);
    engine.learn("wo", "我", 2);
    shareOtherDevicesWord();
  }
  // Everything but the replica id and the epoch, so a scenario can run again.
  void wipe() {
    fs::remove(engineFile);
    if (!fs::exists(base)) return;
    for (const auto& item : fs::directory_iterator(base)) {
      const std::string name = item.path().filename().string();
      if (name != LocalLearningCoordinator::replicaFileName && name != "privacy-reset-generation-v1.txt") {
        fs::remove_all(item.path());
      }
    }
  }

  template <typename Error>
  static void expectError(const Outcome& outcome, Error expected) {
    ASSERT_TRUE(outcome.error);
    try {
      std::rethrow_exception(outcome.error);
    } catch (const Failure<Error>& failure) {
      EXPECT_EQ(failure.error(), expected);
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
  }

  dispatch::SerialQueue queue{"native-checkpoint-test"};
  fs::path engineFile = home.root() / "engine-dictionary.tsv";
  NativeTestEngine engine{engineFile};
};

// An engine that learned a word more than the model holds still
// checkpoints, again and again, the least used word giving way.
TEST_F(NativePipeline, AFullModelKeepsCheckpointing) {
  NativeTestEngine::Dictionary words;
  for (std::size_t i = 0; i < 10'000; ++i) {
    const std::string reading = testing::readingOf(i);
    words[LearningEntry::idOf(reading, testing::textOf(i))] = {reading, testing::textOf(i), 2};
  }
  engine.store(words);
  ASSERT_TRUE(run().completed);
  EXPECT_EQ(committed().size(), 10'000u);
  engine.learn("xin", "新", 5);
  for (int again = 0; again < 2; ++again) {
    ASSERT_TRUE(run().completed) << again;
    const LearningModel::Entries held = committed();
    EXPECT_EQ(held.size(), 10'000u);
    EXPECT_TRUE(held.contains(LearningEntry::idOf("xin", "新")));
  }
}

// The group's recency file under the policy (19,675, 30), with an anchor
// for this boot: at uptime 0 the server time was `anchorSeconds`, early on
// day 19,674.
constexpr double anchorSeconds = 19'674.0 * 86'400 + 1'000;

void placeRecencyAnchor(const fs::path& base, const std::string& boot) {
  const json::Value state = {{"version", 1},
                             {"group", testing::cloudGroup().text()},
                             {"epoch", 1},
                             {"referenceDay", 19'675},
                             {"windowDays", 30},
                             {"anchor", {{"unixSeconds", anchorSeconds}, {"uptime", 0.0}, {"boot", boot}}}};
  files::createPrivateFolder(base / "Shared");
  files::writeAtomically(base / "Shared/learning-recency-v2.json", bytesOf(json::write(state)));
}

// Each hidden checkpoint runs through a coordinator of its own: the words
// typed today are dated from the second checkpoint of the day on, and a
// new day starts a new chain.
TEST_F(NativePipeline, OwnTypingIsDatedAcrossTheCheckpointsOfOneDay) {
  placeRecencyAnchor(base, clock.bootSession());
  const std::string id = LearningEntry::idOf("ni hao", "你好");
  std::shared_ptr<LocalLearningCoordinator> coordinator;
  const auto checkpointAt = [&](double uptime, std::int64_t count) {
    clock.setUptime(uptime);
    clock.setWallTime(anchorSeconds + uptime);
    engine.learn("ni hao", "你好", count);
    coordinator = make();
    EXPECT_TRUE(run([] { return true; }, coordinator).completed);
    const RecencyCoordinator& recency = *coordinator->recent();
    return recency.model().score(id, recency.policy())->recent;
  };
  EXPECT_EQ(checkpointAt(100, 1), 0);
  const double second = checkpointAt(200, 2);
  EXPECT_GT(second, 0);
  EXPECT_GT(coordinator->scoreSnapshot().scores.at(id), 0);
  const double third = checkpointAt(300, 3);
  EXPECT_GT(third, second);
  // The first checkpoint of the next day dates nothing; the second does.
  EXPECT_EQ(checkpointAt(100 + 86'400, 4), third);
  EXPECT_GT(checkpointAt(200 + 86'400, 5), third);
}

// Without a group's anchor nothing vouches for the day: the device's own
// typing is learned, but never dated, however often it checkpoints.
TEST_F(NativePipeline, WithoutAnAnchorOwnTypingStaysUndated) {
  const std::string id = LearningEntry::idOf("ni hao", "你好");
  for (std::int64_t count = 1; count <= 3; ++count) {
    clock.setUptime(100.0 * static_cast<double>(count));
    engine.learn("ni hao", "你好", count);
    const auto coordinator = make();
    ASSERT_TRUE(run([] { return true; }, coordinator).completed);
    EXPECT_EQ(coordinator->recent()->model().score(id, coordinator->recent()->policy())->recent, 0);
    EXPECT_TRUE(coordinator->scoreSnapshot().scores.empty());
  }
  EXPECT_EQ(committed().at(id).frequency(), 3u);
}

TEST_F(NativePipeline, FreshCheckpointCommitsTheEnginesWordsAndCleansUp) {
  engine.learn("ni", "你", 3);
  shareOtherDevicesWord();
  const Outcome outcome = run();
  ASSERT_TRUE(outcome.completed) << "failed";
  EXPECT_EQ(outcome.stages, (std::vector<Stage>{Stage::preparing, Stage::prepared, Stage::applying, Stage::committed}));
  const LearningModel::Entries entries = committed();
  const auto device = make()->device();
  EXPECT_EQ(entries.at(LearningEntry::idOf("ni", "你")).counts.at(device), 3u);
  EXPECT_EQ(entries.at(LearningEntry::idOf("hao", "好")).counts.at(otherDevice), 5u);
  EXPECT_EQ(engine.dictionary().at(LearningEntry::idOf("hao", "好")).count, 5);
  EXPECT_FALSE(fs::exists(phase()));
  EXPECT_TRUE(checkpointFolders().empty());
  EXPECT_TRUE(outcome.completed->relearnIntentsProcessed);
  EXPECT_EQ(outcome.completed->entries.size(), 2u);
}

TEST_F(NativePipeline, RefusalsBeforeTheExportLeaveNoFolder) {
  engine.learn("ni", "你", 3);
  const Outcome refused = run([] { return false; });
  expectError(refused, LearningSyncFailure::busy);
  EXPECT_FALSE(refused.engineCalled);
  EXPECT_TRUE(checkpointFolders().empty());

  const auto holder = holdAuthorityLock();
  const Outcome locked = run();
  expectError(locked, SnapshotStoreError::busy);
  EXPECT_TRUE(checkpointFolders().empty());
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
}

TEST_F(NativePipeline, TheCoordinatorKeepsTheStepTimesOfItsLastCheckpoint) {
  engine.learn("ni", "你", 3);
  shareOtherDevicesWord();
  auto coordinator = make();
  // Each step moves the clock on by its own amount.
  const auto advance = [&](double seconds) { clock.setUptime(clock.uptime() + seconds); };
  engine.at = [&](std::string_view point) {
    if (point == "engine.tsv") advance(2);
    if (point == "import") advance(3);
  };
  coordinator->setNativePointObserver([&](NativeCheckpointPoint point) {
    if (point == NativeCheckpointPoint::planWritten) advance(5);
    if (point == NativeCheckpointPoint::commitPersisted) advance(7);
  });
  ASSERT_TRUE(run([] { return true; }, coordinator).completed);
  EXPECT_EQ(coordinator->lastCheckpointMetrics(),
            (NativeCheckpointMetrics{.exportSeconds = 2, .preparationSeconds = 5, .applySeconds = 3, .finishSeconds = 7}));
  EXPECT_EQ(LocalLearningCoordinator::twin(*coordinator)->lastCheckpointMetrics(), NativeCheckpointMetrics{});

  // A refused checkpoint did nothing, and that is what it leaves.
  EXPECT_FALSE(run([] { return false; }, coordinator).completed);
  EXPECT_EQ(coordinator->lastCheckpointMetrics(), NativeCheckpointMetrics{});
}

// A run stopped at each point, then the next run (and a second where the
// stop fell into publication), must end where an uninterrupted run does.
TEST_F(NativePipeline, InterruptedCheckpointsEndAsAnUninterruptedOne) {
  stateWithResetAndImport();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run().completed);
  const LearningModel::Entries expected = committed();
  const NativeTestEngine::Dictionary expectedEngine = engine.dictionary();

  struct Case {
    std::string point;
    std::vector<Stage> nextStages;
    bool engineWork;
  };
  const std::vector<Stage> replayed{Stage::preparing, Stage::prepared, Stage::applying, Stage::committed};
  const std::vector<Case> cases = {
      {"engine.tsv", replayed, true},
      {"begin", replayed, true},
      {"reset", replayed, true},
      {"import", replayed, true},
      {"actual.tsv", replayed, true},
      {"complete", {Stage::preparing, Stage::prepared, Stage::committed}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    wipe();
    stateWithResetAndImport();
    if (HasFatalFailure()) return;
    engine.at = [&](std::string_view point) {
      if (point == c.point) throw Stopped{};
    };
    EXPECT_FALSE(run().completed);
    engine.at = [](std::string_view) {};
    const Outcome next = run();
    ASSERT_TRUE(next.completed);
    EXPECT_EQ(next.stages, c.nextStages);
    EXPECT_EQ(next.engineCalled, c.engineWork);
    EXPECT_FALSE(next.completed->relearnIntentsProcessed && c.point != "engine.tsv");
    EXPECT_EQ(committed(), expected);
    EXPECT_FALSE(fs::exists(phase()));
    EXPECT_TRUE(checkpointFolders().empty());
  }
}

TEST_F(NativePipeline, AFailedResetOrImportReplaysNextTime) {
  for (const std::string fault : {"reset", "import", "actual-export"}) {
    SCOPED_TRACE(fault);
    wipe();
    stateWithResetAndImport();
    if (HasFatalFailure()) return;
    engine.faults = {fault};
    const Outcome failed = run();
    ASSERT_FALSE(failed.completed);
    EXPECT_EQ(contentOf(phase()).back(), 'S');
    engine.faults.clear();
    const Outcome next = run();
    ASSERT_TRUE(next.completed);
    EXPECT_FALSE(next.completed->relearnIntentsProcessed);
    EXPECT_EQ(committed().at(LearningEntry::idOf("hao", "好")).counts.at(otherDevice), 5u);
    EXPECT_EQ(committed().at(LearningEntry::idOf("wo", "我")).frequency(), 2u);
    EXPECT_FALSE(fs::exists(phase()));
  }
}

TEST_F(NativePipeline, UnrecoverablePhaseFilesAreMovedAsideOnce) {
  const fs::path aside = base / "learning-native-phase-v2.invalid.txt";
  const std::string epoch = make()->personalEpoch();
  const std::string nonce = encoding::Uuid::random().text();
  const std::vector<std::string> phases = {
      std::string(129, 'x'), "\xff\xfe", "one|two", nonce + "|" + epoch + "|X", nonce + "|another-epoch|S",
      // A well-formed stamp whose folder has no plan.
      nonce + "|" + epoch + "|D",
  };
  engine.learn("ni", "你", 3);
  for (const std::string& text : phases) {
    SCOPED_TRACE(text);
    testing::placeFile(phase(), text);
    const Outcome failed = run();
    expectError(failed, InputDataError::invalidRecord);
    EXPECT_FALSE(fs::exists(phase()));
    EXPECT_EQ(contentOf(aside), text);
    EXPECT_TRUE(run().completed);
  }
}

// Producer snapshots whose publication the process does not survive.
class KilledProducerSnapshots final : public ProducerSnapshots {
 public:
  std::optional<WrittenSharedFile> publish(const std::vector<LearningEntry>&, const encoding::Uuid&, const fs::path&,
                                           bool) const override {
    std::raise(SIGKILL);
    return std::nullopt;
  }
};

// A process killed at each point of a checkpoint; the next checkpoint (and
// a second after a publication) must end where an uninterrupted run does.
TEST_F(NativePipeline, ACheckpointKilledAnywhereEndsAsAnUninterruptedOne) {
  stateWithResetAndImport();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run().completed);
  const LearningModel::Entries expected = committed();

  using Point = NativeCheckpointPoint;
  struct Case {
    std::string point;                       // the engine's, or the coordinator's below
    std::optional<Point> coordinatorPoint;
    bool nextEngineWork;
    // What a folder that no phase file names holds; the next checkpoint
    // removes it.
    std::set<std::string> folderLeft;
  };
  const std::set<std::string> none;
  const std::set<std::string> all = {"engine.tsv", "incoming.tsv", "native-plan-v2.json", "actual.tsv"};
  const std::vector<Case> cases = {
      {"engine.tsv", std::nullopt, true, {"engine.tsv"}},
      {"incoming.tsv", Point::importWritten, true, {"engine.tsv", "incoming.tsv"}},
      {"plan", Point::planWritten, true, {"engine.tsv", "incoming.tsv", "native-plan-v2.json"}},
      {"begin", std::nullopt, true, none},
      {"reset", std::nullopt, true, none},
      {"import", std::nullopt, true, none},
      {"actual.tsv", std::nullopt, true, none},
      {"complete", std::nullopt, false, none},
      {"persist", Point::commitPersisted, false, none},
      // The phase file is gone: the next checkpoint is a fresh one.
      {"clean-up", Point::phaseRemoved, true, all},
      {"publication", std::nullopt, true, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    wipe();
    stateWithResetAndImport();
    if (HasFatalFailure()) return;
    testing::ChildProcess child([&](testing::Channel&) {
      dispatch::SerialQueue childQueue("killed-checkpoint");
      engine.at = [&](std::string_view reached) {
        if (reached == c.point) std::raise(SIGKILL);
      };
      auto coordinator = std::make_shared<LocalLearningCoordinator>(
          base, suite, clock, CloudLearningServices{.producerSnapshots = std::make_shared<KilledProducerSnapshots>()});
      coordinator->setNativePointObserver([&](Point reached) {
        if (reached == c.coordinatorPoint) std::raise(SIGKILL);
      });
      const Outcome outcome = run([] { return true; }, coordinator, &childQueue);
      if (outcome.completed) coordinator->publishCompletedNative(*outcome.completed, SnapshotPublisher::containingApp());
      return 0;
    });
    EXPECT_EQ(child.wait(), -1) << "the child was not killed";
    const bool named = fs::exists(phase());
    const std::vector<fs::path> left = checkpointFolders();
    if (!c.folderLeft.empty()) {
      ASSERT_FALSE(named);
      ASSERT_EQ(left.size(), 1u);
      std::set<std::string> files;
      for (const auto& item : fs::directory_iterator(left.front())) files.insert(item.path().filename().string());
      EXPECT_EQ(files, c.folderLeft);
    }
    const Outcome next = run();
    ASSERT_TRUE(next.completed);
    EXPECT_EQ(next.engineCalled, c.nextEngineWork);
    EXPECT_EQ(committed(), expected);
    EXPECT_FALSE(fs::exists(phase()));
    EXPECT_TRUE(checkpointFolders().empty());
    // Publication is simply done again.
    make()->publishCompletedNative(*next.completed, SnapshotPublisher::containingAppLocal());
    const std::string shared = contentOf(base / "Shared" / "learning-v1.json");
    EXPECT_NE(shared.find("我"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillix

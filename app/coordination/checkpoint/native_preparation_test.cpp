#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/coordination/learning_sync_failure.h"
#include "kit/learning/input_data_error.h"
#include "platform/json/json_error.h"
#include "testing/app/coordination/coordinator_fixture.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

const std::string niId = LearningEntry::idOf("ni", "你");
const Bytes niThrice = bytesOf("你\tni\t3\n");

class NativePreparation : public testing::CoordinatorFolder {
 public:
  fs::path newFolder() {
    const fs::path folder = LocalLearningCoordinator::checkpointFolder(base, encoding::Uuid::random());
    fs::create_directories(folder);
    return folder;
  }
  PreparedNativeCheckpoint prepare(LocalLearningCoordinator& coordinator, const Bytes& exported,
                                   const std::vector<LearningEntry>& intents = {}) {
    return coordinator.prepareNativeCheckpoint(exported, newFolder(), true, intents);
  }
  // 你 (ni) committed with 3 uses and then forgotten: deleted at generation 1.
  std::shared_ptr<LocalLearningCoordinator> forgottenWord() {
    auto coordinator = make();
    RimeLearningCheckpoint checkpoint = coordinator->readJournal().checkpoint();
    checkpoint.observeExport(niThrice, coordinator->device());
    coordinator->persist(LearningImportJournal(checkpoint), std::nullopt, std::nullopt, std::nullopt);
    coordinator->forget("ni", "你", 0);
    return coordinator;
  }
  LearningImportJournal planJournal(LocalLearningCoordinator& coordinator, const PreparedNativeCheckpoint& prepared) {
    return LearningImportJournal::restore(coordinator.readNativePlan(prepared.directory).journal);
  }
};

TEST_F(NativePreparation, AnExportThatMatchesTheTargetNeedsNoImport) {
  auto coordinator = make();
  const PreparedNativeCheckpoint prepared = prepare(*coordinator, niThrice);
  EXPECT_FALSE(prepared.requiresImport);
  EXPECT_TRUE(prepared.resets.empty());
  EXPECT_FALSE(coordinator->readNativePlan(prepared.directory).requiresImport);
  EXPECT_TRUE(fs::exists(prepared.importFile));
  EXPECT_TRUE(prepared.hasPreparedRecency);
}

TEST_F(NativePreparation, AnUnusableSharedSnapshotCountsAsAbsent) {
  for (const std::string& shared : {std::string("not an archive"), std::string(2'097'153, ' ')}) {
    SCOPED_TRACE(shared.size());
    fs::remove_all(base);
    testing::placeFile(base / "Shared" / "learning-v1.json", shared);
    auto coordinator = make();
    const PreparedNativeCheckpoint prepared = prepare(*coordinator, niThrice);
    EXPECT_FALSE(prepared.requiresImport);
    // Left to its publisher.
    EXPECT_EQ(fs::file_size(base / "Shared" / "learning-v1.json"), shared.size());
  }
}

TEST_F(NativePreparation, RelearnIntentsApplyOnlyToTheStateTheyWereTakenFrom) {
  struct Case {
    std::string name;
    std::string reading;
    std::string text;
    std::uint64_t generation;
    bool deleted;
    bool revived;  // whether the word is live in the target
  };
  const std::vector<Case> cases = {
      {"same generation, deleted", "ni", "你", 1, true, true},
      {"word moved on since", "ni", "你", 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base);
    auto coordinator = forgottenWord();
    LearningEntry intent = LearningEntry::fresh(c.reading, c.text);
    intent.generation = c.generation;
    intent.deleted = c.deleted;
    const PreparedNativeCheckpoint prepared = prepare(*coordinator, {}, {intent});
    const LearningImportJournal journal = planJournal(*coordinator, prepared);
    const LearningEntry* word = journal.pending()->target.model().find(intent.id());
    EXPECT_EQ(word && !word->deleted, c.revived);
  }
}

TEST_F(NativePreparation, APendingImportIsResumedWithItsResets) {
  auto coordinator = make();
  RimeLearningCheckpoint checkpoint = coordinator->readJournal().checkpoint();
  checkpoint.observeExport(niThrice, coordinator->device());
  coordinator->persist(LearningImportJournal(checkpoint), std::nullopt, std::nullopt, std::nullopt);
  // A reset the engine has not taken yet, and a journal left with a pending
  // import, as by a run that died before its plan.
  coordinator->manage("ni", "你", std::nullopt);
  LearningImportJournal journal = coordinator->readJournal();
  journal.prepare(bytesOf("我\two\t2\n"), LearningModel(LearningCapacityProfiles::expanded10000()).exported(),
                  coordinator->device(), encoding::Uuid::random());
  coordinator->persist(journal, std::nullopt, std::nullopt, std::nullopt);

  LearningEntry intent = LearningEntry::fresh("hao", "好");
  const PreparedNativeCheckpoint prepared = prepare(*coordinator, bytesOf("我\two\t2\n"), {intent});
  EXPECT_TRUE(prepared.requiresImport);
  ASSERT_FALSE(prepared.resets.empty());
  EXPECT_EQ(prepared.resets, journal.pending()->target.pendingResets());
  const NativePlan plan = coordinator->readNativePlan(prepared.directory);
  EXPECT_TRUE(plan.originalPending);
  EXPECT_FALSE(LearningImportJournal::restore(plan.journal).pending()->target.model().find(intent.id()));
  EXPECT_FALSE(prepared.hasPreparedRecency);
}

TEST_F(NativePreparation, FolderNamesAndPlanSizesAreChecked) {
  auto coordinator = make();
  const encoding::Uuid nonce = encoding::Uuid::random();
  std::string lower = nonce.text();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
  for (const fs::path& folder : {base / ("Checkpoint-" + lower), base / "Checkpoint-", base / "nested" / ("Checkpoint-" + nonce.text())}) {
    SCOPED_TRACE(folder.string());
    EXPECT_FAILURE(coordinator->prepareNativeCheckpoint(niThrice, folder, true, {}), InputDataError::invalidRecord);
  }
  EXPECT_FAILURE(coordinator->prepareNativeCheckpoint(std::nullopt, newFolder(), true, {}), InputDataError::invalidRecord);

  // The plan reader's cap: exactly 12 MiB is read (and then decoded), one byte more is not.
  const fs::path folder = LocalLearningCoordinator::checkpointFolder(base, nonce);
  fs::create_directories(folder);
  testing::placeFile(folder / NativePlan::fileName, std::string(12'582'912, ' '));
  EXPECT_FAILURE(coordinator->readNativePlan(folder), json::JsonError::malformed);
  testing::placeFile(folder / NativePlan::fileName, std::string(12'582'913, ' '));
  EXPECT_FAILURE(coordinator->readNativePlan(folder), InputDataError::oversized);
  fs::remove(folder / NativePlan::fileName);
  EXPECT_FAILURE(coordinator->readNativePlan(folder), InputDataError::oversized);
}

TEST_F(NativePreparation, ResumptionFollowsThePhase) {
  auto coordinator = make();
  coordinator->persist(coordinator->readJournal(), std::nullopt, std::nullopt, std::nullopt);
  const PreparedNativeCheckpoint fresh = prepare(*coordinator, niThrice);
  const std::string epoch = coordinator->personalEpoch();

  coordinator->writeNativePhase(fresh.nonce, NativePhase::done);
  const PreparedNativeCheckpoint done = coordinator->prepareNativeCheckpoint(std::nullopt, newFolder(), true, {});
  EXPECT_EQ(done.directory, fresh.directory);
  EXPECT_TRUE(done.alreadyDone);
  EXPECT_FALSE(done.requiresImport);
  EXPECT_FALSE(done.replay);

  coordinator->writeNativePhase(fresh.nonce, NativePhase::started);
  EXPECT_FAILURE(coordinator->prepareNativeCheckpoint(std::nullopt, newFolder(), true, {}), LearningSyncFailure::exportFailed);
  const PreparedNativeCheckpoint started = coordinator->prepareNativeCheckpoint(niThrice, newFolder(), true, {});
  EXPECT_TRUE(started.requiresImport);
  EXPECT_TRUE(started.replay);

  // The state files moved on: only a checkpoint already recorded as committed resumes.
  const LearningImportJournal committed = LearningImportJournal::restore(coordinator->readNativePlan(fresh.directory).journal);
  coordinator->writeNativePhase(fresh.nonce, NativePhase::replayDone);
  files::writeAtomically(runtime(), bytesOf(testing::contentOf(runtime())));
  EXPECT_FAILURE(coordinator->prepareNativeCheckpoint(std::nullopt, newFolder(), true, {}), LearningSyncFailure::busy);
  fs::remove(phase());
  coordinator->persist(LearningImportJournal(committed.checkpoint()), fresh.nonce, std::nullopt, std::nullopt);
  coordinator->writeNativePhase(fresh.nonce, NativePhase::replayDone);
  const PreparedNativeCheckpoint again = coordinator->prepareNativeCheckpoint(std::nullopt, newFolder(), true, {});
  EXPECT_TRUE(again.alreadyCommitted);
  EXPECT_FALSE(again.requiresImport);
}

TEST_F(NativePreparation, APlanOfAnotherEpochIsNeverReplayed) {
  auto coordinator = make();
  const PreparedNativeCheckpoint fresh = prepare(*coordinator, niThrice);
  const fs::path plan = fresh.directory / NativePlan::fileName;
  std::string text = testing::contentOf(plan);
  const std::string epoch = "\"personalEpoch\":\"" + coordinator->personalEpoch() + "\"";
  text.replace(text.find(epoch), epoch.size(), "\"personalEpoch\":\"erased\"");
  files::writeAtomically(plan, bytesOf(text));
  EXPECT_FAILURE(coordinator->readNativePlan(fresh.directory), LearningSyncFailure::busy);
}

}  // namespace
}  // namespace quillix

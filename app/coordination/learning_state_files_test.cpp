#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/runtime_state.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/encoding/base64.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_version.h"
#include "platform/files/folders.h"
#include "testing/app/coordination/coordinator_fixture.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/log_capture.h"
#include "testing/read_alike.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::placeFile;

const encoding::Uuid nonce = encoding::Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");

RimeLearningCheckpoint checkpointWith(const std::string& tsv) {
  RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
  checkpoint.observeExport(bytesOf(tsv), "8E2B6A0C-7C41-4C55-9C0B-2F1E4A5D6B7C");
  return checkpoint;
}

json::Value runtimeJson(const LearningImportJournal& journal) {
  RuntimeState state;
  state.journal = journal.persistedData();
  state.recency = RecencyCoordinator(std::nullopt, LearningCapacityProfiles::expanded10000()).persisted();
  return json::parse(state.encoded());
}

class CoordinatorState : public testing::CoordinatorFolder {
 public:
  // Reads, and persists the journal unchanged against the versions read.
  void persistAgain(LocalLearningCoordinator& coordinator, std::optional<encoding::Uuid> completing = std::nullopt) {
    const ObservationFileVersion runtimeVersion = ObservationFileVersion::read(runtime());
    const ObservationFileVersion legacyVersion = ObservationFileVersion::read(legacy());
    coordinator.persist(coordinator.readJournal(), completing, runtimeVersion, legacyVersion);
  }
};

// The runtime file is read for the members its state reads, its recency's
// too: changed in every way, it reads or fails as the whole tree.
TEST(RuntimeStateFile, ReadsAsTheWholeTree) {
  RuntimeState state;
  state.journal = {1, 2, 3};
  state.recency = {{4, 5}, 20'000, 30};
  state.group = encoding::Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
  state.membershipEpoch = 3;
  state.personalEpoch = "p";
  testing::expectReadsAsTheTree<RuntimeState, InputDataError>(state.toJson(), RuntimeState::decode);
}

TEST_F(CoordinatorState, KeepsTheReplicaIdAsWritten) {
  auto first = make();
  EXPECT_EQ(first->device(), encoding::Uuid::parse(first->device()).text());
  EXPECT_EQ(contentOf(base / "local-replica-id.txt"), first->device());
  EXPECT_EQ(make()->device(), first->device());

  placeFile(base / "local-replica-id.txt", "8e2b6a0c-7c41-4c55-9c0b-2f1e4a5d6b7c");
  EXPECT_EQ(make()->device(), "8e2b6a0c-7c41-4c55-9c0b-2f1e4a5d6b7c");

}

// A damaged id would stop every coordinator of the folder until a personal
// data reset: it is set aside, once, and a new id made.
TEST_F(CoordinatorState, SetsADamagedReplicaIdAsideAndMakesANewOne) {
  testing::LogCapture log;
  placeFile(base / "local-replica-id.txt", "8E2B6A0C-7C41-4C55-9C0B-2F1E4A5D6B7C\n");
  const std::string device = make()->device();
  EXPECT_EQ(encoding::Uuid::parse(device).text(), device);
  EXPECT_EQ(contentOf(base / "local-replica-id.txt"), device);
  EXPECT_EQ(contentOf(base / "local-replica-id.invalid.txt"), "8E2B6A0C-7C41-4C55-9C0B-2F1E4A5D6B7C\n");
  EXPECT_EQ(make()->device(), device);
  EXPECT_EQ(log.entries().size(), 1u);

  // While another process holds the lock nothing is moved.
  placeFile(base / "local-replica-id.txt", "damaged");
  const auto holder = holdAuthorityLock();
  EXPECT_FAILURE(make(), SnapshotStoreError::busy);
  EXPECT_EQ(contentOf(base / "local-replica-id.txt"), "damaged");
}

// A runtime file whose content is damaged is set aside and learning goes on
// from the legacy mirror; the next write saves the state again.
TEST_F(CoordinatorState, RecoversFromADamagedRuntimeFileThroughTheMirror) {
  const RimeLearningCheckpoint checkpoint = checkpointWith("你\tni\t3\n");
  json::Value missingJournal = runtimeJson(LearningImportJournal(checkpoint));
  missingJournal.erase("journal");
  json::Value badJournal = runtimeJson(LearningImportJournal(checkpoint));
  badJournal["journal"] = "not base64!";
  for (const std::string& damaged : {std::string("{\"version\":2,\"jour"), std::string(""), json::write(missingJournal),
                                     json::write(badJournal)}) {
    SCOPED_TRACE(damaged);
    fs::remove_all(base);
    placeFile(legacy(), json::write(checkpoint.toJson()));
    placeFile(runtime(), damaged);
    testing::LogCapture log;
    auto coordinator = make();
    EXPECT_EQ(coordinator->readJournal().checkpoint(), checkpoint);
    EXPECT_FALSE(testing::present(runtime()));
    EXPECT_EQ(contentOf(base / "learning-runtime-v2.invalid.json"), damaged);
    EXPECT_EQ(log.entries().size(), 1u);

    persistAgain(*coordinator);
    EXPECT_TRUE(testing::present(runtime()));
    EXPECT_EQ(make()->readJournal().checkpoint(), checkpoint);
    EXPECT_EQ(log.entries().size(), 1u);
  }
}

TEST_F(CoordinatorState, StartsEmptyWithoutStateAndWritesNothing) {
  auto coordinator = make();
  const LearningImportJournal journal = coordinator->readJournal();
  EXPECT_EQ(journal, LearningImportJournal(RimeLearningCheckpoint(LearningCapacityProfiles::expanded10000())));
  EXPECT_FALSE(testing::present(runtime()));
  EXPECT_FALSE(testing::present(legacy()));
  EXPECT_TRUE(coordinator->recent());
}

TEST_F(CoordinatorState, MigratesTheLegacyFile) {
  const RimeLearningCheckpoint checkpoint = checkpointWith("你\tni\t3\n");
  placeFile(legacy(), checkpoint.toJson().dump(2));
  auto coordinator = make();
  const LearningImportJournal journal = coordinator->readJournal();
  EXPECT_EQ(journal.checkpoint(), checkpoint);
  ASSERT_TRUE(coordinator->recent());
  EXPECT_TRUE(coordinator->recent()->model().find(LearningEntry::idOf("ni", "你")));
  EXPECT_FALSE(testing::present(runtime()));

  coordinator->persist(journal, std::nullopt, ObservationFileVersion::read(runtime()),
                       ObservationFileVersion::read(legacy()));
  EXPECT_TRUE(testing::present(runtime()));
  EXPECT_EQ(contentOf(legacy()), json::write(checkpoint.toJson()));
  EXPECT_EQ(make()->readJournal(), journal);
}

TEST_F(CoordinatorState, MovesALegacyStateToTheCurrentCapacity) {
  RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::legacy5000());
  checkpoint.observeExport(bytesOf("你\tni\t3\n"), "8E2B6A0C-7C41-4C55-9C0B-2F1E4A5D6B7C");
  placeFile(legacy(), json::write(checkpoint.toJson()));
  auto coordinator = make();
  LearningImportJournal journal = coordinator->readJournal();
  ASSERT_EQ(coordinator->recent()->model().capacityProfile(), LearningCapacityProfiles::legacy5000());

  coordinator->adoptCurrentCapacity(journal);
  EXPECT_EQ(journal.checkpoint().capacityProfile(), LearningCapacityProfiles::expanded10000());
  EXPECT_EQ(coordinator->recent()->model().capacityProfile(), LearningCapacityProfiles::expanded10000());
  EXPECT_TRUE(coordinator->recent()->model().find(LearningEntry::idOf("ni", "你")));

  journal.prepare(bytesOf("你\tni\t4\n"), LearningModel(LearningCapacityProfiles::expanded10000()).exported(),
                  coordinator->device(), nonce);
  const LearningImportJournal pending = journal;
  EXPECT_FAILURE(coordinator->adoptCurrentCapacity(journal), LearningSyncFailure::busy);
  EXPECT_EQ(journal, pending);
}

TEST_F(CoordinatorState, ReadsRuntimeFilesUpToTwelveMebibytes) {
  json::Value state = runtimeJson(LearningImportJournal(checkpointWith("你\tni\t3\n")));
  state["padding"] = "";
  const std::size_t frame = json::write(state).size();
  state["padding"] = std::string(RuntimeState::byteLimit - frame, 'x');
  placeFile(runtime(), json::write(state));
  ASSERT_EQ(fs::file_size(runtime()), RuntimeState::byteLimit);
  EXPECT_NO_THROW(make()->readJournal());

  state["padding"] = std::string(RuntimeState::byteLimit - frame + 1, 'x');
  placeFile(runtime(), json::write(state));
  EXPECT_FAILURE(make()->readJournal(), InputDataError::oversized);
}

TEST_F(CoordinatorState, ChecksTheRuntimeFilesVersionAndEpoch) {
  const json::Value valid = runtimeJson(LearningImportJournal(checkpointWith("你\tni\t3\n")));
  placeFile(runtime(), json::write(valid));
  EXPECT_NO_THROW(make()->readJournal());

  json::Value state = valid;
  state["personalEpoch"] = "initial";
  placeFile(runtime(), json::write(state));
  EXPECT_NO_THROW(make()->readJournal());
  state["personalEpoch"] = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";
  placeFile(runtime(), json::write(state));
  EXPECT_FAILURE(make()->readJournal(), LearningSyncFailure::busy);

  for (int version : {1, 3}) {
    state = valid;
    state["version"] = version;
    placeFile(runtime(), json::write(state));
    EXPECT_FAILURE(make()->readJournal(), InputDataError::incompatibleSchema);
  }
}

TEST_F(CoordinatorState, RebuildsTheRecencyCacheOnlyWhenTheRuntimeFileChanged) {
  placeFile(runtime(), json::write(runtimeJson(LearningImportJournal(checkpointWith("你\tni\t3\n")))));
  auto coordinator = make();
  coordinator->readJournal();
  AppleRecencyBridge(base / "Shared", clock)
      .acceptAuthenticated(testing::cloudGroup(), 1, RecentLearningPolicy(19'675, 30), clock.wallTime(), 0);
  coordinator->consumeSharedRecency(coordinator->readJournal().checkpoint());
  ASSERT_TRUE(coordinator->recent()->permit());

  coordinator->readJournal();
  EXPECT_TRUE(coordinator->recent()->permit());

  files::writeAtomically(runtime(), bytesOf(contentOf(runtime())));
  coordinator->readJournal();
  EXPECT_FALSE(coordinator->recent()->permit());
}

TEST_F(CoordinatorState, PersistsOnlyChangedBytes) {
  auto coordinator = make();
  persistAgain(*coordinator);
  const files::FileVersion runtimeBefore = files::versionOf(runtime());
  const files::FileVersion legacyBefore = files::versionOf(legacy());
  persistAgain(*coordinator);
  EXPECT_EQ(files::versionOf(runtime()), runtimeBefore);
  EXPECT_EQ(files::versionOf(legacy()), legacyBefore);
  EXPECT_EQ(testing::modeOf(runtime()), 0600u);
}

TEST_F(CoordinatorState, LeavesTheLegacyMirrorAloneWhileAnImportIsPending) {
  auto coordinator = make();
  persistAgain(*coordinator);
  const std::string legacyBefore = contentOf(legacy());
  LearningImportJournal journal = coordinator->readJournal();
  journal.prepare(bytesOf("你\tni\t2\n"), LearningModel(LearningCapacityProfiles::expanded10000()).exported(),
                  coordinator->device(), nonce);
  coordinator->persist(journal, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(contentOf(legacy()), legacyBefore);
  EXPECT_TRUE(make()->readJournal().pending());
}

TEST_F(CoordinatorState, AHeldAuthorityLockFailsAtOnceAndDropsTheCache) {
  auto coordinator = make();
  const LearningImportJournal journal = coordinator->readJournal();
  const auto holder = holdAuthorityLock();
  EXPECT_FAILURE(coordinator->persist(journal, std::nullopt, std::nullopt, std::nullopt), SnapshotStoreError::busy);
  EXPECT_FALSE(coordinator->recent());
  EXPECT_EQ(coordinator->scoreSnapshot(), RecencyCoordinator::Snapshot::empty());
  EXPECT_FALSE(testing::present(runtime()));
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
}

TEST_F(CoordinatorState, RefusesToOverwriteAFileAnotherWriterReplaced) {
  auto coordinator = make();
  persistAgain(*coordinator);
  const ObservationFileVersion runtimeVersion = ObservationFileVersion::read(runtime());
  const LearningImportJournal journal = coordinator->readJournal();
  const std::string written = contentOf(runtime());
  files::writeAtomically(runtime(), bytesOf(written));
  const files::FileVersion replaced = files::versionOf(runtime());
  EXPECT_FAILURE(coordinator->persist(journal, std::nullopt, runtimeVersion, std::nullopt), LearningSyncFailure::busy);
  EXPECT_EQ(files::versionOf(runtime()), replaced);
}

TEST_F(CoordinatorState, ARecordedCheckpointBlocksEveryOtherWrite) {
  auto coordinator = make();
  const LearningImportJournal journal = coordinator->readJournal();
  coordinator->writeNativePhase(nonce, NativePhase::started);
  EXPECT_EQ(contentOf(phase()), nonce.text() + "|initial|S");
  EXPECT_FAILURE(coordinator->persist(journal, std::nullopt, std::nullopt, std::nullopt), LearningSyncFailure::busy);
  coordinator = make();
  coordinator->readJournal();
  EXPECT_FAILURE(coordinator->persist(journal, nonce, std::nullopt, std::nullopt), LearningSyncFailure::busy);

  coordinator = make();
  coordinator->readJournal();
  coordinator->writeNativePhase(nonce, NativePhase::done);
  EXPECT_FAILURE(coordinator->persist(journal, encoding::Uuid::random(), std::nullopt, std::nullopt),
                 LearningSyncFailure::busy);
  coordinator = make();
  coordinator->readJournal();
  coordinator->persist(journal, nonce, std::nullopt, std::nullopt);
  EXPECT_EQ(coordinator->completedNativeNonce(), nonce);
  EXPECT_EQ(RuntimeState::decode(files::read(runtime(), RuntimeState::byteLimit)).completedNativeNonce, nonce);
}

TEST_F(CoordinatorState, ReadsThePhaseFileStrictly) {
  auto coordinator = make();
  EXPECT_EQ(coordinator->nativeCheckpointPhase(), std::nullopt);

  placeFile(phase(), "0e984725-c51c-4bf4-9960-e1c80e27aba0|initial|R");
  EXPECT_EQ(coordinator->nativeCheckpointPhase(), (NativePhaseStamp{nonce, NativePhase::replayDone}));

  for (const std::string& text : {nonce.text() + "|initial|S|x", nonce.text() + "|initial|s", nonce.text() + "|initial|",
                                 nonce.text() + "|0E984725-C51C-4BF4-9960-E1C80E27ABA0|S", std::string("nonce|initial|S"),
                                 nonce.text() + "|initial|S" + std::string(128 - 46, ' ')}) {
    SCOPED_TRACE(text);
    placeFile(phase(), text);
    EXPECT_FAILURE(coordinator->nativeCheckpointPhase(), LearningSyncFailure::busy);
  }
  placeFile(phase(), std::string(129, 'x'));
  EXPECT_FAILURE(coordinator->nativeCheckpointPhase(), InputDataError::oversized);
  placeFile(phase(), nonce.text() + "|initial|\xff");
  EXPECT_FAILURE(coordinator->nativeCheckpointPhase(), InputDataError::invalidRecord);
}

TEST_F(CoordinatorState, TakesTheCloudRankingAfterPersistingWhenItMatches) {
  enableCloudRanking();
  auto coordinator = make();
  coordinator->persist(coordinator->readJournal(), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(coordinator->scoreState().cloudScoreActive);
  EXPECT_EQ(coordinator->scoreState().cloudScoreGroup, testing::cloudGroup());
  EXPECT_EQ(coordinator->scoreState().cloudScoreEpoch, 7u);
  EXPECT_EQ(coordinator->scoreSnapshot().scores.count("cloud"), 1u);

  suite->set("cloud-learning-epoch", std::int64_t{8});
  coordinator->persist(coordinator->readJournal(), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(coordinator->scoreState().cloudScoreActive);
  EXPECT_FALSE(coordinator->scoreSnapshot().authenticated);
}

TEST(ObservationFileVersions, DescribeRegularFilesAndRoundTrip) {
  testing::TemporaryHome home;
  EXPECT_EQ(ObservationFileVersion::read(home.root() / "missing"), ObservationFileVersion{});
  EXPECT_FAILURE(ObservationFileVersion::read(home.root()), InputDataError::invalidRecord);
  placeFile(home.root() / "file", "abc");
  fs::create_symlink(home.root() / "file", home.root() / "link");
  EXPECT_FAILURE(ObservationFileVersion::read(home.root() / "link"), InputDataError::invalidRecord);

  const ObservationFileVersion version = ObservationFileVersion::read(home.root() / "file");
  EXPECT_TRUE(version.exists);
  EXPECT_EQ(version.size, 3u);
  ASSERT_TRUE(version.modified);
  EXPECT_GT(*version.modified, 0);
  EXPECT_EQ(ObservationFileVersion::fromJson(json::parse(json::write(version.toJson()))), version);
}

TEST(LearningRefreshSources, NameTheEightWatchedFilesInOrder) {
  testing::TemporaryHome home;
  const fs::path base = home.root() / "Quillix";
  LocalLearningCoordinator coordinator(base, std::nullopt);
  std::vector<std::string> names;
  for (const LearningRefreshSource& source : coordinator.learningRefreshSources()) {
    names.push_back(source.name + " " + source.url.lexically_relative(base).string() + " " +
                    std::to_string(source.maximum) + (source.runtime ? " runtime" : ""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "runtime learning-runtime-v2.json 12582912 runtime",
                       "legacy-local learning-checkpoint-v1.json 8388608",
                       "local-reset privacy-reset-generation-v1.txt 128",
                       "hidden-native-retry hidden-native-maintenance-v1.txt 128",
                       "shared-v1 Shared/learning-v1.json 2097152",
                       "shared-v2 Shared/learning-recency-v2.json 3145728",
                       "cloud-ranking Shared/cloud-learning-ranking-v1.json 4194304",
                       "shared-reset Shared/privacy-reset-generation-v1.txt 128",
                   }));
}

}  // namespace
}  // namespace quillix

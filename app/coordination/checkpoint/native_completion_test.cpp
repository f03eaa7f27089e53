#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/coordination/learning_sync_failure.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "testing/app/coordination/coordinator_fixture.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

const std::string niId = LearningEntry::idOf("ni", "你");
const std::string woId = LearningEntry::idOf("wo", "我");

// Producer snapshots that write a marker file, so the order of publication
// shows on disk.
class RecordingProducerSnapshots final : public ProducerSnapshots {
 public:
  std::optional<WrittenSharedFile> publish(const std::vector<LearningEntry>& words, const encoding::Uuid& producer,
                                           const fs::path&, bool) const override {
    order->push_back("producer");
    published->emplace(producer, words.size());
    return std::nullopt;
  }
  std::shared_ptr<std::vector<std::string>> order = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::map<encoding::Uuid, std::size_t>> published =
      std::make_shared<std::map<encoding::Uuid, std::size_t>>();
};

class NativeCompletion : public testing::CoordinatorFolder {
 public:
  std::shared_ptr<LocalLearningCoordinator> coordinator() {
    auto made = std::make_shared<LocalLearningCoordinator>(
        base, suite, clock, CloudLearningServices{.rankStates = rankStates, .producerSnapshots = producers});
    return made;
  }
  // A prepared checkpoint of `exported`, begun, with `actual` as the
  // engine's export after the import, in `phase`.
  PreparedNativeCheckpoint applied(LocalLearningCoordinator& owner, const std::string& exported,
                                   const std::string& actual, NativePhase phase) {
    const fs::path folder = LocalLearningCoordinator::checkpointFolder(base, encoding::Uuid::random());
    fs::create_directories(folder);
    PreparedNativeCheckpoint prepared = owner.prepareNativeCheckpoint(bytesOf(exported), folder, true, {});
    owner.beginPreparedNative(prepared);
    files::writeAtomically(prepared.actualFile, bytesOf(actual));
    owner.completePreparedNative(prepared);
    owner.writeNativePhase(prepared.nonce, phase);
    return prepared;
  }
  std::uint64_t ownCount(LocalLearningCoordinator& owner, const std::string& id) {
    const LearningImportJournal journal = owner.readJournal();
    const LearningEntry& entry = journal.checkpoint().model().entries().at(id);
    const auto found = entry.counts.find(owner.device());
    return found == entry.counts.end() ? 0 : found->second;
  }

  std::shared_ptr<RecordingProducerSnapshots> producers = std::make_shared<RecordingProducerSnapshots>();
};

TEST_F(NativeCompletion, AFinishWaitsForTheEngineAndCommitsOnce) {
  auto owner = coordinator();
  const fs::path folder = LocalLearningCoordinator::checkpointFolder(base, encoding::Uuid::random());
  fs::create_directories(folder);
  const PreparedNativeCheckpoint prepared = owner->prepareNativeCheckpoint(bytesOf("你\tni\t3\n"), folder, true, {});
  owner->beginPreparedNative(prepared);
  EXPECT_FAILURE(owner->finishPreparedNative(prepared), LearningSyncFailure::busy);
  EXPECT_FALSE(fs::exists(runtime()));

  files::writeAtomically(prepared.actualFile, bytesOf("你\tni\t3\n"));
  owner->completePreparedNative(prepared);
  const CompletedNativeCheckpoint completed = owner->finishPreparedNative(prepared);
  EXPECT_EQ(owner->completedNativeNonce(), prepared.nonce);
  EXPECT_FALSE(fs::exists(phase()));
  EXPECT_FALSE(fs::exists(prepared.directory));
  EXPECT_EQ(completed.runtimeVersion, ObservationFileVersion::read(runtime()));

}

TEST_F(NativeCompletion, AFinishReadsAPlanThatChangedSinceThePreparation) {
  auto owner = coordinator();
  const PreparedNativeCheckpoint prepared = applied(*owner, "你\tni\t3\n", "你\tni\t3\n", NativePhase::done);
  const fs::path file = prepared.directory / NativePlan::fileName;
  NativePlan plan = NativePlan::decode(files::read(file, NativePlan::byteLimit));
  plan.personalEpoch = "another-epoch";
  files::writeAtomically(file, plan.encoded());
  EXPECT_FAILURE(owner->finishPreparedNative(prepared), LearningSyncFailure::busy);
  EXPECT_FALSE(fs::exists(runtime()));
}

TEST_F(NativeCompletion, AFinishAfterTheCommitOnlyCleansUp) {
  auto owner = coordinator();
  const PreparedNativeCheckpoint prepared = applied(*owner, "你\tni\t3\n", "你\tni\t5\n", NativePhase::done);
  // The state a crash after the commit's persist leaves: the phase file and
  // the folder as they were before the clean-up.
  const fs::path kept = home.root() / "kept";
  fs::copy(prepared.directory, kept);
  fs::copy(phase(), home.root() / "kept-phase");
  owner->finishPreparedNative(prepared);
  const std::string committed = testing::contentOf(runtime());
  fs::copy(kept, prepared.directory);
  fs::copy(home.root() / "kept-phase", phase());
  fs::remove(prepared.actualFile);

  auto next = coordinator();
  const PreparedNativeCheckpoint resumed = next->prepareNativeCheckpoint(std::nullopt, prepared.directory, true, {});
  EXPECT_TRUE(resumed.alreadyCommitted);
  next->finishPreparedNative(resumed);
  EXPECT_EQ(testing::contentOf(runtime()), committed);
  EXPECT_FALSE(fs::exists(phase()));
  EXPECT_FALSE(fs::exists(prepared.directory));
}

TEST_F(NativeCompletion, TheReplayRoadCreditsWhatTheEngineHoldsBeyondTheTarget) {
  struct Case {
    NativePhase phase;
    std::uint64_t niCount;  // this device's count of 你 after the commit
  };
  for (const Case& c : {Case{NativePhase::done, 3}, Case{NativePhase::replayDone, 10}}) {
    SCOPED_TRACE(static_cast<char>(c.phase));
    fs::remove_all(base);
    auto owner = coordinator();
    // 我 (wo) forgotten before the checkpoint: deleted in the target.
    RimeLearningCheckpoint checkpoint = owner->readJournal().checkpoint();
    checkpoint.observeExport(bytesOf("我\two\t2\n"), owner->device());
    owner->persist(LearningImportJournal(checkpoint), std::nullopt, std::nullopt, std::nullopt);
    owner->forget("wo", "我", 0);
    const PreparedNativeCheckpoint prepared = applied(*owner, "你\tni\t3\n", "你\tni\t10\n我\two\t9\n", c.phase);
    owner->finishPreparedNative(prepared);
    EXPECT_EQ(ownCount(*owner, niId), c.niCount);
    const LearningImportJournal journal = owner->readJournal();
    EXPECT_TRUE(journal.checkpoint().model().entries().at(woId).deleted);
  }
}

TEST_F(NativeCompletion, AdoptionNeedsTheFilesTheCheckpointLeft) {
  auto longLived = coordinator();
  longLived->readJournal();
  auto owner = LocalLearningCoordinator::twin(*longLived);
  const PreparedNativeCheckpoint prepared = applied(*owner, "你\tni\t3\n", "你\tni\t3\n", NativePhase::done);
  const CompletedNativeCheckpoint completed = owner->finishPreparedNative(prepared);

  auto other = coordinator();
  other->forget("ni", "你", 0);
  EXPECT_FALSE(longLived->adoptCompletedNative(completed));
  EXPECT_NE(longLived->completedNativeNonce(), prepared.nonce);
  EXPECT_FALSE(longLived->pendingObservationScore());

  auto fresh = coordinator();
  const PreparedNativeCheckpoint second = applied(*owner, "", "", NativePhase::done);
  const CompletedNativeCheckpoint done = owner->finishPreparedNative(second);
  EXPECT_TRUE(fresh->adoptCompletedNative(done));
  EXPECT_EQ(fresh->completedNativeNonce(), second.nonce);
  EXPECT_TRUE(fresh->pendingObservationScore());
}

TEST_F(NativeCompletion, PublicationFollowsThePublisher) {
  auto owner = coordinator();
  const PreparedNativeCheckpoint prepared = applied(*owner, "你\tni\t3\n", "你\tni\t3\n", NativePhase::done);
  const CompletedNativeCheckpoint completed = owner->finishPreparedNative(prepared);
  const fs::path snapshot = base / "Shared" / "learning-v1.json";

  owner->publishCompletedNative(completed, std::nullopt);
  EXPECT_FALSE(fs::exists(snapshot));
  owner->publishCompletedNative(completed, SnapshotPublisher::containingAppLocal());
  EXPECT_TRUE(fs::exists(snapshot));
  EXPECT_TRUE(producers->order->empty());
  owner->publishCompletedNative(completed, SnapshotPublisher::containingApp());
  EXPECT_EQ(*producers->order, std::vector<std::string>{"producer"});
  EXPECT_EQ(producers->published->at(encoding::Uuid::parse(owner->device())), 1u);
}

TEST_F(NativeCompletion, ByDefaultThisDevicesWordsBecomeItsProducerSnapshot) {
  auto owner = std::make_shared<LocalLearningCoordinator>(base, suite, clock);
  const PreparedNativeCheckpoint prepared = applied(*owner, "你\tni\t3\n", "你\tni\t3\n", NativePhase::done);
  const CompletedNativeCheckpoint completed = owner->finishPreparedNative(prepared);
  const fs::path shared = base / "Shared";
  {
    const auto holder = testing::holdLockInAnotherProcess(shared / "CloudLearningProducers" / "producer.lock");
    EXPECT_FAILURE(owner->publishCompletedNative(completed, SnapshotPublisher::containingApp()),
                   SnapshotStoreError::busy);
  }
  owner->publishCompletedNative(completed, SnapshotPublisher::containingApp());
  const auto snapshots = AppleCloudProducerSnapshot::read(shared);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].producer.text(), owner->device());
  ASSERT_EQ(snapshots[0].entries.size(), 1u);
  EXPECT_EQ(snapshots[0].entries[0].text, "你");
  EXPECT_EQ(snapshots[0].entries[0].counts, (std::map<std::string, std::uint64_t>{{owner->device(), 3}}));
}

TEST_F(NativeCompletion, AResetDuringPublicationTakesThePublishedWordsBack) {
  auto owner = coordinator();
  const PreparedNativeCheckpoint prepared = applied(*owner, "你\tni\t3\n", "你\tni\t3\n", NativePhase::done);
  const CompletedNativeCheckpoint completed = owner->finishPreparedNative(prepared);
  const fs::path snapshot = base / "Shared" / "learning-v1.json";
  const fs::path producerFile = base / "Shared" / "CloudLearningProducers" / (owner->device() + ".json");
  // Writes this device's producer snapshot, then the reset lands; with
  // `laterWriter` another writer replaces the snapshot after the noted
  // version, and its file is not this publication's to take back.
  class ResettingProducers final : public ProducerSnapshots {
   public:
    ResettingProducers(fs::path base, fs::path file, bool laterWriter)
        : base_(std::move(base)), file_(std::move(file)), laterWriter_(laterWriter) {}
    std::optional<WrittenSharedFile> publish(const std::vector<LearningEntry>&, const encoding::Uuid&,
                                             const fs::path& directory, bool) const override {
      fs::create_directories(file_.parent_path());
      files::writeAtomically(file_, bytesOf("{\"words\":1}"));
      WrittenSharedFile written{file_, directory / "CloudLearningProducers" / "producer.lock",
                                ObservationFileVersion::read(file_)};
      if (laterWriter_) files::writeAtomically(file_, bytesOf("{\"words\":22}"));
      files::writeAtomically(base_ / "privacy-reset-generation-v1.txt", bytesOf(encoding::Uuid::random().text()));
      return written;
    }
    fs::path base_;
    fs::path file_;
    bool laterWriter_;
  };
  for (const bool laterWriter : {false, true}) {
    SCOPED_TRACE(laterWriter);
    fs::remove(producerFile);
    auto publisher = std::make_shared<LocalLearningCoordinator>(
        base, suite, clock,
        CloudLearningServices{.rankStates = rankStates,
                              .producerSnapshots = std::make_shared<ResettingProducers>(base, producerFile, laterWriter)});
    publisher->readJournal();
    EXPECT_FAILURE(publisher->publishCompletedNative(completed, SnapshotPublisher::containingApp()),
                   LearningSyncFailure::busy);
    EXPECT_FALSE(fs::exists(snapshot));
    EXPECT_EQ(fs::exists(producerFile), laterWriter);
    // The next publisher works in the new epoch.
    files::writeAtomically(base / "privacy-reset-generation-v1.txt", bytesOf(owner->personalEpoch()));
  }
}

}  // namespace
}  // namespace quillix

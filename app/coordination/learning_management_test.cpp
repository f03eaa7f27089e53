#include <gtest/gtest.h>

#include <string>

#include "app/coordination/learning_sync_failure.h"
#include "kit/learning/input_data_error.h"
#include "platform/files/file_version.h"
#include "testing/app/coordination/coordinator_fixture.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/recency_fixtures.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::placeFile;

const std::string niId = LearningEntry::idOf("ni", "你");
const encoding::Uuid otherGroup = encoding::Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const RecentLearningPolicy policy(19'675, 30);

class LearningManagement : public testing::CoordinatorFolder {
 public:
  // A committed state in which 你 (ni) was seen three times.
  std::shared_ptr<LocalLearningCoordinator> withWord() {
    auto coordinator = make();
    RimeLearningCheckpoint checkpoint = coordinator->readJournal().checkpoint();
    checkpoint.observeExport(bytesOf("你\tni\t3\n"), coordinator->device());
    coordinator->persist(LearningImportJournal(checkpoint), std::nullopt, std::nullopt, std::nullopt);
    return coordinator;
  }
  const LearningEntry& committed(LocalLearningCoordinator& coordinator) {
    journal = coordinator.readJournal();
    return journal->checkpoint().model().entries().at(niId);
  }
  AppleRecencyBridge sharedRecency() { return AppleRecencyBridge(base / "Shared", clock); }

  std::optional<LearningImportJournal> journal;
};

TEST_F(LearningManagement, ForgetsPinsAndResetsWords) {
  auto coordinator = withWord();
  coordinator->manage("ni", "你", true);
  EXPECT_TRUE(committed(*coordinator).pinned);
  coordinator->manage("ni", "你", false);
  EXPECT_FALSE(committed(*coordinator).pinned);
  coordinator->manage("ni", "你", std::nullopt);
  EXPECT_TRUE(committed(*coordinator).counts.empty());
  coordinator->forget("ni", "你", 0);
  EXPECT_TRUE(committed(*coordinator).deleted);
  EXPECT_TRUE(make()->readJournal().checkpoint().model().entries().at(niId).deleted);
}

TEST_F(LearningManagement, ForgetsAgainstTheLargerKnownGeneration) {
  enableCloudRanking(9);
  auto coordinator = withWord();
  coordinator->forget("ni", "你", 5);
  EXPECT_EQ(committed(*coordinator).generation, 10u);
  EXPECT_EQ(coordinator->knownCloudGenerationFor("NI", "你"), 9u);
}

TEST_F(LearningManagement, KnowsNoCloudGenerationOutsideTheRankingsContext) {
  enableCloudRanking(9);
  auto coordinator = make();
  suite->set("cloud-learning-enabled", false);
  EXPECT_EQ(coordinator->knownCloudGenerationFor("ni", "你"), 0u);
  suite->set("cloud-learning-enabled", true);
  suite->set("cloud-learning-group", otherGroup.text());
  EXPECT_EQ(coordinator->knownCloudGenerationFor("ni", "你"), 0u);
  suite->set("cloud-learning-group", testing::cloudGroup().text());
  suite->set("cloud-learning-epoch", std::int64_t{6});
  EXPECT_EQ(coordinator->knownCloudGenerationFor("ni", "你"), 0u);
}

TEST_F(LearningManagement, ChangesNothingWhileACheckpointIsRecorded) {
  auto coordinator = withWord();
  for (NativePhase phase : {NativePhase::started, NativePhase::done, NativePhase::replayDone}) {
    coordinator->writeNativePhase(otherGroup, phase);
    const files::FileVersion before = files::versionOf(runtime());
    EXPECT_FAILURE(coordinator->forget("ni", "你", 0), LearningSyncFailure::busy);
    EXPECT_FAILURE(coordinator->manage("ni", "你", true), LearningSyncFailure::busy);
    EXPECT_EQ(files::versionOf(runtime()), before);
  }
}

TEST_F(LearningManagement, LetsTheModelRefuseAChangeAndWritesNothing) {
  auto coordinator = withWord();
  coordinator->forget("ni", "你", 0);
  const files::FileVersion before = files::versionOf(runtime());
  EXPECT_FAILURE(coordinator->manage("ni", "你", std::nullopt), InputDataError::invalidRecord);
  EXPECT_FAILURE(coordinator->manage("ni", "你", true), InputDataError::invalidRecord);
  EXPECT_EQ(files::versionOf(runtime()), before);
}

TEST_F(LearningManagement, FailsWhenAnotherWriterReplacedTheFileMeanwhile) {
  auto coordinator = withWord();
  rankStates->onRead = [&] { files::writeAtomically(runtime(), bytesOf(contentOf(runtime()))); };
  EXPECT_FAILURE(coordinator->manage("ni", "你", std::nullopt), LearningSyncFailure::busy);
  rankStates->onRead = nullptr;
  EXPECT_FALSE(committed(*make()).counts.empty());
}

TEST_F(LearningManagement, AdoptsAPendingScoreStateOnce) {
  auto coordinator = make();
  const RecencyCoordinator::Snapshot handed{{{niId, 0.3}}, true, 50};
  coordinator->setPendingObservationScore(LocalLearningCoordinator::PendingScore{handed, true, otherGroup, 4});
  auto twin = LocalLearningCoordinator::twin(*coordinator);
  EXPECT_FALSE(twin->pendingObservationScore());

  coordinator->beginComposition();
  EXPECT_FALSE(coordinator->pendingObservationScore());
  EXPECT_EQ(coordinator->scoreState().storedScoreSnapshot, handed);
  EXPECT_TRUE(coordinator->scoreState().cloudScoreActive);
  EXPECT_EQ(coordinator->scoreState().cloudScoreGroup, otherGroup);

  coordinator->beginComposition();
  EXPECT_EQ(coordinator->scoreState().storedScoreSnapshot, handed);
  EXPECT_FALSE(twin->scoreState().cloudScoreActive);
}

TEST_F(LearningManagement, ATwinWorksOnTheSameFilesWithItsOwnPermission) {
  auto coordinator = withWord();
  coordinator->setMaintenancePermitted([] { return false; });
  auto twin = LocalLearningCoordinator::twin(*coordinator);
  EXPECT_EQ(twin->device(), coordinator->device());
  EXPECT_FAILURE(coordinator->readJournal(), LearningSyncFailure::busy);
  twin->manage("ni", "你", true);
  EXPECT_TRUE(committed(*make()).pinned);
}

TEST_F(LearningManagement, TakesInTheSharedRecencyOfTheCurrentBoot) {
  auto coordinator = withWord();
  const RimeLearningCheckpoint checkpoint = coordinator->readJournal().checkpoint();
  coordinator->consumeSharedRecency(checkpoint);  // no file yet
  EXPECT_FALSE(coordinator->recent()->permit());

  sharedRecency().acceptAuthenticated(testing::cloudGroup(), 3, policy, clock.wallTime(), 0);
  coordinator->consumeSharedRecency(checkpoint);
  EXPECT_TRUE(coordinator->recent()->permit());
  EXPECT_EQ(coordinator->recent()->policy(), policy);
  EXPECT_EQ(coordinator->recent()->clockValidityDeadline(), 604'800);
  EXPECT_EQ(coordinator->recencyGroup(), testing::cloudGroup());
  EXPECT_EQ(coordinator->recencyMembershipEpoch(), 3u);
}

TEST_F(LearningManagement, DropsTheClockOfAnEarlierBoot) {
  auto coordinator = withWord();
  const RimeLearningCheckpoint checkpoint = coordinator->readJournal().checkpoint();
  sharedRecency().acceptAuthenticated(testing::cloudGroup(), 3, policy, clock.wallTime(), 0);
  coordinator->consumeSharedRecency(checkpoint);
  ASSERT_TRUE(coordinator->recent()->permit());

  clock.setBootSession("a later boot");
  auto later = make();
  later->readJournal();
  later->consumeSharedRecency(checkpoint);
  EXPECT_FALSE(later->recent()->permit());
  EXPECT_FALSE(later->recent()->clock());
  EXPECT_EQ(later->scoreSnapshot(), RecencyCoordinator::Snapshot::empty());
  EXPECT_FALSE(later->recencyGroup());
}

TEST_F(LearningManagement, TreatsAnUnreadableSharedRecencyFileAsNone) {
  auto coordinator = withWord();
  const RimeLearningCheckpoint checkpoint = coordinator->readJournal().checkpoint();
  sharedRecency().acceptAuthenticated(testing::cloudGroup(), 3, policy, clock.wallTime(), 0);
  coordinator->consumeSharedRecency(checkpoint);
  ASSERT_TRUE(coordinator->recent()->permit());

  const fs::path file = base / "Shared" / "learning-recency-v2.json";
  json::Value state = json::parse(contentOf(file));
  for (const auto& [key, value] : std::vector<std::pair<std::string, json::Value>>{
           {"windowDays", 0}, {"windowDays", 91}, {"referenceDay", 89}, {"version", 2}, {"archive", "not base64"}}) {
    SCOPED_TRACE(key + "=" + value.dump());
    placeFile(file, json::write(state));
    coordinator->consumeSharedRecency(checkpoint);
    ASSERT_TRUE(coordinator->recent()->permit());
    json::Value damaged = state;
    damaged[key] = value;
    placeFile(file, json::write(damaged));
    coordinator->consumeSharedRecency(checkpoint);
    EXPECT_FALSE(coordinator->recent()->permit());
  }
  placeFile(file, "{");
  EXPECT_NO_THROW(coordinator->consumeSharedRecency(checkpoint));

  placeFile(base / "Shared" / "privacy-reset-generation-v1.txt", otherGroup.text());
  EXPECT_FAILURE(coordinator->consumeSharedRecency(checkpoint), InputDataError::invalidRecord);
}

TEST_F(LearningManagement, RebuildsRecencyFromTheCheckpointWhenTheGroupChanged) {
  auto coordinator = make();
  coordinator->readJournal();
  auto archiveOf = [](const std::string& reading, const std::string& text) {
    return testing::recencyArchive({testing::recencyEntry(testing::learnedWord(reading, text, {{"phone", 2}}),
                                                          {{policy.referenceDay(), {{"phone", 2}}}})},
                                   LearningCapacityProfiles::expanded10000());
  };
  const AppleRecencyBridge bridge = sharedRecency();
  bridge.acceptAuthenticated(testing::cloudGroup(), 3, policy, clock.wallTime(), 0);
  ASSERT_TRUE(bridge.mergeIfCurrent(archiveOf("ni", "你"), testing::cloudGroup(), 3));
  coordinator->consumeSharedRecency(RimeLearningCheckpoint(LearningCapacityProfiles::expanded10000()));
  ASSERT_TRUE(coordinator->recent()->model().find(niId));

  bridge.acceptAuthenticated(otherGroup, 1, policy, clock.wallTime(), 0);
  ASSERT_TRUE(bridge.mergeIfCurrent(archiveOf("hao", "好"), otherGroup, 1));
  RimeLearningCheckpoint onlyXie(LearningCapacityProfiles::expanded10000());
  onlyXie.observeExport(bytesOf("谢\txie\t1\n"), coordinator->device());
  coordinator->consumeSharedRecency(onlyXie);
  const RecentLearningModel& model = coordinator->recent()->model();
  EXPECT_FALSE(model.find(niId));
  EXPECT_TRUE(model.find(LearningEntry::idOf("xie", "谢")));
  EXPECT_TRUE(model.find(LearningEntry::idOf("hao", "好")));
  EXPECT_EQ(coordinator->recencyGroup(), otherGroup);
  EXPECT_EQ(coordinator->recencyMembershipEpoch(), 1u);
}

TEST_F(LearningManagement, RemovesTheHiddenMaintenanceMarker) {
  auto coordinator = make();
  EXPECT_NO_THROW(coordinator->completeHiddenNativeMaintenance());
  placeFile(base / "hidden-native-maintenance-v1.txt", "x");
  coordinator->completeHiddenNativeMaintenance();
  EXPECT_FALSE(testing::present(base / "hidden-native-maintenance-v1.txt"));
  coordinator->setMaintenancePermitted([] { return false; });
  EXPECT_FAILURE(coordinator->completeHiddenNativeMaintenance(), LearningSyncFailure::busy);
}

}  // namespace
}  // namespace quillix

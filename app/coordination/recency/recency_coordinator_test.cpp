#include "app/coordination/recency/recency_coordinator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

const LearningCapacityProfile& profile() { return LearningCapacityProfiles::expanded10000(); }
const std::string niId = LearningEntry::idOf("ni", "你");
constexpr double secondsPerDay = 86'400;

RecencyCoordinator::Persisted persistedUnder(std::int64_t referenceDay, std::int64_t windowDays) {
  return {RecentLearningModel(profile()).exported(RecentLearningPolicy(90, 90)), referenceDay, windowDays};
}

// The engine showed `你` with this count on the replica "mac".
RimeLearningCheckpoint seen(const RimeLearningCheckpoint& from, std::uint64_t count) {
  RimeLearningCheckpoint next = from;
  next.observeExport(bytesOf("你\tni\t" + std::to_string(count) + "\n"), "mac");
  return next;
}

TEST(RecencyCoordinatorStart, WithoutStateStartsAtTheWidestWindowUndated) {
  RecencyCoordinator coordinator(std::nullopt, profile());
  EXPECT_EQ(coordinator.policy(), RecentLearningPolicy(90, 90));
  EXPECT_FALSE(coordinator.clock());
  EXPECT_FALSE(coordinator.permit());
  EXPECT_TRUE(coordinator.model().entries().empty());
}

TEST(RecencyCoordinatorStart, RefusesAStoredPolicyOutOfRange) {
  struct Case {
    std::int64_t referenceDay, windowDays;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{
           {89, 30, false}, {3'000'001, 30, false}, {1000, 0, false}, {1000, 91, false},
           {90, 30, true}, {3'000'000, 30, true}, {1000, 1, true}, {1000, 90, true}}) {
    SCOPED_TRACE(std::to_string(c.referenceDay) + "/" + std::to_string(c.windowDays));
    if (c.accepted) {
      RecencyCoordinator coordinator(persistedUnder(c.referenceDay, c.windowDays), profile());
      EXPECT_EQ(coordinator.policy(), RecentLearningPolicy(c.referenceDay, c.windowDays));
      EXPECT_FALSE(coordinator.permit());
    } else {
      EXPECT_FAILURE(RecencyCoordinator(persistedUnder(c.referenceDay, c.windowDays), profile()),
                     InputDataError::invalidRecord);
    }
  }
}

TEST(RecencyCoordinatorStart, StoresItsModelUnderItsPolicy) {
  RecencyCoordinator coordinator(std::nullopt, profile());
  coordinator.observe(RimeLearningCheckpoint(profile()), seen(RimeLearningCheckpoint(profile()), 4), "mac", 0, 0,
                      "b", false, [] { return true; });
  const RecencyCoordinator::Persisted stored = coordinator.persisted();
  EXPECT_EQ(RecencyCoordinator::Persisted::fromJson(stored.toJson()), stored);
  RecencyCoordinator restored(stored, profile());
  EXPECT_TRUE(restored.model() == coordinator.model());
  EXPECT_ANY_THROW(RecencyCoordinator::Persisted::fromJson({{"archive", ""}, {"referenceDay", 90}}));
}

// A coordinator with an authenticated clock whose day is `day` at uptime 10.
class DatedRecency : public ::testing::Test {
 protected:
  static constexpr std::int64_t day = 20'000;
  double wallAt(double uptime) const { return day * secondsPerDay + 1000 + (uptime - 10); }
  void acceptAt(const RecentLearningPolicy& policy, std::optional<double> validUntil = std::nullopt) {
    coordinator.acceptAuthenticated(policy, RecentLearningClock(wallAt(10), 10, "b"), validUntil);
  }
  void observe(const RimeLearningCheckpoint& before, const RimeLearningCheckpoint& after, double uptime,
               const std::string& boot = "b") {
    coordinator.observe(before, after, "mac", wallAt(uptime), uptime, boot, true, [] { return true; });
  }
  // The uses of `你` dated to `day`.
  std::uint64_t datedUses() const {
    const RecentLearningEntry* entry = coordinator.model().find(niId);
    if (entry == nullptr) return 0;
    std::uint64_t uses = 0;
    for (const RecentLearningBucket& bucket : entry->buckets) {
      if (bucket.day == day && bucket.counts.contains("mac")) uses += bucket.counts.at("mac");
    }
    return uses;
  }

  RecencyCoordinator coordinator{std::nullopt, profile()};
  RimeLearningCheckpoint empty{profile()};
  RimeLearningCheckpoint two = seen(empty, 2);
  RimeLearningCheckpoint five = seen(two, 5);
  RimeLearningCheckpoint nine = seen(five, 9);
};

TEST_F(DatedRecency, ASnapshotBeforeAnyAcceptanceHasNoScoresAndIsDue) {
  observe(empty, two, 11);
  RecencyCoordinator::Snapshot snapshot = coordinator.snapshot(wallAt(12), 12, "b");
  EXPECT_FALSE(snapshot.authenticated);
  EXPECT_TRUE(snapshot.scores.empty());
  EXPECT_EQ(snapshot.expiresUptime, 12);
}

TEST_F(DatedRecency, ScoresOnlyOnATrustedDayInsideTheWindow) {
  observe(empty, two, 11);
  const RecencyCoordinator undated = coordinator;
  acceptAt(RecentLearningPolicy(day + 30, 30), 500);  // the trusted day is just outside
  RecencyCoordinator::Snapshot outside = coordinator.snapshot(wallAt(12), 12, "b");
  EXPECT_FALSE(outside.authenticated);
  EXPECT_TRUE(outside.scores.empty());
  EXPECT_EQ(outside.expiresUptime, 500);

  coordinator = undated;
  acceptAt(RecentLearningPolicy(day, 30));
  RecencyCoordinator::Snapshot inside = coordinator.snapshot(wallAt(13), 13, "b");
  EXPECT_TRUE(inside.authenticated);
  ASSERT_TRUE(inside.scores.contains(niId));
  EXPECT_GT(inside.scores.at(niId), 0);
  EXPECT_EQ(inside.expiresUptime, 13);

  // Another boot ends the clock's trust for good.
  EXPECT_FALSE(coordinator.snapshot(wallAt(14), 14, "c").authenticated);
  EXPECT_FALSE(coordinator.snapshot(wallAt(15), 15, "b").authenticated);
}

TEST_F(DatedRecency, DatesGrowthFromTheSecondObservationOfADay) {
  acceptAt(RecentLearningPolicy(day, 30));
  observe(empty, two, 11);
  EXPECT_EQ(datedUses(), 0u);
  EXPECT_EQ(coordinator.previousObservationDay(), day);
  observe(two, five, 12);
  EXPECT_EQ(datedUses(), 3u);
  EXPECT_EQ(coordinator.model().find(niId)->word.counts.at("mac"), 5u);
}

TEST_F(DatedRecency, AnotherBootOrALowerUptimeLeavesTheNextGrowthUndated) {
  struct Case {
    const char* name;
    double uptime;
    std::string boot;
  };
  for (const Case& c : std::vector<Case>{{"another boot", 13, "c"}, {"uptime gone back", 11.5, "b"}}) {
    SCOPED_TRACE(c.name);
    coordinator = RecencyCoordinator(std::nullopt, profile());
    acceptAt(RecentLearningPolicy(day, 30));
    observe(empty, two, 11);
    observe(two, five, 12);
    observe(five, nine, c.uptime, c.boot);
    EXPECT_EQ(datedUses(), 3u);
    EXPECT_EQ(coordinator.model().find(niId)->word.counts.at("mac"), 9u);
    EXPECT_FALSE(coordinator.previousObservationDay());
  }
}

TEST_F(DatedRecency, AnUnchangedOrLowerCountGivesNoDelta) {
  acceptAt(RecentLearningPolicy(day, 30));
  observe(empty, five, 11);
  observe(five, five, 12);
  EXPECT_EQ(datedUses(), 0u);
  observe(five, two, 13);
  EXPECT_EQ(datedUses(), 0u);
  EXPECT_EQ(coordinator.model().find(niId)->word.counts.at("mac"), 5u);
}

TEST_F(DatedRecency, AWithdrawnPermissionToDateLeavesGrowthUndated) {
  acceptAt(RecentLearningPolicy(day, 30));
  observe(empty, two, 11);
  coordinator.observe(two, five, "mac", wallAt(12), 12, "b", false, [] { return true; });
  EXPECT_EQ(datedUses(), 0u);
  EXPECT_FALSE(coordinator.previousObservationDay());
}

TEST_F(DatedRecency, AnAcceptanceKeepsTheChainOnlyForTheSameReferenceDay) {
  acceptAt(RecentLearningPolicy(day, 30));
  observe(empty, two, 11);
  acceptAt(RecentLearningPolicy(day, 20));
  EXPECT_EQ(coordinator.previousObservationDay(), day);
  EXPECT_EQ(coordinator.policy(), RecentLearningPolicy(day, 20));

  EXPECT_FAILURE(acceptAt(RecentLearningPolicy(day - 1, 20)), InputDataError::invalidRecord);
  EXPECT_EQ(coordinator.policy(), RecentLearningPolicy(day, 20));
  EXPECT_EQ(coordinator.previousObservationDay(), day);

  acceptAt(RecentLearningPolicy(day + 1, 20));
  EXPECT_FALSE(coordinator.previousObservationDay());
  EXPECT_FALSE(coordinator.previousBoot());
}

TEST_F(DatedRecency, StopsWhenTheWorkMayNotGoOn) {
  acceptAt(RecentLearningPolicy(day, 30));
  observe(empty, two, 11);
  int asked = 0;
  EXPECT_FAILURE(coordinator.observe(two, five, "mac", wallAt(12), 12, "b", true, [&] { return ++asked < 2; }),
                 SnapshotStoreError::busy);
  EXPECT_EQ(coordinator.previousObservationUptime(), 11);
}

TEST(RecencyOrder, MovesOnlyClearlyBetterItemsAtMostTwoPlaces) {
  struct Case {
    std::vector<double> scores;
    std::vector<int> order;
  };
  for (const Case& c : std::vector<Case>{
           {{0, 0, 0, 0.5}, {0, 3, 1, 2}},
           {{0, 0, 0.5, 0.5}, {2, 3, 0, 1}},
           {{0.1, 0.2, 0.3, 0.4, 0.5}, {2, 1, 0, 4, 3}},
           {{0, 0.025}, {0, 1}},
           // Compared in doubles as they are: 0.125 - 0.1 falls just below
           // 0.025, 0.325 - 0.3 just above.
           {{0.1, 0.125}, {0, 1}},
           {{0.3, 0.325}, {1, 0}},
           {{0.98, 5}, {0, 1}},      // 5 counts as 0.999
           {{-3, 0.02}, {0, 1}},     // a negative score counts as 0
           {{0.5, -1, 0.5}, {0, 2, 1}},
           {{}, {}},
       }) {
    std::vector<int> items;
    for (std::size_t i = 0; i < c.scores.size(); ++i) items.push_back(static_cast<int>(i));
    const std::vector<int> ordered = RecencyCoordinator::ordered<int>(
        items, [&](const int& item) { return c.scores[static_cast<std::size_t>(item)]; });
    EXPECT_EQ(ordered, c.order) << ::testing::PrintToString(c.scores);
  }
}

}  // namespace
}  // namespace quillix

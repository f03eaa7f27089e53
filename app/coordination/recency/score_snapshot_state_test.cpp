#include "app/coordination/recency/score_snapshot_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "testing/temporary_home.h"

namespace quillix {
namespace {

const encoding::Uuid cloudGroup = encoding::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

class ScoreSnapshotGate : public ::testing::Test {
 protected:
  // A cloud ranking of group `cloudGroup` and epoch 7 whose context the
  // shared suite still describes.
  ScoreSnapshotState cloudRanking() {
    defaults::Defaults suite(home.root() / "group.json");
    suite.set("learning-sharing-enabled", true);
    suite.set("cloud-learning-enabled", true);
    suite.set("cloud-learning-group", cloudGroup.text());
    suite.set("cloud-learning-epoch", std::int64_t{7});
    ScoreSnapshotState state;
    state.rankingPreferences = suite;
    state.cloudScoreActive = true;
    state.cloudScoreGroup = cloudGroup;
    state.cloudScoreEpoch = 7;
    state.storedScoreSnapshot = ranking;
    return state;
  }

  testing::TemporaryHome home;
  RecencyCoordinator::Snapshot ranking{{{"ni\x1F你", 0.4}}, true, 900};
};

TEST_F(ScoreSnapshotGate, ServesLocalRecencyWhateverTheSuiteSays) {
  ScoreSnapshotState state;
  state.storedScoreSnapshot = ranking;
  EXPECT_EQ(state.scoreSnapshot(), ranking);
}

TEST_F(ScoreSnapshotGate, ServesACloudRankingOnlyInItsOwnContext) {
  EXPECT_EQ(cloudRanking().scoreSnapshot(), ranking);

  struct Case {
    const char* name;
    std::function<void(ScoreSnapshotState&)> change;
    bool served;
  };
  for (const Case& c : std::vector<Case>{
           {"cloud learning off", [](ScoreSnapshotState& s) { s.rankingPreferences->set("cloud-learning-enabled", false); }, false},
           {"sharing off", [](ScoreSnapshotState& s) { s.rankingPreferences->remove("learning-sharing-enabled"); }, false},
           {"no suite", [](ScoreSnapshotState& s) { s.rankingPreferences.reset(); }, false},
           {"group in lower case",
            [](ScoreSnapshotState& s) { s.rankingPreferences->set("cloud-learning-group", "6f9619ff-8b86-d011-b42d-00c04fc964ff"); },
            false},
           {"another epoch", [](ScoreSnapshotState& s) { s.rankingPreferences->set("cloud-learning-epoch", std::int64_t{8}); }, false},
           {"epoch as a whole double", [](ScoreSnapshotState& s) { s.rankingPreferences->set("cloud-learning-epoch", 7.0); }, true},
           {"a negative epoch", [](ScoreSnapshotState& s) { s.rankingPreferences->set("cloud-learning-epoch", std::int64_t{-7}); }, false},
           {"epoch not a number, ranking without one",
            [](ScoreSnapshotState& s) {
              s.rankingPreferences->set("cloud-learning-epoch", "7");
              s.cloudScoreEpoch.reset();
            },
            true},
           {"no epoch stored, ranking with one", [](ScoreSnapshotState& s) { s.rankingPreferences->remove("cloud-learning-epoch"); }, false},
           {"neither names a group",
            [](ScoreSnapshotState& s) {
              s.rankingPreferences->remove("cloud-learning-group");
              s.cloudScoreGroup.reset();
            },
            true},
       }) {
    SCOPED_TRACE(c.name);
    ScoreSnapshotState state = cloudRanking();
    c.change(state);
    EXPECT_EQ(state.scoreSnapshot(), c.served ? ranking : RecencyCoordinator::Snapshot::empty());
  }
}

TEST(ScoreSnapshotCurrency, AuthenticatedScoresServeUntilTheirExpiryUptime) {
  struct Case {
    bool authenticated;
    double expires;
    double uptime;
    bool current;
  };
  for (const Case& c : std::vector<Case>{
           {true, 900, 899.5, true}, {true, 900, 900, true}, {true, 900, 900.001, false}, {false, 900, 10, false}}) {
    RecencyCoordinator::Snapshot snapshot{{}, c.authenticated, c.expires};
    EXPECT_EQ(snapshot.isCurrent(c.uptime), c.current) << c.authenticated << " " << c.expires << " " << c.uptime;
  }
}

}  // namespace
}  // namespace quillix

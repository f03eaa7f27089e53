#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordination/cloud_rank_state.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/personal_lexicon_location.h"
#include "platform/files/file_io.h"
#include "testing/lock_holder.h"
#include "testing/manual_clock.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// A cloud ranking that answers like the real reader: only while the shared
// suite allows sharing and cloud learning, and only for its own group and
// epoch. `onRead` runs at every question, for tests that act in between.
class FakeCloudRankStates final : public CloudRankStates {
 public:
  std::optional<AppleCloudLearningRankState> read(const std::filesystem::path&, const std::optional<encoding::Uuid>& group,
                                                  const std::optional<std::uint64_t>& epoch,
                                                  const std::optional<defaults::Defaults>& preferences) const override {
    if (onRead) onRead();
    if (!state || !preferences) return std::nullopt;
    if (preferences->boolean("learning-sharing-enabled") != true || preferences->boolean("cloud-learning-enabled") != true) {
      return std::nullopt;
    }
    if (group != state->group || epoch != state->membershipEpoch) return std::nullopt;
    return state;
  }
  RecencyCoordinator::Snapshot snapshot(const AppleCloudLearningRankState&, const encoding::Uuid&,
                                        const LearningModel::Entries&, double uptime) const override {
    return {{{"cloud", 0.5}}, true, uptime + 100};
  }

  std::optional<AppleCloudLearningRankState> state;
  std::function<void()> onRead;
};

inline const encoding::Uuid& cloudGroup() {
  static const encoding::Uuid group = encoding::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  return group;
}

// A storage folder in a temporary home, its shared suite and coordinators
// over it.
class CoordinatorFolder : public ::testing::Test {
 public:
  std::shared_ptr<LocalLearningCoordinator> make() {
    return std::make_shared<LocalLearningCoordinator>(base, suite, clock,
                                                      CloudLearningServices{.rankStates = rankStates});
  }
  std::filesystem::path runtime() const { return base / "learning-runtime-v2.json"; }
  std::filesystem::path legacy() const { return base / "learning-checkpoint-v1.json"; }
  std::filesystem::path phase() const { return base / "learning-native-phase-v2.txt"; }
  // Turns cloud learning on for `cloudGroup()` epoch 7 with a rank state
  // that knows generation `generation` for 你 (ni).
  void enableCloudRanking(std::uint64_t generation = 9) {
    suite->set("learning-sharing-enabled", true);
    suite->set("cloud-learning-enabled", true);
    suite->set("cloud-learning-group", cloudGroup().text());
    suite->set("cloud-learning-epoch", std::int64_t{7});
    const json::Value projection = {{"weights", json::Value::object()},
                                    {"generations", {{LearningEntry::idOf("ni", "你"), generation}}},
                                    {"deleted", json::Value::array()},
                                    {"represented", json::Value::object()}};
    rankStates->state = AppleCloudLearningRankState{
        2, cloudGroup(), 7, "", 0, 0, CloudLearningRankProjection::fromJson(projection)};
  }

  // Another process holding the authority lock until its input is closed.
  std::unique_ptr<ChildProcess> holdAuthorityLock() {
    return holdLockInAnotherProcess(base / "learning-authority-v2.lock");
  }

  TemporaryHome home;
  std::filesystem::path base = *PersonalLexiconLocation::directory();
  ManualClock clock;
  std::optional<defaults::Defaults> suite = defaults::Defaults(home.root() / "group.json");
  std::shared_ptr<FakeCloudRankStates> rankStates = std::make_shared<FakeCloudRankStates>();
};

}  // namespace quillix::testing

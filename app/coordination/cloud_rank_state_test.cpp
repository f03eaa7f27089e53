#include "app/coordination/cloud_rank_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/coordination/local_learning_coordinator.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "platform/files/file_io.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_replica_fixtures.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/manual_clock.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::kReplicaGroup;

constexpr std::uint64_t kT = 1'800'000'000;
constexpr std::uint64_t kEpoch = 7;
const encoding::Uuid kOwn = testing::uuidOf(0xB1);

// A migration whose model holds 你好 at generation 2 with weight 5000.
CloudLearningComponentMigration migration(bool ready) {
  CloudLearningReplica replica = testing::emptyReplica();
  replica.stage(testing::PageOf{{testing::sharedTerm("ni hao", "你好", 2, 5000)}, {}}.after(replica),
                testing::bundlePolicy());
  json::Value stored = json::parse(CloudLearningComponentMigration(replica).data());
  stored["ready"] = ready;
  return CloudLearningComponentMigration::restore(bytesOf(json::write(stored)));
}

LearningEntry localWord(std::string reading, std::string text) {
  LearningEntry entry;
  entry.reading = std::move(reading);
  entry.text = std::move(text);
  entry.counts[kOwn.text()] = 1;
  return entry;
}

class CloudRankStateTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directories(directory);
    suite->set("learning-sharing-enabled", true);
    suite->set("cloud-learning-enabled", true);
    clock.setWallTime(double(kT));
  }

  std::optional<AppleCloudLearningRankState> read() const {
    return AppleCloudLearningRankState::read(directory, group, epoch, suite, clock);
  }
  std::filesystem::path file() const { return directory / AppleCloudLearningRankState::fileName; }
  // The published file's JSON, changed and written back.
  void rewrite(const std::function<void(json::Value&)>& change) {
    json::Value value = json::parse(testing::contentOf(file()));
    change(value);
    files::writeAtomically(file(), viewOf(json::write(value)));
  }

  testing::TemporaryHome home;
  std::filesystem::path directory = *LocalLearningCoordinator::sharedDirectory();
  testing::ManualClock clock;
  std::optional<defaults::Defaults> suite = defaults::Defaults(home.root() / "group.json");
  std::optional<encoding::Uuid> group = kReplicaGroup;
  std::optional<std::uint64_t> epoch = kEpoch;
};

TEST_F(CloudRankStateTest, APublishedStateIsUsableForAWeekInA0600File) {
  AppleCloudLearningRankState::publish(migration(true), kEpoch, directory, kT);
  EXPECT_EQ(testing::modeOf(file()), 0600u);
  const auto state = read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->version, 2);
  EXPECT_EQ(state->group, kReplicaGroup);
  EXPECT_EQ(state->membershipEpoch, kEpoch);
  EXPECT_EQ(state->personalEpoch, "initial");
  EXPECT_EQ(state->modelVersion, migration(true).model().modelVersion());
  EXPECT_EQ(state->expiresAt, kT + 604'800);
  EXPECT_EQ(state->projection.generation("ni hao", "你好"), 2u);

  clock.setWallTime(double(kT + 604'799));
  EXPECT_TRUE(read());
  clock.setWallTime(double(kT + 604'800));
  EXPECT_FALSE(read());
}

TEST_F(CloudRankStateTest, ReadGivesNothingUnlessEveryConditionHolds) {
  const struct {
    const char* name;
    std::function<void(CloudRankStateTest&)> spoil;
  } cases[] = {
      {"no expected epoch", [](auto& t) { t.epoch.reset(); }},
      {"no expected group", [](auto& t) { t.group.reset(); }},
      {"another group", [](auto& t) { t.group = testing::uuidOf(0xA9); }},
      {"another epoch", [](auto& t) { t.epoch = kEpoch + 1; }},
      {"no defaults store", [](auto& t) { t.suite.reset(); }},
      {"sharing off", [](auto& t) { t.suite->set("learning-sharing-enabled", false); }},
      {"sharing unset", [](auto& t) { t.suite->remove("learning-sharing-enabled"); }},
      {"cloud learning off", [](auto& t) { t.suite->set("cloud-learning-enabled", false); }},
      {"cloud learning unset", [](auto& t) { t.suite->remove("cloud-learning-enabled"); }},
      {"another personal epoch", [](auto& t) { t.rewrite([](json::Value& v) { v["personalEpoch"] = "other"; }); }},
      {"version 1", [](auto& t) { t.rewrite([](json::Value& v) { v["version"] = 1; }); }},
      {"10,001 weights",
       [](auto& t) {
         t.rewrite([](json::Value& v) {
           for (int i = 0; i < 10'001; ++i) v["projection"]["weights"]["w" + std::to_string(i)] = 1;
         });
       }},
      {"9 producers",
       [](auto& t) {
         t.rewrite([](json::Value& v) {
           for (unsigned i = 1; i <= 9; ++i) v["projection"]["represented"][testing::uuidOf(i).text()] = json::Value::object();
         });
       }},
      {"a member missing", [](auto& t) { t.rewrite([](json::Value& v) { v.erase("expiresAt"); }); }},
      {"not JSON", [](auto& t) { testing::placeFile(t.file(), "{\"version\":2"); }},
      {"4,194,305 bytes",
       [](auto& t) {
         std::string text = testing::contentOf(t.file());
         text.insert(text.size() - 1, std::string(AppleCloudLearningRankState::byteLimit + 1 - text.size(), ' '));
         testing::placeFile(t.file(), text);
       }},
      {"no file", [](auto& t) { std::filesystem::remove(t.file()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppleCloudLearningRankState::publish(migration(true), kEpoch, directory, kT);
    group = kReplicaGroup;
    epoch = kEpoch;
    suite = defaults::Defaults(home.root() / "group.json");
    suite->set("learning-sharing-enabled", true);
    suite->set("cloud-learning-enabled", true);
    ASSERT_TRUE(read());
    c.spoil(*this);
    EXPECT_FALSE(read());
  }
}

TEST_F(CloudRankStateTest, PublishWritesNothingForAMigrationNotReadyOrAfterAReset) {
  AppleCloudLearningRankState::publish(migration(true), kEpoch, directory, kT);
  const std::string original = testing::contentOf(file());

  AppleCloudLearningRankState::publish(migration(false), kEpoch + 1, directory, kT + 10);
  EXPECT_EQ(testing::contentOf(file()), original);

  const auto reset = [&] {
    testing::placeFile(directory / PersonalDataEpoch::fileName, "5E6A1C2B-0000-4000-8000-000000000001");
  };
  EXPECT_FAILURE(AppleCloudLearningRankState::publish(migration(true), kEpoch + 1, directory, kT + 10, reset),
                 InputDataError::invalidRecord);
  EXPECT_EQ(testing::contentOf(file()), original);
}

TEST_F(CloudRankStateTest, SnapshotsLapseInUptimeWhenTheStateExpires) {
  AppleCloudLearningRankState::publish(migration(true), kEpoch, directory, kT);
  const AppleCloudLearningRankState state = *read();
  const LearningModel::Entries words = {{LearningEntry::idOf("hao", "好"), localWord("hao", "好")}};
  constexpr double kUptime = 5'000;

  clock.setWallTime(double(state.expiresAt - 100));
  const RecencyCoordinator::Snapshot live = state.snapshot(kOwn, words, kUptime, clock);
  EXPECT_TRUE(live.authenticated);
  EXPECT_DOUBLE_EQ(live.expiresUptime, kUptime + 100);
  EXPECT_GT(live.scores.at(LearningEntry::idOf("ni hao", "你好")), 0.0);
  EXPECT_TRUE(live.scores.contains(LearningEntry::idOf("hao", "好")));

  clock.setWallTime(double(state.expiresAt + 50));
  EXPECT_DOUBLE_EQ(state.snapshot(kOwn, words, kUptime, clock).expiresUptime, kUptime);

  const LearningModel::Entries invalid = {{"x", localWord("ni hao", "")}};
  EXPECT_EQ(state.snapshot(kOwn, invalid, kUptime, clock), RecencyCoordinator::Snapshot::empty());
}

}  // namespace
}  // namespace quillix

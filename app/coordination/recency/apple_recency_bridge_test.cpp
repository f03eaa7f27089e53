#include "app/coordination/recency/apple_recency_bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/encoding/base64.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/json/json_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/manual_clock.h"
#include "testing/recency_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using encoding::Uuid;
using testing::contentOf;

const Uuid group = Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const Uuid otherGroup = Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const RecentLearningPolicy policy(19'675, 30);

Bytes emptyArchive(const RecentLearningPolicy& under = policy) {
  return RecentLearningModel(LearningCapacityProfiles::expanded10000()).exported(under);
}

// One word used twice on the replica "mac" on the policy's reference day.
Bytes wordArchive(const std::string& reading, const std::string& text) {
  return testing::recencyArchive(
      {testing::recencyEntry(testing::learnedWord(reading, text, {{"mac", 2}}), {{policy.referenceDay(), {{"mac", 2}}}})},
      LearningCapacityProfiles::expanded10000());
}

class RecencyFile : public ::testing::Test {
 protected:
  fs::path file() const { return shared / "learning-recency-v2.json"; }
  void accept(const Uuid& g = group, std::uint64_t epoch = 3, const RecentLearningPolicy& p = policy,
              double uptime = 100.5) {
    bridge.acceptAuthenticated(g, epoch, p, 1'700'000'000.0, uptime);
  }
  // Writes a state as the sync session of another version might have.
  void place(const json::Value& value) { testing::placeFile(file(), json::write(value)); }
  json::Value validState() const {
    return {{"version", 1}, {"group", group.text()}, {"epoch", 3}, {"referenceDay", policy.referenceDay()},
            {"windowDays", policy.windowDays()}};
  }

  testing::TemporaryHome home;
  fs::path shared = home.root() / "Shared";
  testing::ManualClock clock;
  AppleRecencyBridge bridge{shared, clock};
};

TEST_F(RecencyFile, WithoutAFileOnlyAnAcceptanceCreatesOne) {
  EXPECT_EQ(bridge.read(), std::nullopt);
  EXPECT_FALSE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3));
  bridge.suspend();
  EXPECT_FALSE(testing::present(shared));

  accept();
  std::optional<AppleRecencyBridge::State> state = bridge.read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->version, 1);
  EXPECT_EQ(state->group, group);
  EXPECT_EQ(state->epoch, 3u);
  EXPECT_EQ(state->policy(), policy);
  EXPECT_EQ(state->archive, emptyArchive());
  EXPECT_EQ(state->anchor, (AppleRecencyBridge::Anchor{1'700'000'000.0, 100.5, clock.bootSession()}));
  EXPECT_EQ(testing::modeOf(file()), 0600u);
  EXPECT_EQ(testing::modeOf(shared), 0700u);
}

TEST_F(RecencyFile, WritesCompactJsonWithSortedKeys) {
  accept();
  EXPECT_EQ(contentOf(file()), R"({"anchor":{"boot":")" + clock.bootSession() +
                                   R"(","unixSeconds":1700000000.0,"uptime":100.5},"archive":")" +
                                   encoding::base64(emptyArchive()) + R"(","epoch":3,"group":")" + group.text() +
                                   R"(","referenceDay":19675,"version":1,"windowDays":30})");
}

TEST_F(RecencyFile, AnotherVersionIsRefusedByEveryOperationAndKept) {
  json::Value state = validState();
  state["version"] = 2;
  place(state);
  const std::string before = contentOf(file());
  EXPECT_FAILURE(bridge.read(), InputDataError::incompatibleSchema);
  EXPECT_FAILURE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3), InputDataError::incompatibleSchema);
  EXPECT_FAILURE(bridge.suspend(), InputDataError::incompatibleSchema);
  EXPECT_FAILURE(accept(), InputDataError::incompatibleSchema);
  EXPECT_EQ(contentOf(file()), before);
}

TEST_F(RecencyFile, ReadsUpToThreeMebibytes) {
  json::Value state = validState();
  state["padding"] = "";
  const std::size_t frame = json::write(state).size();
  state["padding"] = std::string(AppleRecencyBridge::byteLimit - frame, 'x');
  place(state);
  ASSERT_EQ(fs::file_size(file()), AppleRecencyBridge::byteLimit);
  EXPECT_TRUE(bridge.read());

  state["padding"] = std::string(AppleRecencyBridge::byteLimit - frame + 1, 'x');
  place(state);
  EXPECT_FAILURE(bridge.read(), InputDataError::oversized);
}

// What a damaged file does: changes that keep the state fail, an acceptance
// replaces the file with the authenticated state.
struct DamagedCase {
  const char* name;
  std::function<std::string(const json::Value& valid)> content;
};

class DamagedRecencyFile : public RecencyFile, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedRecencyFile, FailsEveryKeepingChangeAndIsReplacedByAnAcceptance) {
  testing::placeFile(file(), GetParam().content(validState()));
  const Bytes before = files::read(file(), 2 * AppleRecencyBridge::byteLimit);
  EXPECT_ANY_THROW(bridge.read());
  EXPECT_ANY_THROW(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3));
  EXPECT_ANY_THROW(bridge.suspend());
  EXPECT_EQ(files::read(file(), 2 * AppleRecencyBridge::byteLimit), before);

  accept(group, 3, RecentLearningPolicy(policy.referenceDay() - 10, 30));
  std::optional<AppleRecencyBridge::State> state = bridge.read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->referenceDay, policy.referenceDay() - 10);
  EXPECT_EQ(state->archive, emptyArchive(RecentLearningPolicy(policy.referenceDay() - 10, 30)));
  EXPECT_TRUE(state->anchor);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedRecencyFile,
    ::testing::Values(
        DamagedCase{"NotJson", [](const json::Value&) { return std::string("{\"version\":1,"); }},
        DamagedCase{"NoVersion",
                    [](const json::Value& valid) {
                      json::Value state = valid;
                      state.erase("version");
                      return json::write(state);
                    }},
        DamagedCase{"WindowTooWide",
                    [](const json::Value& valid) {
                      json::Value state = valid;
                      state["windowDays"] = 91;
                      return json::write(state);
                    }},
        DamagedCase{"ReferenceDayTooEarly",
                    [](const json::Value& valid) {
                      json::Value state = valid;
                      state["referenceDay"] = 89;
                      return json::write(state);
                    }},
        DamagedCase{"ArchiveNotAnArchive",
                    [](const json::Value& valid) {
                      json::Value state = valid;
                      state["archive"] = encoding::base64(bytesOf("[1,2]"));
                      return json::write(state);
                    }},
        DamagedCase{"OverTheCap",
                    [](const json::Value& valid) {
                      json::Value state = valid;
                      state["padding"] = std::string(AppleRecencyBridge::byteLimit, 'x');
                      return json::write(state);
                    }}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

TEST_F(RecencyFile, AHeldLockFailsAtOnceAndChangesNothing) {
  accept();
  const std::string before = contentOf(file());
  testing::ChildProcess holder([&](testing::Channel& channel) {
    files::FileLock held = files::FileLock::tryAcquire(shared / "learning-recency-publication.lock");
    channel.write("L");
    channel.read(1);
    return 0;
  });
  ASSERT_EQ(holder.channel().read(1), "L");
  EXPECT_FAILURE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3), SnapshotStoreError::busy);
  EXPECT_FAILURE(accept(group, 4), SnapshotStoreError::busy);
  EXPECT_EQ(contentOf(file()), before);
  holder.closeInput();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_TRUE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3));
}

TEST_F(RecencyFile, AFileReplacedBeforeTheLockedCheckIsBusy) {
  accept();
  const std::string before = contentOf(file());
  int asked = 0;
  auto replaceOnSecondAsk = [&] {
    // The second question comes after the state was read and merged.
    if (++asked == 2) files::writeAtomically(file(), bytesOf(before));
    return true;
  };
  EXPECT_FAILURE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3, replaceOnSecondAsk),
                 SnapshotStoreError::busy);
  EXPECT_EQ(contentOf(file()), before);
  EXPECT_FAILURE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3, [] { return false; }),
                 SnapshotStoreError::busy);
}

TEST_F(RecencyFile, MergesOnlyIntoTheFileOfItsGroupAndEpoch) {
  accept();
  const std::string before = contentOf(file());
  EXPECT_FALSE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 4));
  EXPECT_FALSE(bridge.mergeIfCurrent(wordArchive("ni", "你"), otherGroup, 3));
  EXPECT_EQ(contentOf(file()), before);

  EXPECT_TRUE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3));
  EXPECT_TRUE(bridge.mergeIfCurrent(wordArchive("hao", "好"), group, 3));
  std::optional<AppleRecencyBridge::State> state = bridge.read();
  ASSERT_TRUE(state && state->archive);
  RecentLearningModel merged(*state->archive, policy);
  EXPECT_TRUE(merged.find(LearningEntry::idOf("ni", "你")));
  EXPECT_TRUE(merged.find(LearningEntry::idOf("hao", "好")));
  EXPECT_TRUE(state->anchor);
  EXPECT_EQ(state->policy(), policy);
  EXPECT_EQ(bridge.archive(group, 3), state->archive);
  EXPECT_FAILURE(bridge.archive(group, 4), InputDataError::invalidRecord);
  EXPECT_FAILURE(bridge.archive(otherGroup, 3), InputDataError::invalidRecord);
}

TEST_F(RecencyFile, AnAcceptanceOnlyMovesForwardWithinAGroup) {
  accept();
  ASSERT_TRUE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3));
  const std::string before = contentOf(file());
  EXPECT_FAILURE(accept(group, 3, RecentLearningPolicy(policy.referenceDay() - 1, 30)), InputDataError::invalidRecord);
  EXPECT_FAILURE(accept(group, 2), InputDataError::invalidRecord);
  EXPECT_EQ(contentOf(file()), before);

  accept(group, 3, policy, 200.25);
  std::optional<AppleRecencyBridge::State> state = bridge.read();
  ASSERT_TRUE(state && state->anchor);
  EXPECT_EQ(state->anchor->uptime, 200.25);
  EXPECT_NE(state->archive, emptyArchive());

  accept(otherGroup, 1, RecentLearningPolicy(policy.referenceDay() - 5, 30));
  state = bridge.read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->group, otherGroup);
  EXPECT_EQ(state->epoch, 1u);
  EXPECT_EQ(state->archive, emptyArchive(RecentLearningPolicy(policy.referenceDay() - 5, 30)));
}

TEST_F(RecencyFile, AnAcceptanceNeedsABootSessionAndAValidAnchor) {
  clock.setBootSession("");
  EXPECT_FAILURE(accept(), InputDataError::invalidRecord);
  clock.setBootSession("b");
  EXPECT_FAILURE(bridge.acceptAuthenticated(group, 3, policy, -1, 10), InputDataError::invalidRecord);
  EXPECT_FALSE(testing::present(file()));
}

TEST_F(RecencyFile, SuspendDropsTheAnchorAndRewritesNothingWithoutOne) {
  accept();
  bridge.suspend();
  std::optional<AppleRecencyBridge::State> state = bridge.read();
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->anchor);
  EXPECT_EQ(state->archive, emptyArchive());

  const files::FileVersion before = files::versionOf(file());
  bridge.suspend();
  EXPECT_EQ(files::versionOf(file()), before);
}

TEST_F(RecencyFile, AResetAfterTheBridgeWasMadeStopsEveryOperation) {
  accept();
  const std::string before = contentOf(file());
  testing::placeFile(shared / "privacy-reset-generation-v1.txt", "0E984725-C51C-4BF4-9960-E1C80E27ABA0");
  EXPECT_FAILURE(bridge.read(), InputDataError::invalidRecord);
  EXPECT_FAILURE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3), InputDataError::invalidRecord);
  EXPECT_FAILURE(bridge.suspend(), InputDataError::invalidRecord);
  EXPECT_FAILURE(accept(group, 4), InputDataError::invalidRecord);
  EXPECT_EQ(contentOf(file()), before);

  AppleRecencyBridge afterReset(shared, clock);
  EXPECT_TRUE(afterReset.read());
}

TEST_F(RecencyFile, RefusesAFolderInThePlaceOfTheFile) {
  files::createPrivateFolder(file());
  EXPECT_FAILURE(bridge.read(), files::FileError::notRegularFile);
}

// A link in place of the file is never read through: the next change sets
// the link itself aside, so the group's anchor is taken again.
TEST_F(RecencyFile, AnAcceptanceSetsALinkInPlaceOfTheFileAside) {
  const fs::path elsewhere = home.root() / "elsewhere.json";
  testing::placeFile(elsewhere, json::write(validState()));
  fs::create_directories(shared);
  fs::create_symlink(elsewhere, file());
  const std::string theirs = testing::contentOf(elsewhere);
  EXPECT_FALSE(bridge.mergeIfCurrent(wordArchive("ni", "你"), group, 3));
  accept();
  ASSERT_TRUE(bridge.read());
  EXPECT_EQ(bridge.read()->anchor, (AppleRecencyBridge::Anchor{1'700'000'000.0, 100.5, clock.bootSession()}));
  EXPECT_EQ(fs::read_symlink(shared / "learning-recency-v2.json.link"), elsewhere);
  EXPECT_EQ(testing::contentOf(elsewhere), theirs);
}

}  // namespace
}  // namespace quillix

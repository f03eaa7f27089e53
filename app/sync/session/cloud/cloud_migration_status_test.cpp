#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file_io.h"
#include "testing/cloud_session_fixture.h"
#include "testing/lock_holder.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::CloudSessionTest;

constexpr std::uint64_t kNow = CloudSessionTest::kNow;

class CloudMigrationStatusTest : public CloudSessionTest {
 protected:
  fs::path statusPath() const { return base / "cloud-migration-status-v1.json"; }
  std::string statusText() const {
    const Bytes bytes = files::read(statusPath(), 1 << 20);
    return std::string(bytes.begin(), bytes.end());
  }
  // A pass that ends at the lock another process holds: it writes the
  // status file and nothing else.
  void passAtTheLock() {
    const auto holder = testing::holdLockInAnotherProcess(base / "cloud-learning-components-v1.lock");
    session->synchronize();
  }
};

TEST_F(CloudMigrationStatusTest, TheRecordHoldsTwelveKeysInOrder) {
  joinCloud(true, [](SyncConfiguration& c) { c.lastRecencyCompatibilitySuccessAt = kNow - 5; });
  openCloud();
  passAtTheLock();
  const std::string text = statusText();
  const std::vector<std::string> keys = {"version", "build", "recordedAt", "enabled", "modelAndWatermarksVerified",
                                         "phase", "modelVersion", "producerCount", "acceptedComponents",
                                         "representedComponents", "lastLegacyCompatibilitySuccessAt", "network"};
  std::size_t last = 0;
  for (const std::string& key : keys) {
    const std::size_t at = text.find("\"" + key + "\":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  const json::Value status = json::parse(text);
  EXPECT_EQ(status.size(), 12u);
  EXPECT_EQ(status["version"], 1);
  EXPECT_EQ(status["build"], "2718");
  EXPECT_EQ(status["recordedAt"], kNow);
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["modelAndWatermarksVerified"], false);
  EXPECT_EQ(status["phase"], "待同步");
  EXPECT_EQ(status["modelVersion"], 0);
  EXPECT_EQ(status["producerCount"], 0);
  EXPECT_EQ(status["lastLegacyCompatibilitySuccessAt"], kNow - 5);
  const std::vector<std::string> lanes = {"clipboardLive", "relay", "activityArchive", "recentLearning",
                                          "cloudLearning"};
  ASSERT_EQ(status["network"].size(), lanes.size());
  for (std::size_t i = 0; i < lanes.size(); ++i) EXPECT_EQ(status["network"][i]["lane"], lanes[i]);
}

TEST_F(CloudMigrationStatusTest, WhatTheBundleAndConfigurationLackIsLeftOutOrUnknown) {
  joinCloud();
  openCloud(testing::makeCloudBundle(home.root() / "plain" / "Quillix.app", ""));
  fs::remove(home.root() / "plain" / "Quillix.app" / "Contents" / "Info.plist");
  passAtTheLock();
  const json::Value status = json::parse(statusText());
  EXPECT_EQ(status["build"], "unknown");
  EXPECT_FALSE(status.contains("lastLegacyCompatibilitySuccessAt"));
  EXPECT_EQ(status.size(), 11u);
}

TEST_F(CloudMigrationStatusTest, ARecordOfSixteenKilobytesOrMoreLeavesThePreviousFile) {
  joinCloud();
  openCloud();
  passAtTheLock();
  const std::string previous = statusText();

  // The build text alone takes the record past the limit.
  openCloud(testing::makeCloudBundle(home.root() / "long" / "Quillix.app", std::string(16'384, '7')));
  at(kNow + 60);
  passAtTheLock();
  EXPECT_EQ(statusText(), previous);
}

// A group left behind takes its migration with it: the next group's record
// starts from nothing.
TEST_F(CloudMigrationStatusTest, AfterLeavingTheRecordShowsNoneOfTheOldGroupsMigration) {
  joinCloud();
  openCloud();
  produce(producer, 2);
  session->synchronize();
  ASSERT_EQ((*statusFile())["producerCount"], 1);

  session->disconnect();
  session->create(server.baseUrl());
  const encoding::Uuid group = *session->configuration().group;
  const GroupMember founder = relay.group(group).statement->members.front();
  cloud.seedGroup(group, {true, 1, kGeneration, 0, std::string(kSharedLexemeDecay)});
  cloud.seedDevice(group, founder.device, founder.signingPublic, installation);
  cloud.seedConsent(group, installation, {1, true});
  const auto holder = testing::holdLockInAnotherProcess(base / "cloud-learning-components-v1.lock");
  session->enableCloudLearningMigration();

  const auto status = statusFile();
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["producerCount"], 0);
  EXPECT_EQ((*status)["acceptedComponents"], 0);
  EXPECT_EQ((*status)["modelAndWatermarksVerified"], false);
}

}  // namespace
}  // namespace quillix::sync

#include "app/archivecapture/activity_archive_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/coordination/personal_lexicon_location.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json_error.h"
#include "testing/activity_failure.h"
#include "testing/archive_connection_fixture.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::activityFailureOf;
using testing::modeOf;

class ArchiveLocation : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  testing::ArchiveConnectionGroup g;
  fs::path storage = *PersonalLexiconLocation::directory();
  fs::path folder = storage / "ActivityArchive";
  fs::path file = folder / "connection-v1.json";

  void resetEpoch(const std::string& epoch) {
    fs::create_directories(storage);
    std::ofstream(storage / PersonalDataEpoch::fileName) << epoch;
  }
  Bytes stored() const { return files::read(file, 4 << 20); }
};

TEST_F(ArchiveLocation, PublishesAPrivateFileAndLoadsItVerified) {
  EXPECT_EQ(ActivityArchiveLocation::descriptor(), file);
  EXPECT_FAILURE(ActivityArchiveLocation::load(), files::FileError::notFound);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0755));
  ActivityArchiveLocation::publish(g.connection(2));
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(ActivityArchiveLocation::load().toJson(), g.connection(2).toJson());
}

TEST_F(ArchiveLocation, AStaleEpochFailsEveryStep) {
  ActivityArchiveLocation::publish(g.connection());
  const std::string epoch = "5B0C1F8E-6A4D-4C1E-9F2A-0E6D7C8B9A01";
  resetEpoch(epoch);
  EXPECT_EQ(activityFailureOf([&] { g.connection().verified(epoch); }), "staleAuthorization");
  EXPECT_EQ(activityFailureOf([&] { ActivityArchiveLocation::load(); }), "staleAuthorization");
  EXPECT_EQ(activityFailureOf([&] { ActivityArchiveLocation::publish(g.connection()); }), "staleAuthorization");
  // A connection of the new epoch replaces the stored one, which no longer verifies, even at a lower revision.
  ActivityArchiveLocation::publish(g.connection(0, epoch));
  EXPECT_EQ(ActivityArchiveLocation::load().personalEpoch, epoch);
}

TEST_F(ArchiveLocation, ThePublishedMembershipNeverMovesBack) {
  ActivityArchiveLocation::publish(g.connection(2));
  const Bytes before = stored();
  EXPECT_FAILURE(ActivityArchiveLocation::publish(g.connection(1)), MembershipError::rollback);
  EXPECT_EQ(stored(), before);
  ActivityArchiveLocation::publish(g.connection(2));
  ActivityArchiveLocation::publish(g.connection(3));
  EXPECT_EQ(ActivityArchiveLocation::load().membership.revision, 4u);

  testing::ArchiveConnectionGroup other;
  other.group = testing::uuidOf(0xA2);
  ActivityArchiveLocation::publish(other.connection(0));
  EXPECT_EQ(ActivityArchiveLocation::load().group, other.group);
}

TEST_F(ArchiveLocation, FileSizeCap) {
  ActivityArchiveLocation::publish(g.connection());
  std::string text = textOf(stored());
  for (const std::size_t size : {ActivityArchiveLocation::maxConnectionBytes, ActivityArchiveLocation::maxConnectionBytes + 1}) {
    std::string padded = text + std::string(size - text.size(), ' ');
    std::ofstream(file, std::ios::trunc) << padded;
    EXPECT_EQ(activityFailureOf([&] { ActivityArchiveLocation::load(); }),
              size == ActivityArchiveLocation::maxConnectionBytes ? "none" : "invalidConfiguration")
        << size;
  }
  std::ofstream(file, std::ios::trunc) << R"({"group":"x"})";
  EXPECT_FAILURE(ActivityArchiveLocation::load(), json::JsonError::missingKey);
}

TEST_F(ArchiveLocation, NothingIsWrittenThroughALinkedFolder) {
  const fs::path elsewhere = home.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(storage);
  fs::create_directory_symlink(elsewhere, folder);
  EXPECT_ANY_THROW(ActivityArchiveLocation::publish(g.connection()));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ArchiveLocation, QueuesLiveUnderTheGroupAndDevice) {
  const auto queue = ActivityArchiveLocation::queue(g.connection());
  EXPECT_EQ(queue->group(), g.group);
  EXPECT_EQ(queue->device(), g.self.device());
  EXPECT_TRUE(fs::exists(folder / g.group.text() / g.self.device().text() / "events.sqlite"));
}

}  // namespace
}  // namespace quillix

#include "kit/learning/publication/shared_learning_snapshot.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_version.h"
#include "platform/json/json_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/learning_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::modeOf;

LearningModel modelOf(std::initializer_list<std::pair<const char*, const char*>> words) {
  LearningModel model(LearningCapacityProfiles::expanded10000());
  for (const auto& [reading, text] : words) model.record(reading, text, "mac");
  return model;
}

Bytes archiveOf(std::initializer_list<std::pair<const char*, const char*>> words) {
  return modelOf(words).exported();
}

class SharedSnapshot : public ::testing::Test {
 protected:
  Bytes fileBytes() { return files::read(folder / "learning-v1.json", SIZE_MAX); }
  void placeFile(ByteView bytes) {
    fs::create_directories(folder);
    files::writeAtomically(folder / "learning-v1.json", bytes);
  }

  testing::TemporaryHome home;
  fs::path folder = home.root() / "Quillix" / "Shared";
  const Bytes nihao = archiveOf({{"nihao", "你好"}});
};

// Learning of a full shared file and this device's full model together
// passes the capacity; the publication keeps the words that rank highest,
// and the pins of both.
TEST_F(SharedSnapshot, PublishesOverAFullFile) {
  LearningModel shared(LearningCapacityProfiles::expanded10000());
  LearningModel mine(LearningCapacityProfiles::expanded10000());
  for (std::size_t i = 0; i < 10000; ++i) {
    shared.setDeviceCount(testing::readingOf(i), testing::textOf(i), "phone", 2);
    mine.setDeviceCount(testing::readingOf(i + 10000), testing::textOf(i + 10000), "mac", 1 + i % 3);
  }
  shared.setPinned(testing::readingOf(9999), testing::textOf(9999), true, "phone");
  mine.setPinned(testing::readingOf(10000), testing::textOf(10000), true, "mac");
  placeFile(shared.exported());
  SharedLearningSnapshot(folder).publish(mine.exported(), SnapshotPublisher::containingApp());
  LearningModel published(LearningCapacityProfiles::expanded10000());
  published.merge(fileBytes());
  EXPECT_EQ(published.entries().size(), 10000u);
  for (std::size_t word : {9999u, 10000u}) {
    EXPECT_NE(published.find(LearningEntry::idOf(testing::readingOf(word), testing::textOf(word))), nullptr) << word;
  }
  EXPECT_NE(published.find(LearningEntry::idOf(testing::readingOf(10002), testing::textOf(10002))), nullptr);
  EXPECT_EQ(published.find(LearningEntry::idOf(testing::readingOf(10003), testing::textOf(10003))), nullptr);
}

TEST_F(SharedSnapshot, ReadsNothingWithoutAFile) {
  SharedLearningSnapshot snapshot(folder);
  EXPECT_EQ(snapshot.file(), folder / "learning-v1.json");
  EXPECT_FALSE(snapshot.read());
}

TEST_F(SharedSnapshot, ReadsUpToTheLimitAndReturnsTheBytesAsRead) {
  Bytes padded = nihao;
  padded.resize(SharedLearningSnapshot::byteLimit, ' ');
  placeFile(padded);
  EXPECT_EQ(SharedLearningSnapshot(folder).read(), padded);

  padded.push_back(' ');
  placeFile(padded);
  EXPECT_FAILURE(SharedLearningSnapshot(folder).read(), InputDataError::oversized);
}

TEST_F(SharedSnapshot, ReadRefusesWhatIsNoLearningArchive) {
  placeFile(bytesOf("{"));
  EXPECT_FAILURE(SharedLearningSnapshot(folder).read(), json::JsonError::malformed);
  fs::remove(folder / "learning-v1.json");
  fs::create_directory(folder / "learning-v1.json");
  EXPECT_FAILURE(SharedLearningSnapshot(folder).read(), files::FileError::notRegularFile);
}

TEST_F(SharedSnapshot, FirstPublicationMakesAPrivateFolderAndFile) {
  mode_t previous = ::umask(022);
  SharedLearningSnapshot(folder).publish(nihao, SnapshotPublisher::containingApp());
  ::umask(previous);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "learning-v1.json"), 0600u);
  EXPECT_EQ(modeOf(folder / "learning-publication.lock"), 0600u);
  EXPECT_EQ(fileBytes(), nihao);
}

TEST_F(SharedSnapshot, PublicationMergesIntoWhatTheFileHolds) {
  placeFile(archiveOf({{"shijie", "世界"}}));
  SharedLearningSnapshot(folder).publish(nihao, SnapshotPublisher::containingAppLocal());
  EXPECT_EQ(fileBytes(), archiveOf({{"nihao", "你好"}, {"shijie", "世界"}}));
}

TEST_F(SharedSnapshot, EqualLearningIsNotWrittenAgain) {
  SharedLearningSnapshot snapshot(folder);
  snapshot.publish(nihao, SnapshotPublisher::containingApp());
  files::FileVersion first = files::versionOf(folder / "learning-v1.json");
  snapshot.publish(nihao, SnapshotPublisher::containingApp());
  EXPECT_EQ(files::versionOf(folder / "learning-v1.json"), first);
}

TEST_F(SharedSnapshot, HeldPublicationLockGivesBusyAtOnce) {
  fs::create_directories(folder);
  testing::ChildProcess holder([this](testing::Channel& channel) {
    files::FileLock held = files::FileLock::tryAcquire(folder / "learning-publication.lock");
    channel.write("L");
    channel.read(1);
    return 0;
  });
  ASSERT_EQ(holder.channel().read(1), "L");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FAILURE(SharedLearningSnapshot(folder).publish(nihao, SnapshotPublisher::containingApp()),
                 SnapshotStoreError::busy);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(folder / "learning-v1.json"));
  holder.channel().write("R");
  EXPECT_EQ(holder.wait(), 0);
  SharedLearningSnapshot(folder).publish(nihao, SnapshotPublisher::containingApp());
}

TEST_F(SharedSnapshot, LinkInPlaceOfTheLockFileGivesBusy) {
  fs::create_directories(folder);
  fs::create_symlink(home.root() / "elsewhere", folder / "learning-publication.lock");
  EXPECT_FAILURE(SharedLearningSnapshot(folder).publish(nihao, SnapshotPublisher::containingApp()),
                 SnapshotStoreError::busy);
  EXPECT_FALSE(fs::exists(home.root() / "elsewhere"));
}

struct PublisherCase {
  const char* name;
  SnapshotPublisher publisher;
  bool allowsRemoteSync;
  bool publishes;
};

void PrintTo(const PublisherCase& c, std::ostream* out) { *out << c.name; }

class SnapshotPublishers : public ::testing::TestWithParam<PublisherCase> {};

TEST_P(SnapshotPublishers, OnlyAKeyboardWithoutFullAccessIsRefused) {
  testing::TemporaryHome home;
  const PublisherCase& c = GetParam();
  EXPECT_EQ(c.publisher.allowsRemoteSync(), c.allowsRemoteSync);
  SharedLearningSnapshot snapshot(home.root());
  if (c.publishes) {
    snapshot.publish(archiveOf({{"nihao", "你好"}}), c.publisher);
    EXPECT_TRUE(snapshot.read());
  } else {
    EXPECT_FAILURE(snapshot.publish(archiveOf({{"nihao", "你好"}}), c.publisher),
                   SnapshotStoreError::fullAccessRequired);
    EXPECT_FALSE(fs::exists(home.root() / "learning-v1.json"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotPublishers,
    ::testing::Values(PublisherCase{"KeyboardWithFullAccess", SnapshotPublisher::keyboard(true, false), false, true},
                      PublisherCase{"KeyboardWithFullAccessAndRemote", SnapshotPublisher::keyboard(true, true), true,
                                    true},
                      PublisherCase{"KeyboardRemoteWithoutFullAccess", SnapshotPublisher::keyboard(false, true), true,
                                    false},
                      PublisherCase{"KeyboardWithNeither", SnapshotPublisher::keyboard(false, false), false, false},
                      PublisherCase{"ContainingApp", SnapshotPublisher::containingApp(), true, true},
                      PublisherCase{"ContainingAppLocal", SnapshotPublisher::containingAppLocal(), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedSnapshot, EpochChangedBeforePublicationIsRefused) {
  fs::create_directories(folder);
  SharedLearningSnapshot snapshot(folder);
  files::writeAtomically(folder / "privacy-reset-generation-v1.txt", bytesOf("X"));
  EXPECT_FAILURE(snapshot.publish(nihao, SnapshotPublisher::containingApp()), InputDataError::invalidRecord);
  EXPECT_FALSE(fs::exists(folder / "learning-v1.json"));
}

TEST_F(SharedSnapshot, EpochChangedDuringPublicationKeepsTheOldFile) {
  const Bytes old = archiveOf({{"shijie", "世界"}});
  placeFile(old);
  files::writeAtomically(folder / "privacy-reset-generation-v1.txt", bytesOf("A"));
  SharedLearningSnapshot snapshot(folder, [this] {
    files::writeAtomically(folder / "privacy-reset-generation-v1.txt", bytesOf("B"));
  });
  EXPECT_FAILURE(snapshot.publish(nihao, SnapshotPublisher::containingApp()), InputDataError::invalidRecord);
  EXPECT_EQ(fileBytes(), old);
}

TEST_F(SharedSnapshot, InvalidDataTouchesNothingOnDisk) {
  SharedLearningSnapshot snapshot(folder);
  EXPECT_FAILURE(snapshot.publish(bytesOf("not json"), SnapshotPublisher::containingApp()),
                 json::JsonError::malformed);
  Bytes oversized = nihao;
  oversized.resize(SharedLearningSnapshot::byteLimit + 1, ' ');
  EXPECT_FAILURE(snapshot.publish(oversized, SnapshotPublisher::containingApp()), InputDataError::oversized);
  EXPECT_FALSE(fs::exists(folder));
}

// A file no reader can use would refuse every publication for good: it is
// set aside, the link itself and never its target, and the file written
// afresh from what is published; the next publication finds nothing to move.
TEST_F(SharedSnapshot, PublicationSetsAnUnusableFileAsideAndWritesAfresh) {
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string aside;
  };
  const fs::path target = home.root() / "elsewhere.json";
  const std::vector<Case> cases = {
      {"garbage", [&] { placeFile(bytesOf("\x01garbage")); }, "learning-v1.invalid.json"},
      {"cut short", [&] { placeFile(Bytes(nihao.begin(), nihao.begin() + 20)); }, "learning-v1.invalid.json"},
      {"empty", [&] { placeFile(Bytes()); }, "learning-v1.invalid.json"},
      {"a record that does not hold", [&] { placeFile(bytesOf("{\"entries\":7}")); }, "learning-v1.invalid.json"},
      {"a link",
       [&] {
         fs::create_directories(folder);
         files::writeAtomically(target, archiveOf({{"shijie", "世界"}}));
         fs::create_symlink(target, folder / "learning-v1.json");
       },
       "learning-v1.json.link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    c.plant();
    const Bytes planted = files::readFollowingLinks(folder / "learning-v1.json", SIZE_MAX);
    SharedLearningSnapshot(folder).publish(nihao, SnapshotPublisher::containingApp());
    EXPECT_EQ(fileBytes(), nihao);
    EXPECT_EQ(SharedLearningSnapshot(folder).read(), nihao);
    EXPECT_EQ(files::readFollowingLinks(folder / c.aside, SIZE_MAX), planted);
    const files::FileVersion aside = files::versionOf(folder / c.aside);
    SharedLearningSnapshot(folder).publish(archiveOf({{"shijie", "世界"}}), SnapshotPublisher::containingApp());
    EXPECT_EQ(fileBytes(), archiveOf({{"nihao", "你好"}, {"shijie", "世界"}}));
    EXPECT_EQ(files::versionOf(folder / c.aside), aside);
  }
}

// A file this build cannot judge (beyond its cap, a schema it does not know)
// may be a newer version's: it stays, and publication waits for its writer.
TEST_F(SharedSnapshot, AnOversizedFileBlocksPublicationAndStays) {
  Bytes padded = nihao;
  padded.resize(SharedLearningSnapshot::byteLimit + 1, ' ');
  placeFile(padded);
  EXPECT_FAILURE(SharedLearningSnapshot(folder).publish(nihao, SnapshotPublisher::containingApp()),
                 InputDataError::oversized);
  EXPECT_EQ(fileBytes(), padded);
  EXPECT_FALSE(fs::exists(folder / "learning-v1.invalid.json"));
}

}  // namespace
}  // namespace quillix

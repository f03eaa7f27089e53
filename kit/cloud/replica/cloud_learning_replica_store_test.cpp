#include "kit/cloud/replica/cloud_learning_replica_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/files/file_lock.h"
#include "platform/json/json_error.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_replica_fixtures.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/lock_holder.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using quillix::testing::bundlePolicy;
using quillix::testing::contentOf;
using quillix::testing::emptyReplica;
using quillix::testing::modeOf;
using quillix::testing::placeFile;
using quillix::testing::present;

CloudLearningEvent confirm(CloudLearningReplica& replica) {
  return replica.record(CloudLearningAction::confirm, "ni hao", "你好", CloudLearningLayout::shared, 1, std::nullopt,
                        bundlePolicy());
}

class CloudLearningReplicaStoreTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path directory = home.root() / "state" / "cloud";
  CloudLearningReplicaStore store{directory, emptyReplica(2, 3)};

  // A stored file with one recorded event.
  void storeOneEvent() {
    store.transaction([](CloudLearningReplica& replica) { confirm(replica); });
  }
  std::string storedText() const { return contentOf(store.file()); }
};

TEST_F(CloudLearningReplicaStoreTest, WithoutAFileTheActivatedReplicaIsCurrentAndTheFirstChangeWritesIt) {
  EXPECT_EQ(store.read().persistedData(), emptyReplica(2, 3).persistedData());
  EXPECT_FALSE(present(directory));

  const std::uint64_t sequence =
      store.transaction([](CloudLearningReplica& replica) { return confirm(replica).deviceSeq(); });
  EXPECT_EQ(sequence, 1u);
  EXPECT_EQ(modeOf(directory), 0700u);
  EXPECT_EQ(modeOf(home.root() / "state"), 0700u);
  EXPECT_EQ(modeOf(store.file()), 0600u);
  EXPECT_EQ(modeOf(store.lock()), 0600u);
  EXPECT_EQ(store.read().nextSequence(), 2u);
  EXPECT_EQ(textOf(store.read().persistedData()), storedText());
  EXPECT_EQ(testing::namesIn(directory),
            (std::set<std::string>{"cloud-learning-replica-v1.json", "cloud-learning-replica-v1.lock"}));
}

TEST_F(CloudLearningReplicaStoreTest, TheFileIsKeptPrivateWhateverItWasBefore) {
  storeOneEvent();
  fs::permissions(store.file(), fs::perms(0644));
  fs::permissions(directory, fs::perms(0755));
  storeOneEvent();
  EXPECT_EQ(modeOf(store.file()), 0600u);
  EXPECT_EQ(modeOf(directory), 0700u);
  EXPECT_EQ(store.read().nextSequence(), 3u);
}

TEST_F(CloudLearningReplicaStoreTest, AFileOfExactlyFourMebibytesIsReadAndOneByteMoreIsOversized) {
  storeOneEvent();
  std::string padded = storedText();
  padded.resize(CloudLearningReplica::kLargestEncoding, ' ');
  placeFile(store.file(), padded);
  EXPECT_EQ(store.read().nextSequence(), 2u);
  placeFile(store.file(), padded + " ");
  EXPECT_FAILURE(store.read(), CloudLearningError::oversized);
  placeFile(store.file(), padded + std::string(1000, ' '));
  EXPECT_FAILURE(store.read(), CloudLearningError::oversized);
  EXPECT_FAILURE(store.transaction([](CloudLearningReplica&) {}), CloudLearningError::oversized);
}

TEST_F(CloudLearningReplicaStoreTest, AStoredReplicaOfAnotherScopeIsRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    CloudLearningReplica stored;
  };
  const Case cases[] = {
      {"another generation", emptyReplica(3, 3)},
      {"another consent version", emptyReplica(2, 4)},
      {"another installation",
       CloudLearningReplica(testing::kReplicaGroup, testing::kReplicaDevice, testing::uuidOf(0xEE), 2, 3)},
      {"another device",
       CloudLearningReplica(testing::kReplicaGroup, testing::uuidOf(0xEE), testing::kReplicaInstallation, 2, 3)},
      {"another group",
       CloudLearningReplica(testing::uuidOf(0xEE), testing::kReplicaDevice, testing::kReplicaInstallation, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = textOf(c.stored.persistedData());
    placeFile(store.file(), text);
    EXPECT_FAILURE(store.read(), CloudLearningError::staleModel);
    bool ran = false;
    EXPECT_FAILURE(store.transaction([&](CloudLearningReplica&) { ran = true; }), CloudLearningError::staleModel);
    EXPECT_FALSE(ran);
    EXPECT_EQ(storedText(), text);
  }
}

TEST_F(CloudLearningReplicaStoreTest, ADamagedFileFailsWithTheReadersErrorAndStays) {
  placeFile(store.file(), "{\"group\":");
  EXPECT_FAILURE(store.read(), json::JsonError::malformed);
  EXPECT_FAILURE(store.transaction([](CloudLearningReplica&) {}), json::JsonError::malformed);
  EXPECT_EQ(storedText(), "{\"group\":");
}

TEST_F(CloudLearningReplicaStoreTest, WhileAnotherProcessHoldsTheLockTransactionsAreBusyAtOnceAndReadsWork) {
  storeOneEvent();
  const std::string before = storedText();
  {
    const auto holder = testing::holdLockInAnotherProcess(store.lock());
    bool ran = false;
    EXPECT_FAILURE(store.transaction([&](CloudLearningReplica&) { ran = true; }), SnapshotStoreError::busy);
    EXPECT_FALSE(ran);
    EXPECT_EQ(store.read().nextSequence(), 2u);
    holder->closeInput();
    EXPECT_EQ(holder->wait(), 0);
  }
  EXPECT_EQ(storedText(), before);
  storeOneEvent();
  EXPECT_EQ(store.read().nextSequence(), 3u);
}

// A link in place of the file is never read through: reads see no file and
// the next change sets the link itself aside and writes the replica afresh.
TEST_F(CloudLearningReplicaStoreTest, ALinkInPlaceOfTheFileIsSetAsideByTheNextChange) {
  storeOneEvent();
  const fs::path elsewhere = home.root() / "elsewhere.json";
  fs::rename(store.file(), elsewhere);
  fs::create_symlink(elsewhere, store.file());
  const std::string theirs = contentOf(elsewhere);
  EXPECT_EQ(store.read().persistedData(), emptyReplica(2, 3).persistedData());
  EXPECT_EQ(store.transaction([](CloudLearningReplica& replica) { return confirm(replica).deviceSeq(); }), 1u);
  EXPECT_EQ(fs::read_symlink(store.file().string() + ".link"), elsewhere);
  EXPECT_EQ(contentOf(elsewhere), theirs);
  EXPECT_EQ(textOf(store.read().persistedData()), storedText());
}

TEST_F(CloudLearningReplicaStoreTest, ALockFileThatIsASymbolicLinkIsBusy) {
  fs::create_directories(directory);
  placeFile(home.root() / "elsewhere", "");
  fs::create_symlink(home.root() / "elsewhere", store.lock());
  EXPECT_FAILURE(storeOneEvent(), SnapshotStoreError::busy);
  EXPECT_FALSE(present(store.file()));
}

TEST_F(CloudLearningReplicaStoreTest, AFailingBodyWritesNothingAndReleasesTheLock) {
  storeOneEvent();
  const std::string before = storedText();
  EXPECT_THROW(store.transaction([](CloudLearningReplica& replica) {
    confirm(replica);
    throw std::runtime_error("body");
  }),
               std::runtime_error);
  EXPECT_EQ(storedText(), before);
  EXPECT_NO_THROW(files::FileLock::tryAcquire(store.lock()));

  // A body that puts a replica of another scope in place.
  EXPECT_FAILURE(store.transaction([](CloudLearningReplica& replica) { replica = emptyReplica(2, 9); }),
                 CloudLearningError::staleModel);
  EXPECT_EQ(storedText(), before);
  EXPECT_NO_THROW(files::FileLock::tryAcquire(store.lock()));
}

TEST_F(CloudLearningReplicaStoreTest, AResetWhileTheBodyRunsStopsTheWrite) {
  storeOneEvent();
  const std::string before = storedText();
  EXPECT_FAILURE(store.transaction([&](CloudLearningReplica& replica) {
    confirm(replica);
    placeFile(directory / "privacy-reset-generation-v1.txt", "2");
  }),
                 InputDataError::invalidRecord);
  EXPECT_EQ(storedText(), before);
  EXPECT_NO_THROW(files::FileLock::tryAcquire(store.lock()));
}

TEST_F(CloudLearningReplicaStoreTest, TheEpochCapturedAtCreationMustStillHold) {
  // Absent at creation and still absent: fine.
  storeOneEvent();
  const std::string before = storedText();
  placeFile(directory / "privacy-reset-generation-v1.txt", "1");
  EXPECT_FAILURE(store.read(), InputDataError::invalidRecord);
  EXPECT_FAILURE(storeOneEvent(), InputDataError::invalidRecord);
  EXPECT_EQ(storedText(), before);

  // A store made now captures the epoch, and a rewrite of it stops that store too.
  const CloudLearningReplicaStore current(directory, emptyReplica(2, 3));
  EXPECT_EQ(current.read().nextSequence(), 2u);
  placeFile(directory / "privacy-reset-generation-v1.txt", "2");
  EXPECT_FAILURE(current.read(), InputDataError::invalidRecord);
}

}  // namespace
}  // namespace quillix

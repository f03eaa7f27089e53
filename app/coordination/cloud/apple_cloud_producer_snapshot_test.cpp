#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/runtime_state.h"
#include "testing/app/coordination/producer_folder_fixture.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "app/coordination/recency/recency_coordinator.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"
#include "testing/lock_holder.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::learned;
using testing::modeOf;
using testing::placeFile;
using testing::producerP;

const std::string P = producerP().text();
const encoding::Uuid otherProducer = encoding::Uuid::parse("11111111-2222-4333-8444-555555555555");

struct Stat {
  ino_t inode;
  timespec modified;
};
Stat statOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return {status.st_ino, status.st_mtim};
}

// A stored snapshot in JSON, for files a writer of another version left.
json::Value storedJson(std::int64_t version, const std::vector<LearningEntry>& entries,
                       const std::string& epoch = "initial", const std::string& producer = P) {
  json::Value object = {{"version", version}, {"personalEpoch", epoch}, {"producer", producer}};
  object["entries"] = json::Value::array();
  for (const LearningEntry& entry : entries) object["entries"].push_back(toJson(entry));
  if (version == 2) object["capacity_profile"] = {{"profile_id", "expanded-10000"}, {"profile_version", 2}};
  return object;
}

std::vector<LearningEntry> manyWords(std::size_t n) {
  std::vector<LearningEntry> words;
  words.reserve(n);
  for (std::size_t i = 0; i < n; ++i) words.push_back(learned(testing::readingOf(i), testing::textOf(i), {{P, 1}}));
  return words;
}

class ProducerSnapshot : public testing::ProducerFolder {
 protected:
  fs::path file() const { return fileOf(producerP()); }
  void store(const json::Value& snapshot, const fs::path& at) { placeFile(at, json::write(snapshot)); }
  void store(const json::Value& snapshot) { store(snapshot, file()); }
  std::vector<LearningEntry> stored() const {
    return AppleCloudProducerSnapshot::decode(files::read(file(), AppleCloudProducerSnapshot::fileByteLimit)).entries;
  }
};

TEST_F(ProducerSnapshot, AFirstEmptyPublicationWritesTheCurrentFormPrivately) {
  const auto written = AppleCloudProducerSnapshot::publish({}, producerP(), shared, false);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->file, file());
  EXPECT_EQ(written->lock, folder() / "producer.lock");
  EXPECT_EQ(contentOf(file()),
            "{\"capacity_profile\":{\"profile_id\":\"expanded-10000\",\"profile_version\":2},\"entries\":[],"
            "\"personalEpoch\":\"initial\",\"producer\":\"" + P + "\",\"version\":2}");
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(ProducerSnapshot, OneEntryIsWrittenAsTheGoldenFile) {
  LearningEntry word = learned("ni hao", "你好", {{P, 3}}, 2);
  word.pinned = true;
  word.pinVersion = {4, "device-a"};
  AppleCloudProducerSnapshot::publish({word}, producerP(), shared, false);
  EXPECT_EQ(contentOf(file()), contentOf(fs::path(QUILLIX_SOURCE_DIR) /
                                         "app/coordination/cloud/testdata/one_entry_snapshot.json"));
}

TEST_F(ProducerSnapshot, IncomingEntriesAreStoredInProducerFormAndEmptyOnesDropped) {
  struct Case {
    const char* name;
    LearningEntry incoming;
    std::optional<std::uint64_t> storedCount;  // nothing: dropped
  };
  const Case cases[] = {
      {"other devices' counts go", learned("a", "阿", {{P, 3}, {"X", 9}}), 3},
      {"without a count for the producer: empty", learned("a", "阿", {{"X", 9}}), std::nullopt},
      {"a tombstone stays", learned("a", "阿", {{"X", 9}}, 0, true), 0},
      {"a later generation stays", learned("a", "阿", {}, 1), 0},
      {"a zero count alone is empty", learned("a", "阿", {{P, 0}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    AppleCloudProducerSnapshot::publish({c.incoming}, producerP(), shared, false);
    const std::vector<LearningEntry> entries = stored();
    if (!c.storedCount) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].counts, (std::map<std::string, std::uint64_t>{{P, *c.storedCount}}));
    EXPECT_EQ(entries[0].deleted, c.incoming.deleted);
    EXPECT_EQ(entries[0].generation, c.incoming.generation);
  }
}

TEST_F(ProducerSnapshot, PublicationMergesKeepsMissingWordsAndSortsById) {
  AppleCloudProducerSnapshot::publish({learned("zai", "在", {{P, 1}}), learned("ni", "你", {{P, 5}})}, producerP(),
                                      shared, false);
  AppleCloudProducerSnapshot::publish({learned("ni", "你", {{P, 2}}), learned("a", "啊", {{P, 1}})}, producerP(),
                                      shared, false);
  const std::vector<LearningEntry> entries = stored();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].reading, "a");
  EXPECT_EQ(entries[1].reading, "ni");
  EXPECT_EQ(entries[1].counts.at(P), 5u);  // equal generations keep the larger count
  EXPECT_EQ(entries[2].reading, "zai");
}

TEST_F(ProducerSnapshot, PublishingTheSameWordsAgainTouchesNothing) {
  const std::vector<LearningEntry> words = {learned("ni", "你", {{P, 2}, {"X", 1}}), learned("hao", "好", {{P, 1}})};
  ASSERT_TRUE(AppleCloudProducerSnapshot::publish(words, producerP(), shared, false));
  const std::string before = contentOf(file());
  const Stat first = statOf(file());
  EXPECT_FALSE(AppleCloudProducerSnapshot::publish(words, producerP(), shared, false));
  const Stat second = statOf(file());
  EXPECT_EQ(contentOf(file()), before);
  EXPECT_EQ(second.inode, first.inode);
  EXPECT_EQ(second.modified.tv_sec, first.modified.tv_sec);
  EXPECT_EQ(second.modified.tv_nsec, first.modified.tv_nsec);
}

TEST_F(ProducerSnapshot, OnlyIfAbsentLeavesAnExistingSnapshotWithoutLookingAtTheInput) {
  AppleCloudProducerSnapshot::publish({learned("ni", "你", {{P, 2}})}, producerP(), shared, false);
  const std::string before = contentOf(file());
  const LearningEntry invalid = learned("NOT valid-", "", {{P, 1}});
  EXPECT_FALSE(AppleCloudProducerSnapshot::publish({invalid}, producerP(), shared, true));
  EXPECT_EQ(contentOf(file()), before);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish({invalid}, producerP(), shared, false),
                 InputDataError::invalidRecord);
  EXPECT_EQ(contentOf(file()), before);
}

TEST_F(ProducerSnapshot, AnEarlierVersionIsReadMigratedAndRepublishedInTheCurrentForm) {
  const std::vector<LearningEntry> words = {learned("zai", "在", {{P, 1}}), learned("a", "啊", {{P, 1}})};
  store(storedJson(1, words));
  const auto read = AppleCloudProducerSnapshot::read(shared);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].version, 1);
  EXPECT_FALSE(read[0].capacityProfile);

  AppleCloudProducerSnapshot::migrateCurrent(shared);
  const AppleCloudProducerSnapshot migrated =
      AppleCloudProducerSnapshot::decode(files::read(file(), AppleCloudProducerSnapshot::fileByteLimit));
  EXPECT_EQ(migrated.version, 2);
  EXPECT_EQ(migrated.entries, words);  // stored order, not sorted
  const std::string current = contentOf(file());
  AppleCloudProducerSnapshot::migrateCurrent(shared);
  EXPECT_EQ(contentOf(file()), current);

  store(storedJson(1, words));
  AppleCloudProducerSnapshot::publish({}, producerP(), shared, false);
  EXPECT_EQ(AppleCloudProducerSnapshot::read(shared).at(0).version, 2);
}

TEST_F(ProducerSnapshot, DecodingEnforcesTheVersionRule) {
  const auto withProfile = [](std::int64_t version, json::Value profile) {
    json::Value snapshot = storedJson(version, {});
    snapshot["capacity_profile"] = std::move(profile);
    return json::write(snapshot);
  };
  EXPECT_FAILURE(AppleCloudProducerSnapshot::decode(
                     bytesOf(withProfile(2, {{"profile_id", "legacy-5000"}, {"profile_version", 1}}))),
                 InputDataError::incompatibleSchema);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::decode(
                     bytesOf(withProfile(2, {{"profile_id", "expanded-20000"}, {"profile_version", 3}}))),
                 LearningCapacityProfileError::unknownProfile);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::decode(
                     bytesOf(withProfile(1, {{"profile_id", "expanded-10000"}, {"profile_version", 2}}))),
                 InputDataError::incompatibleSchema);
  json::Value noProfile = storedJson(1, {});
  noProfile["version"] = 2;
  EXPECT_FAILURE(AppleCloudProducerSnapshot::decode(bytesOf(json::write(noProfile))),
                 InputDataError::incompatibleSchema);
  noProfile["version"] = 3;
  EXPECT_FAILURE(AppleCloudProducerSnapshot::decode(bytesOf(json::write(noProfile))),
                 InputDataError::incompatibleSchema);
}

TEST_F(ProducerSnapshot, StoredFilesThatBreakARuleFailTheWholeRead) {
  struct Case {
    const char* name;
    std::function<void()> place;
  };
  std::string lower = P;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"named in lower case", [&] { store(storedJson(2, {}), folder() / (lower + ".json")); }},
      {"of an earlier epoch", [&] { store(storedJson(2, {}, "5B0C7C6E-2F4A-4E39-9C0D-6B1E2A3F4D5E")); }},
      {"of another producer", [&] { store(storedJson(2, {}, "initial", otherProducer.text())); }},
      {"counted for another", [&] { store(storedJson(2, {learned("ni", "你", {{"X", 1}})})); }},
      {"a word twice", [&] { store(storedJson(2, {learned("ni", "你", {{P, 1}}), learned("ni", "你", {{P, 2}})})); }},
      {"too many words", [&] { store(storedJson(2, manyWords(10'001))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    fs::create_directories(folder());
    c.place();
    EXPECT_FAILURE(AppleCloudProducerSnapshot::read(shared), InputDataError::invalidRecord);
  }
}

TEST_F(ProducerSnapshot, TheWordLimitHoldsForReadingAndPublishing) {
  store(storedJson(2, manyWords(10'000)));
  EXPECT_EQ(AppleCloudProducerSnapshot::read(shared).at(0).entries.size(), 10'000u);
  const Bytes before = files::read(file(), AppleCloudProducerSnapshot::fileByteLimit);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish({learned("zzz", "最后", {{P, 1}})}, producerP(), shared, false),
                 InputDataError::oversized);
  EXPECT_EQ(files::read(file(), AppleCloudProducerSnapshot::fileByteLimit), before);
  fs::remove(file());
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish(manyWords(10'001), producerP(), shared, false),
                 InputDataError::oversized);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ProducerSnapshot, NineFilesAreRefusedAndOtherNamesIgnored) {
  fs::create_directories(folder());
  placeFile(folder() / "notes.txt", "x");
  placeFile(folder() / "producer.lock", "");
  placeFile(folder() / "X.JSON", "x");
  for (int i = 0; i < 8; ++i) {
    const encoding::Uuid producer = encoding::Uuid::random();
    AppleCloudProducerSnapshot::publish({}, producer, shared, false);
  }
  EXPECT_EQ(AppleCloudProducerSnapshot::read(shared).size(), 8u);
  EXPECT_NO_THROW(AppleCloudProducerSnapshot::migrateCurrent(shared));
  placeFile(folder() / "ninth.json", "{}");
  EXPECT_FAILURE(AppleCloudProducerSnapshot::read(shared), InputDataError::oversized);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::migrateCurrent(shared), InputDataError::oversized);
}

TEST_F(ProducerSnapshot, ANewProducerFindsNoPlaceBesideEightWhileTheEightStillPublish) {
  std::vector<encoding::Uuid> producers;
  for (int i = 0; i < 8; ++i) {
    producers.push_back(encoding::Uuid::random());
    AppleCloudProducerSnapshot::publish({}, producers.back(), shared, false);
  }
  const encoding::Uuid ninth = encoding::Uuid::random();
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish({}, ninth, shared, false), InputDataError::oversized);
  EXPECT_FALSE(fs::exists(fileOf(ninth)));
  const std::string key = producers[3].text();
  EXPECT_TRUE(AppleCloudProducerSnapshot::publish({learned("ni", "你", {{key, 1}})}, producers[3], shared, false));
  EXPECT_EQ(AppleCloudProducerSnapshot::read(shared).size(), 8u);
}

TEST_F(ProducerSnapshot, SymbolicLinksAreNeverFollowed) {
  const fs::path target = home.root() / "elsewhere.json";
  placeFile(target, json::write(storedJson(2, {})));
  const std::string original = contentOf(target);
  fs::create_directories(folder());
  fs::create_symlink(target, file());
  EXPECT_FAILURE(AppleCloudProducerSnapshot::read(shared), InputDataError::invalidRecord);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::migrateCurrent(shared), InputDataError::invalidRecord);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish({learned("ni", "你", {{P, 1}})}, producerP(), shared, false),
                 InputDataError::invalidRecord);
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(contentOf(target), original);

  fs::remove(file());
  fs::remove(folder() / "producer.lock");
  fs::create_symlink(home.root() / "lock-elsewhere", folder() / "producer.lock");
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish({}, producerP(), shared, false), SnapshotStoreError::busy);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::migrateCurrent(shared), SnapshotStoreError::busy);
  EXPECT_FALSE(testing::present(home.root() / "lock-elsewhere"));
}

TEST_F(ProducerSnapshot, AHeldLockRefusesAtOnceAndChangesNothing) {
  AppleCloudProducerSnapshot::publish({learned("ni", "你", {{P, 1}})}, producerP(), shared, false);
  const std::string before = contentOf(file());
  const auto holder = testing::holdLockInAnotherProcess(folder() / "producer.lock");
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish({learned("hao", "好", {{P, 1}})}, producerP(), shared, false),
                 SnapshotStoreError::busy);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::migrateCurrent(shared), SnapshotStoreError::busy);
  EXPECT_EQ(contentOf(file()), before);
  EXPECT_EQ(AppleCloudProducerSnapshot::read(shared).size(), 1u);  // readers take no lock
}

TEST_F(ProducerSnapshot, AResetDuringAWriteLeavesNoErasedWordShared) {
  EXPECT_FAILURE(AppleCloudProducerSnapshot::publish({learned("mi mi", "秘密", {{P, 1}})}, producerP(), shared, false,
                                                     resetPersonalData),
                 InputDataError::invalidRecord);
  EXPECT_FALSE(sharedHolds("秘密"));
  EXPECT_FALSE(fs::exists(file()));

  store(storedJson(1, {learned("mi mi", "秘密", {{P, 1}})}, PersonalDataReset::generation()));
  EXPECT_FAILURE(AppleCloudProducerSnapshot::migrateCurrent(shared, resetPersonalData), InputDataError::invalidRecord);
  EXPECT_FALSE(sharedHolds("秘密"));

  // A file of an earlier epoch that outlived the reset is refused.
  store(storedJson(2, {}, "initial"));
  EXPECT_FAILURE(AppleCloudProducerSnapshot::read(shared), InputDataError::invalidRecord);
}

class CommittedSeeding : public ProducerSnapshot {
 protected:
  void placeReplica(std::string_view text) { placeFile(base / "local-replica-id.txt", text); }
  void placeRuntime(const LearningImportJournal& journal) {
    RuntimeState state;
    state.journal = journal.persistedData();
    state.recency = RecencyCoordinator(std::nullopt, LearningCapacityProfiles::expanded10000()).persisted();
    placeFile(base / RuntimeState::fileName, std::string_view(reinterpret_cast<const char*>(state.encoded().data()),
                                                              state.encoded().size()));
  }
  static LearningImportJournal journalWith(const std::string& tsv) {
    RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
    checkpoint.observeExport(bytesOf(tsv), P);
    return LearningImportJournal(checkpoint);
  }
};

TEST_F(CommittedSeeding, TheCommittedWordsBecomeTheFirstSnapshotOnly) {
  placeReplica(P);
  placeRuntime(journalWith("你\tni\t3\n"));
  AppleCloudProducerSnapshot::seedCommittedProducer(base, shared);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].text, "你");
  EXPECT_EQ(stored()[0].counts.at(P), 3u);

  placeRuntime(journalWith("好\thao\t3\n"));
  AppleCloudProducerSnapshot::seedCommittedProducer(base, shared);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(CommittedSeeding, NothingToSeedFromIsNoError) {
  struct Case {
    const char* name;
    std::optional<std::string> replica;
    bool runtime;
  };
  const Case cases[] = {
      {"no replica id", std::nullopt, true},
      {"a replica id with a line feed", P + "\n", true},
      {"not a UUID", "replica", true},
      {"no runtime file", P, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(base / "local-replica-id.txt");
    fs::remove(base / RuntimeState::fileName);
    if (c.replica) placeReplica(*c.replica);
    if (c.runtime) placeRuntime(journalWith("你\tni\t3\n"));
    EXPECT_NO_THROW(AppleCloudProducerSnapshot::seedCommittedProducer(base, shared));
    EXPECT_FALSE(testing::present(folder()));
  }
}

TEST_F(CommittedSeeding, APendingImportIsBusy) {
  placeReplica(P);
  LearningImportJournal journal = journalWith("你\tni\t3\n");
  journal.prepare(bytesOf("你\tni\t4\n"), LearningModel(LearningCapacityProfiles::expanded10000()).exported(), P,
                  encoding::Uuid::random());
  placeRuntime(journal);
  EXPECT_FAILURE(AppleCloudProducerSnapshot::seedCommittedProducer(base, shared), LearningSyncFailure::busy);
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace quillix

#include "kit/lexicon/personal/personal_lexicon_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "kit/lexicon/personal/personal_lexicon_json.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/lock_holder.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/sha256_hex.h"
#include "testing/temporary_home.h"

namespace fs = std::filesystem;

namespace quillix {
namespace {

using testing::contentOf;
using testing::modeOf;
using testing::phraseEntry;
using testing::placeFile;
using testing::uuidOf;
using testing::wordEntry;

PersonalLexicon lexiconOf(std::vector<PersonalLexicon::Entry> entries) { return {1, std::move(entries), std::nullopt}; }

std::vector<std::string> textsOf(const PersonalLexicon& lexicon) {
  std::vector<std::string> texts;
  for (const auto& entry : lexicon.entries) texts.push_back(entry.text);
  return texts;
}

class PersonalStore : public ::testing::Test {
 protected:
  fs::path folder() const { return home.root() / "Quillix"; }
  fs::path file() const { return folder() / PersonalLexiconStore::fileName; }
  fs::path replicaFile() const { return folder() / PersonalLexiconStore::replicaName; }
  PersonalLexiconStore store() const { return PersonalLexiconStore(folder()); }

  // Another device's record set holding one live entry.
  static PersonalLexiconSync remoteSet(const PersonalLexicon::Entry& entry) {
    PersonalLexiconSync set;
    set.change(entry, false, uuidOf(0xBEEF));
    return set;
  }

  testing::TemporaryHome home;
};

TEST_F(PersonalStore, WithoutAFileLoadsEmptyAndTheRecordSetIsMadeOnFirstNeed) {
  EXPECT_EQ(store().load(), PersonalLexicon());
  EXPECT_FALSE(store().loadSnapshot().has_value());

  const PersonalLexiconSync records = store().syncSnapshot();
  EXPECT_TRUE(records.records.empty());
  const std::string replica = contentOf(replicaFile());
  EXPECT_EQ(replica, encoding::Uuid::parse(replica).text());  // upper case, no line break
  EXPECT_EQ(modeOf(replicaFile()), 0600u);
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);
  const PersonalLexicon stored = store().load();
  EXPECT_TRUE(stored.entries.empty());
  ASSERT_TRUE(stored.synchronization.has_value());
  EXPECT_TRUE(stored.synchronization->records.empty());
  // The replica identity is made once and kept.
  store().syncSnapshot();
  EXPECT_EQ(contentOf(replicaFile()), replica);
}

TEST_F(PersonalStore, SnapshotCarriesTheDigestAndSizeOfTheBytesRead) {
  store().applying(PersonalLexicon(), lexiconOf({wordEntry(1, "ni hao", "你好")}));
  const std::string bytes = contentOf(file());
  const auto snapshot = store().loadSnapshot();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->digest, testing::sha256Hex(bytes));
  EXPECT_EQ(snapshot->byteCount, bytes.size());
  EXPECT_EQ(textsOf(snapshot->value), std::vector<std::string>{"你好"});
  EXPECT_EQ(snapshot->value, store().load());
}

TEST_F(PersonalStore, AnEditKeepsWhatAnotherDeviceAddedMeanwhile) {
  const auto a = wordEntry(1, "ni hao", "你好");
  const auto b = phraseEntry(2, "qm", "墨舟");
  store().applying(PersonalLexicon(), lexiconOf({a}));
  const PersonalLexicon observed = store().load();

  store().mergeSynchronized(remoteSet(b));
  PersonalLexicon edited = observed;
  edited.remove(a.id);
  const PersonalLexicon result = store().applying(observed, edited);

  EXPECT_EQ(textsOf(result), std::vector<std::string>{"墨舟"});
  EXPECT_EQ(store().load(), result);
  ASSERT_TRUE(result.synchronization.has_value());
  EXPECT_TRUE(result.synchronization->records.at(a.id.text()).deleted);
}

TEST_F(PersonalStore, AnEditChangesOnlyWhatTheUserChanged) {
  const auto a = wordEntry(1, "ni hao", "你好");
  const auto b = wordEntry(2, "mo zhou", "墨舟");
  store().applying(PersonalLexicon(), lexiconOf({a, b}));
  const PersonalLexicon observed = store().load();
  // Another process renames b meanwhile; the user edits only a.
  PersonalLexicon other = observed;
  other.upsert(wordEntry(2, "mo zhou", "墨舟号"));
  store().applying(observed, other);
  PersonalLexicon edited = observed;
  edited.upsert(wordEntry(1, "ni hao", "您好"));
  EXPECT_EQ(textsOf(store().applying(observed, edited)), (std::vector<std::string>{"您好", "墨舟号"}));
}

TEST_F(PersonalStore, SaveStoresTheLexiconAsAnEditOfTheFile) {
  store().save(lexiconOf({wordEntry(1, "ni hao", "你好")}));
  store().save(lexiconOf({wordEntry(2, "ta", "他")}));
  EXPECT_EQ(textsOf(store().load()), std::vector<std::string>{"他"});
}

TEST_F(PersonalStore, AMergeThatChangesNothingLeavesTheFileUntouched) {
  store().mergeSynchronized(remoteSet(phraseEntry(2, "qm", "墨舟")));
  const std::string before = contentOf(file());
  const auto written = fs::last_write_time(file());
  const auto digest = store().loadSnapshot()->digest;

  const PersonalLexicon result = store().mergeSynchronized(remoteSet(phraseEntry(2, "qm", "墨舟")));
  EXPECT_EQ(textsOf(result), std::vector<std::string>{"墨舟"});
  EXPECT_EQ(contentOf(file()), before);
  EXPECT_EQ(fs::last_write_time(file()), written);
  EXPECT_EQ(store().loadSnapshot()->digest, digest);
}

TEST_F(PersonalStore, AMergeOfNothingNewStillStoresARecordSetTheFileLacked) {
  // A lexicon written without records gets them on its first merge.
  fs::create_directories(folder());
  placeFile(file(), encodedLexicon(lexiconOf({wordEntry(1, "ni hao", "你好")})));
  store().mergeSynchronized(PersonalLexiconSync());
  const PersonalLexicon stored = store().load();
  EXPECT_EQ(textsOf(stored), std::vector<std::string>{"你好"});
  ASSERT_TRUE(stored.synchronization.has_value());
  EXPECT_EQ(stored.synchronization->records.size(), 1u);
}

TEST_F(PersonalStore, UnusableFilesAreRefusedWholeAndLeftAsTheyWere) {
  struct Case {
    const char* name;
    std::string content;
    std::function<void(const PersonalLexiconStore&)> expectLoadFails;
  };
  const auto edit = lexiconOf({wordEntry(1, "ni hao", "你好")});
  const std::vector<Case> cases = {
      {"oversized", std::string(600 * 1024, ' '),
       [](const PersonalLexiconStore& s) { EXPECT_FAILURE(s.load(), InputDataError::oversized); }},
      {"not json", "{\"version\":1,",
       [](const PersonalLexiconStore& s) { EXPECT_THROW(s.load(), std::exception); }},
      {"wrong version", R"({"version":2,"entries":[]})",
       [](const PersonalLexiconStore& s) { EXPECT_FAILURE(s.load(), InputDataError::incompatibleSchema); }},
      {"invalid entry",
       R"({"version":1,"entries":[{"id":"00000000-0000-4000-8000-000000000001","kind":"phrase","text":"x","trigger":"a"}]})",
       [](const PersonalLexiconStore& s) { EXPECT_FAILURE(s.load(), InputDataError::invalidRecord); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placeFile(file(), c.content);
    c.expectLoadFails(store());
    EXPECT_THROW(store().loadSnapshot(), std::exception);
    EXPECT_THROW(store().applying(PersonalLexicon(), edit), std::exception);
    EXPECT_THROW(store().syncSnapshot(), std::exception);
    EXPECT_EQ(contentOf(file()), c.content);
  }
}

TEST_F(PersonalStore, DecodeRefusesMoreThanTheCapBeforeParsing) {
  EXPECT_FAILURE(PersonalLexiconStore::decode(Bytes(PersonalLexicon::maximumBytes + 1, '{')), InputDataError::oversized);
  const std::string valid = encodedLexicon(lexiconOf({phraseEntry(1, "qm", "墨\n舟")}));
  EXPECT_EQ(textsOf(PersonalLexiconStore::decode(viewOf(valid))), std::vector<std::string>{"墨\n舟"});
}

// A link in place of the lexicon or its replica id is never read through:
// reads see no lexicon, and each change sets the link itself aside and writes
// the store afresh, leaving what the link pointed to as it was.
TEST_F(PersonalStore, ALinkInPlaceOfAFileIsSetAsideByEveryChange) {
  struct Change {
    std::string name;
    std::function<void()> run;
  };
  const std::vector<Change> changes = {
      {"applying", [&] { store().applying(PersonalLexicon(), lexiconOf({wordEntry(2, "ta", "他")})); }},
      {"save", [&] { store().save(lexiconOf({wordEntry(2, "ta", "他")})); }},
      {"syncSnapshot", [&] { store().syncSnapshot(); }},
      {"mergeSynchronized", [&] { store().mergeSynchronized(PersonalLexiconSync()); }},
  };
  const fs::path elsewhere = home.root() / "elsewhere.json";
  for (const fs::path& place : {file(), replicaFile()}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(place.filename().string() + " " + change.name);
      fs::remove_all(folder());
      placeFile(elsewhere, encodedLexicon(lexiconOf({wordEntry(1, "ni hao", "你好")})));
      fs::create_directories(folder());
      fs::create_symlink(elsewhere, place);
      const std::string before = contentOf(elsewhere);
      if (place == file()) {
        EXPECT_TRUE(store().load().entries.empty());
      }

      change.run();
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(place)));
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(place.string() + ".link")));
      EXPECT_EQ(contentOf(elsewhere), before);
      EXPECT_NO_THROW(store().load());
      EXPECT_NO_THROW(store().syncSnapshot());
    }
  }
}

TEST_F(PersonalStore, AReplicaIdentityThatIsNotExactlyAUuidBlocksLockedOperations) {
  for (const std::string text : {"00000000-0000-4000-8000-00000000000A\n", "not a uuid", ""}) {
    SCOPED_TRACE(text);
    placeFile(replicaFile(), text);
    EXPECT_FAILURE(store().syncSnapshot(), InputDataError::invalidRecord);
    EXPECT_FAILURE(store().applying(PersonalLexicon(), lexiconOf({wordEntry(1, "ta", "他")})),
                   InputDataError::invalidRecord);
    EXPECT_FALSE(testing::present(file()));
    EXPECT_EQ(contentOf(replicaFile()), text);
  }
}

TEST_F(PersonalStore, AStoreMadeBeforeAnotherProcessResetTheEpochNeverWrites) {
  const fs::path epochFile = folder() / PersonalDataEpoch::fileName;
  placeFile(epochFile, "1");
  store().applying(PersonalLexicon(), lexiconOf({wordEntry(1, "ni hao", "你好")}));
  const PersonalLexiconStore earlier = store();
  const std::string before = contentOf(file());

  testing::ChildProcess reset([&](testing::Channel&) {
    placeFile(epochFile, "2");
    return 0;
  });
  ASSERT_EQ(reset.wait(), 0);

  const PersonalLexicon observed = earlier.load();
  EXPECT_FAILURE(earlier.applying(observed, lexiconOf({})), InputDataError::invalidRecord);
  EXPECT_FAILURE(earlier.mergeSynchronized(remoteSet(phraseEntry(2, "qm", "墨舟"))), InputDataError::invalidRecord);
  EXPECT_EQ(contentOf(file()), before);
  // A store made in the new epoch writes again.
  EXPECT_TRUE(store().applying(observed, lexiconOf({})).entries.empty());
}

TEST_F(PersonalStore, AnEditWaitsForTheLockAnotherProcessHolds) {
  store().syncSnapshot();
  auto holder = testing::holdLockInAnotherProcess(folder() / PersonalLexiconStore::lockName);
  PersonalLexicon result;
  std::thread edit([&] { result = store().applying(PersonalLexicon(), lexiconOf({wordEntry(1, "ta", "他")})); });
  holder->closeInput();
  edit.join();
  EXPECT_EQ(holder->wait(), 0);
  EXPECT_EQ(textsOf(result), std::vector<std::string>{"他"});
  EXPECT_EQ(store().load(), result);
}

TEST_F(PersonalStore, EditsOfTwoProcessesAtOnceAreNotLost) {
  constexpr unsigned perProcess = 15;
  auto addEntries = [this](unsigned first) {
    return [this, first](testing::Channel&) {
      for (unsigned i = 0; i < perProcess; ++i) {
        const unsigned id = first + i;
        PersonalLexicon edited;
        edited.upsert(phraseEntry(id, "qm", "词" + std::to_string(id)));
        store().applying(PersonalLexicon(), edited);
      }
      return 0;
    };
  };
  store().syncSnapshot();
  testing::ChildProcess one(addEntries(100));
  testing::ChildProcess two(addEntries(200));
  ASSERT_EQ(one.wait(), 0);
  ASSERT_EQ(two.wait(), 0);
  EXPECT_EQ(store().load().entries.size(), 2 * perProcess);
}

}  // namespace
}  // namespace quillix

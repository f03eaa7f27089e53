#include "app/coordination/reset/personal_data_reset.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_deletion.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/learning/text/uuid_text.h"
#include "kit/lexicon/learned/learned_vocabulary_reader.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/file_error.h"
#include "platform/files/file_lock.h"
#include "platform/notify/cross_process_center.h"
#include "quillix/bridge.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/rime_fixture.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::placeFile;
using testing::contentOf;
using testing::modeOf;
using testing::namesIn;
using testing::present;
using defaults::Defaults;

constexpr std::string_view someEpoch = "5B0C7C6E-2F4A-4E39-9C0D-6B1E2A3F4D5E";
constexpr auto patience = std::chrono::seconds(10);

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Sets or clears the immutable flag, which makes even root's removals of a
// folder's entries fail; false where the file system or process cannot.
bool setImmutable(const fs::path& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

Bytes learningOf(const char* reading, const char* text) {
  LearningModel model(LearningCapacityProfiles::expanded10000());
  model.record(reading, text, "mac");
  return model.exported();
}

class Reset : public ::testing::Test {
 protected:
  // The handlers and the main queue are the process's: a reset posted by an
  // earlier case may have queued its handlers' run after that case ended.
  Reset() {
    PersonalDataReset::removeObserversForTesting();
    dispatch::MainQueue::shared().drain();
  }
  ~Reset() override {
    for (notify::ObserverToken token : notificationTokens) notify::CrossProcessCenter::shared().removeObserver(token);
    PersonalDataReset::removeObserversForTesting();
    PersonalDataReset::setEngineClearing(nullptr);
    PersonalDataReset::setArchivePurge(nullptr);
  }

  // Clearing that records its calls and applies the deletion as the default
  // does, without the bridge.
  void recordEngineClearing() {
    PersonalDataReset::setEngineClearing([this] {
      clearedOn.push_back(std::this_thread::get_id());
      PersonalDataReset::applyLocal(storage, std::nullopt, storage, Defaults::appGroup(), Defaults::standard());
    });
  }

  // Observes the cross-process notification until the case ends.
  void observeNotification(std::string name, notify::Handler handler) {
    notificationTokens.push_back(notify::CrossProcessCenter::shared().addObserver(std::move(name), std::move(handler)));
  }

  testing::TemporaryHome home;
  std::vector<notify::ObserverToken> notificationTokens;
  fs::path storage = PersonalLexiconLocation::directory().value();
  fs::path shared = LocalLearningCoordinator::sharedDirectory().value();
  std::vector<std::thread::id> clearedOn;
};

TEST_F(Reset, FreshInstallationHasNothingToApply) {
  placeFile(storage / "learning-runtime-v2.json");
  EXPECT_EQ(PersonalDataReset::generation(), "initial");
  EXPECT_FALSE(PersonalDataReset::needsApply(storage));
  PersonalDataReset::applyLocal(storage, std::nullopt, storage, std::nullopt, Defaults::standard());
  EXPECT_TRUE(present(storage / "learning-runtime-v2.json"));
  EXPECT_EQ(contentOf(storage / "privacy-applied-v1.txt"), "initial");
  EXPECT_FALSE(PersonalDataReset::needsApply(storage));
}

struct EpochFileCase {
  const char* name;
  std::optional<std::string> content;
  std::string generation;
};

void PrintTo(const EpochFileCase& c, std::ostream* out) { *out << c.name; }

class EpochFile : public ::testing::TestWithParam<EpochFileCase> {};

TEST_P(EpochFile, ReadsAsTheEpochOnlyWhenItIsExactlyAUuid) {
  testing::TemporaryHome home;
  const fs::path storage = PersonalLexiconLocation::directory().value();
  if (GetParam().content) placeFile(storage / "privacy-reset-generation-v1.txt", *GetParam().content);
  EXPECT_EQ(PersonalDataReset::generation(), GetParam().generation);
}

const std::string lowerEpoch = "5b0c7c6e-2f4a-4e39-9c0d-6b1e2a3f4d5e";

INSTANTIATE_TEST_SUITE_P(
    Cases, EpochFile,
    ::testing::Values(EpochFileCase{"Missing", std::nullopt, "initial"},
                      EpochFileCase{"UpperCase", std::string(someEpoch), std::string(someEpoch)},
                      EpochFileCase{"LowerCaseAsRead", lowerEpoch, lowerEpoch},
                      EpochFileCase{"TrailingLineFeed", std::string(someEpoch) + "\n", "initial"},
                      EpochFileCase{"Empty", "", "initial"}, EpochFileCase{"NotAUuid", "initial", "initial"},
                      EpochFileCase{"BracedUuid", "{" + std::string(someEpoch) + "}", "initial"},
                      EpochFileCase{"NotUtf8", std::string("\xff", 1), "initial"},
                      EpochFileCase{"Oversized", std::string(someEpoch) + std::string(4096, ' '), "initial"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reset, EpochFileThatIsAFolderReadsAsInitial) {
  fs::create_directories(storage / "privacy-reset-generation-v1.txt");
  EXPECT_EQ(PersonalDataReset::generation(), "initial");
}

struct MarkerCase {
  const char* name;
  std::optional<std::string> marker;
  bool needsApply;
};

void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

class Marker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Marker, TrailingTheEpochNeedsApplying) {
  testing::TemporaryHome home;
  const fs::path base = home.root() / "base";
  if (GetParam().marker) placeFile(base / "privacy-applied-v1.txt", *GetParam().marker);
  EXPECT_EQ(PersonalDataReset::needsApply(base, std::string(someEpoch)), GetParam().needsApply);
  EXPECT_FALSE(PersonalDataReset::needsApply(base, "initial"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Marker,
    ::testing::Values(MarkerCase{"Missing", std::nullopt, true}, MarkerCase{"Equal", std::string(someEpoch), false},
                      MarkerCase{"Initial", "initial", true}, MarkerCase{"OtherCase", lowerEpoch, true},
                      MarkerCase{"TrailingLineFeed", std::string(someEpoch) + "\n", true},
                      MarkerCase{"Oversized", std::string(someEpoch) + std::string(4096, ' '), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reset, RequestMovesEveryFolderToANewEpoch) {
  const fs::path other = home.root() / "other-storage";
  placeFile(storage / "learning-runtime-v2.json");
  placeFile(storage / "Checkpoint-0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9" / "engine.tsv");
  placeFile(shared / "learning-v1.json");
  placeFile(storage / "Rime" / "quillix_pinyin.userdb" / "CURRENT");
  placeFile(storage / "keep.txt", "kept");
  mode_t previous = ::umask(022);
  PersonalDataReset::request("departed", Defaults::appGroup(), Defaults::standard());
  ::umask(previous);

  const std::string epoch = PersonalDataReset::generation();
  EXPECT_TRUE(isUuidText(epoch));
  EXPECT_EQ(epoch, upper(epoch));
  EXPECT_EQ(contentOf(storage / "privacy-reset-generation-v1.txt"), epoch);
  EXPECT_EQ(contentOf(storage / "privacy-applied-v1.txt"), epoch);
  EXPECT_FALSE(PersonalDataReset::needsApply(storage));
  EXPECT_EQ(namesIn(storage),
            (std::set<std::string>{"Shared", "keep.txt", "learning-authority-v2.lock", "privacy-applied-v1.txt",
                                   "privacy-reset-generation-v1.txt"}));
  EXPECT_EQ(namesIn(shared), std::set<std::string>{"privacy-reset-generation-v1.txt"});
  EXPECT_EQ(contentOf(shared / "privacy-reset-generation-v1.txt"), epoch);
  for (const fs::path& path : {storage / "privacy-reset-generation-v1.txt", storage / "privacy-applied-v1.txt",
                               shared / "privacy-reset-generation-v1.txt"}) {
    EXPECT_EQ(modeOf(path), 0600u) << path;
  }
  EXPECT_EQ(modeOf(storage), 0700u);
  EXPECT_EQ(modeOf(shared), 0700u);

  EXPECT_TRUE(PersonalDataReset::needsApply(other));
  placeFile(other / "learning-runtime-v2.json");
  PersonalDataReset::applyLocal(other, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(present(other / "learning-runtime-v2.json"));
  EXPECT_FALSE(PersonalDataReset::needsApply(other));

  PersonalDataReset::request("again", std::nullopt, std::nullopt);
  EXPECT_NE(PersonalDataReset::generation(), epoch);
}

TEST_F(Reset, DefaultEngineClearingShutsTheBridgeDown) {
  const std::string rime = (storage / "Rime").string();
  const std::string data = testing::rimeFixtureFolder().string();
  fs::create_directories(rime);
  ASSERT_TRUE(qx_initialize(data.c_str(), rime.c_str(), 0));
  ASSERT_NE(qx_create_session(), 0u);

  PersonalDataReset::request("departed", Defaults::appGroup(), Defaults::standard());
  EXPECT_EQ(qx_create_session(), 0u);
  EXPECT_FALSE(present(storage / "Rime"));
  EXPECT_EQ(contentOf(storage / "privacy-applied-v1.txt"), PersonalDataReset::generation());

  fs::create_directories(rime);
  ASSERT_TRUE(qx_initialize(data.c_str(), rime.c_str(), 0));
  EXPECT_NE(qx_create_session(), 0u);
  qx_finalize();
}

TEST_F(Reset, RequestChangesTheSharingSettings) {
  Defaults group = Defaults::appGroup();
  Defaults standard = Defaults::standard();
  for (Defaults* suite : {&group, &standard}) {
    for (const char* key : {"auto-phrase-announced", "clipboard-group-id", "mobile-group-expiry", "symbol-usage-v1",
                            "unrelated"}) {
      suite->set(key, "old");
    }
    suite->set("learning-sharing-enabled", true);
    suite->set("clipboard-sharing-enabled", true);
  }
  recordEngineClearing();
  PersonalDataReset::request("removed-by-owner", group, standard);

  EXPECT_FALSE(group.object("auto-phrase-announced"));
  EXPECT_EQ(group.text("clipboard-once-reset-generation"), PersonalDataReset::generation());
  EXPECT_EQ(group.text("privacy-departed-reason"), "removed-by-owner");
  EXPECT_EQ(group.boolean("learning-sharing-enabled"), false);
  EXPECT_EQ(group.boolean("clipboard-sharing-enabled"), false);
  EXPECT_FALSE(group.object("clipboard-group-id"));
  EXPECT_FALSE(group.object("mobile-group-expiry"));
  EXPECT_EQ(group.text("symbol-usage-v1"), "old");
  EXPECT_EQ(group.text("unrelated"), "old");

  EXPECT_FALSE(standard.object("auto-phrase-announced"));
  EXPECT_FALSE(standard.object("symbol-usage-v1"));  // by the local deletion
  EXPECT_EQ(standard.text("clipboard-group-id"), "old");
  EXPECT_EQ(standard.boolean("learning-sharing-enabled"), true);
  EXPECT_FALSE(standard.object("privacy-departed-reason"));
}

TEST_F(Reset, RequestWithoutPreferencesOnlyClearsTheFallback) {
  Defaults group = Defaults::appGroup();
  Defaults standard = Defaults::standard();
  group.set("auto-phrase-announced", true);
  group.set("learning-sharing-enabled", true);
  standard.set("auto-phrase-announced", true);
  PersonalDataReset::setEngineClearing([] {});
  PersonalDataReset::request("departed", std::nullopt, standard);
  EXPECT_FALSE(standard.object("auto-phrase-announced"));
  EXPECT_EQ(group.boolean("auto-phrase-announced"), true);
  EXPECT_EQ(group.boolean("learning-sharing-enabled"), true);
  EXPECT_FALSE(group.object("clipboard-once-reset-generation"));
}

TEST_F(Reset, SharedGuardsMadeBeforeAResetFailAfterIt) {
  SharedLearningSnapshot beforeFirst(shared);
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  EXPECT_FAILURE(beforeFirst.publish(learningOf("nihao", "你好"), SnapshotPublisher::containingApp()),
                 InputDataError::invalidRecord);

  SharedLearningSnapshot beforeSecond(shared);
  beforeSecond.publish(learningOf("nihao", "你好"), SnapshotPublisher::containingApp());
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  EXPECT_FAILURE(beforeSecond.publish(learningOf("shijie", "世界"), SnapshotPublisher::containingApp()),
                 InputDataError::invalidRecord);
  EXPECT_FALSE(present(shared / "learning-v1.json"));
  SharedLearningSnapshot(shared).publish(learningOf("shijie", "世界"), SnapshotPublisher::containingApp());
}

TEST_F(Reset, TheLearnedVocabularyIsNeverShownAcrossAReset) {
  SharedLearningSnapshot(shared).publish(learningOf("nihao", "你好"), SnapshotPublisher::containingApp());
  EXPECT_FAILURE(LearnedVocabularyReader::read(
                     shared, [] { PersonalDataReset::request("departed", std::nullopt, std::nullopt); }),
                 InputDataError::invalidRecord);

  SharedLearningSnapshot(shared).publish(learningOf("shijie", "世界"), SnapshotPublisher::containingApp());
  const auto shown = LearnedVocabularyReader::read(shared);
  ASSERT_EQ(shown.rows.size(), 1u);
  EXPECT_TRUE(shown.published);
  EXPECT_NO_THROW(shown.requireCurrent());
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  EXPECT_FAILURE(shown.requireCurrent(), InputDataError::invalidRecord);
  EXPECT_FALSE(LearnedVocabularyReader::read(shared).published);
}

TEST_F(Reset, FailedMirrorIsThrownAndWrittenByTheNextDeletion) {
  placeFile(storage / "Shared", "a file where the folder belongs");
  PersonalDataReset::setEngineClearing([] { ADD_FAILURE() << "reached the engine"; });
  EXPECT_FAILURE(PersonalDataReset::request("departed", std::nullopt, std::nullopt),
                 files::FileError::notRegularFile);
  const std::string epoch = PersonalDataReset::generation();
  EXPECT_TRUE(isUuidText(epoch));
  EXPECT_TRUE(PersonalDataReset::needsApply(storage));

  PersonalDataReset::applyLocal(storage, std::nullopt, storage, std::nullopt, std::nullopt);
  EXPECT_EQ(namesIn(shared), std::set<std::string>{"privacy-reset-generation-v1.txt"});
  EXPECT_EQ(contentOf(shared / "privacy-reset-generation-v1.txt"), epoch);
}

TEST_F(Reset, LinkedEntryKeepsTheMarkerUntilADeletionSucceeds) {
  placeFile(storage / "privacy-reset-generation-v1.txt", someEpoch);
  placeFile(storage / "privacy-applied-v1.txt", "initial");
  placeFile(home.root() / "runtime", "theirs");
  fs::create_symlink(home.root() / "runtime", storage / "learning-runtime-v2.json");
  placeFile(storage / "personal-lexicon-v1.json");
  EXPECT_FAILURE(PersonalDataReset::applyLocal(storage, std::nullopt, storage, std::nullopt, std::nullopt),
                 InputDataError::invalidRecord);
  EXPECT_EQ(contentOf(storage / "privacy-applied-v1.txt"), "initial");
  EXPECT_TRUE(PersonalDataReset::needsApply(storage));
  EXPECT_TRUE(present(storage / "personal-lexicon-v1.json"));

  fs::remove(storage / "learning-runtime-v2.json");
  PersonalDataReset::applyLocal(storage, std::nullopt, storage, std::nullopt, std::nullopt);
  EXPECT_FALSE(present(storage / "personal-lexicon-v1.json"));
  EXPECT_EQ(contentOf(storage / "privacy-applied-v1.txt"), someEpoch);
  EXPECT_EQ(contentOf(home.root() / "runtime"), "theirs");
}

TEST_F(Reset, EntryThatCannotBeRemovedKeepsTheMarker) {
  placeFile(storage / "privacy-reset-generation-v1.txt", someEpoch);
  placeFile(storage / "Rime" / "locked" / "file");
  placeFile(storage / "personal-lexicon-v1.json");
  if (!setImmutable(storage / "Rime" / "locked", true)) GTEST_SKIP() << "no immutable flag here";
  EXPECT_FAILURE(PersonalDataReset::applyLocal(storage, std::nullopt, storage, std::nullopt, std::nullopt),
                 files::FileError::ioFailure);
  ASSERT_TRUE(setImmutable(storage / "Rime" / "locked", false));
  EXPECT_FALSE(present(storage / "privacy-applied-v1.txt"));
  EXPECT_TRUE(present(storage / "personal-lexicon-v1.json"));
  EXPECT_TRUE(PersonalDataReset::needsApply(storage));

  PersonalDataReset::applyLocal(storage, std::nullopt, storage, std::nullopt, std::nullopt);
  EXPECT_FALSE(present(storage / "Rime"));
  EXPECT_EQ(contentOf(storage / "privacy-applied-v1.txt"), someEpoch);
}

TEST_F(Reset, DeletionWaitsForTheAuthorityLock) {
  placeFile(storage / "privacy-reset-generation-v1.txt", someEpoch);
  placeFile(storage / "learning-runtime-v2.json");
  const fs::path released = home.root() / "released";
  testing::ChildProcess holder([&](testing::Channel& channel) {
    files::FileLock held = files::FileLock::tryAcquire(storage / "learning-authority-v2.lock");
    channel.write("L");
    channel.read(1);  // until the test closes its end
    // Still under the lock: the deletion must not have run yet.
    std::ofstream(released) << (present(storage / "learning-runtime-v2.json") ? "kept" : "deleted");
    return 0;
  });
  ASSERT_EQ(holder.channel().read(1), "L");
  holder.closeInput();
  PersonalDataReset::applyLocal(storage, std::nullopt, storage, std::nullopt, std::nullopt);
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(contentOf(released), "kept");
  EXPECT_FALSE(present(storage / "learning-runtime-v2.json"));
  EXPECT_EQ(contentOf(storage / "privacy-applied-v1.txt"), someEpoch);
}

TEST_F(Reset, EngineClearingRunsOnTheMainThread) {
  recordEngineClearing();
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  ASSERT_EQ(clearedOn.size(), 1u);  // inline, before request returned
  EXPECT_EQ(clearedOn[0], std::this_thread::get_id());

  std::atomic<bool> done = false;
  std::thread worker([&] {
    PersonalDataReset::request("departed", std::nullopt, std::nullopt);
    done = true;
  });
  EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return done.load(); }, patience));
  worker.join();
  ASSERT_EQ(clearedOn.size(), 2u);
  EXPECT_EQ(clearedOn[1], std::this_thread::get_id());
}

TEST_F(Reset, FailedEngineClearingIsThrownAndKeepsWhatWasDone) {
  std::atomic<int> resets = 0;
  std::atomic<bool> sentinel = false;
  PersonalDataReset::observe([&] { ++resets; });
  observeNotification("quillix-test-sentinel", [&] { sentinel = true; });
  placeFile(storage / "learning-v1.json");
  placeFile(storage / "learning-runtime-v2.json");
  PersonalDataReset::setEngineClearing([] { throw std::runtime_error("engine"); });

  EXPECT_THROW(PersonalDataReset::request("departed", std::nullopt, std::nullopt), std::runtime_error);
  const std::string epoch = PersonalDataReset::generation();
  EXPECT_TRUE(isUuidText(epoch));
  EXPECT_EQ(contentOf(shared / "privacy-reset-generation-v1.txt"), epoch);
  EXPECT_FALSE(present(storage / "learning-v1.json"));      // shared data of the storage folder
  EXPECT_TRUE(present(storage / "learning-runtime-v2.json"));  // left to the local deletion
  EXPECT_TRUE(PersonalDataReset::needsApply(storage));

  // Notifications reach the watcher in order: once the later one is in, an
  // earlier reset would have been scheduled on the main queue already.
  notify::CrossProcessCenter::shared().post("quillix-test-sentinel");
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return sentinel.load(); }, patience));
  dispatch::MainQueue::shared().drain();
  EXPECT_EQ(resets, 0);
}

TEST_F(Reset, FailedArchivePurgeStopsBeforeAnySharedEntry) {
  for (std::string_view name : personal_data::sharedEntries) placeFile(storage / name);
  PersonalDataReset::setEngineClearing([] { ADD_FAILURE() << "reached the engine"; });
  PersonalDataReset::setArchivePurge([](const fs::path&) { throw std::runtime_error("archive"); });
  EXPECT_THROW(PersonalDataReset::request("departed", std::nullopt, std::nullopt), std::runtime_error);
  for (std::string_view name : personal_data::sharedEntries) EXPECT_TRUE(present(storage / name)) << name;
}

TEST_F(Reset, DefaultArchivePurgeClaimsNothingItCannotPurge) {
  PersonalDataReset::setEngineClearing([] {});
  placeFile(storage / "learning-v1.json");
  placeFile(storage / "ActivityArchive" / "connection-v1.json");
  EXPECT_FAILURE(PersonalDataReset::request("departed", std::nullopt, std::nullopt), InputDataError::invalidRecord);
  EXPECT_TRUE(present(storage / "learning-v1.json"));

  fs::remove_all(storage / "ActivityArchive");
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  EXPECT_FALSE(present(storage / "learning-v1.json"));
}

class ResetObservers : public Reset {
 protected:
  bool pumpUntil(const std::function<bool()>& predicate) {
    return dispatch::MainQueue::shared().runUntil(predicate, patience);
  }
};

TEST_F(ResetObservers, AResetInAnotherProcessRunsEachHandlerOnceOnTheMainQueue) {
  const auto mainThread = std::this_thread::get_id();
  std::atomic<int> first = 0;
  std::atomic<int> second = 0;
  std::atomic<int> removed = 0;
  std::atomic<bool> offMain = false;
  PersonalDataReset::observe([&] {
    ++first;
    offMain = offMain || std::this_thread::get_id() != mainThread;
  });
  PersonalDataReset::observe([&] { ++second; });
  PersonalDataReset::removeObserver(PersonalDataReset::observe([&] { ++removed; }));

  testing::ChildProcess child([](testing::Channel&) {
    PersonalDataReset::setEngineClearing([] {});
    PersonalDataReset::request("departed", std::nullopt, std::nullopt);
    return 0;
  });
  ASSERT_EQ(child.wait(), 0);
  EXPECT_TRUE(isUuidText(PersonalDataReset::generation()));
  EXPECT_TRUE(PersonalDataReset::needsApply(storage));  // the child's engine clearing did not apply it

  ASSERT_TRUE(pumpUntil([&] { return first == 1 && second == 1; }));
  dispatch::MainQueue::shared().drain();
  EXPECT_EQ(first, 1);  // one watcher, however many observers
  EXPECT_EQ(second, 1);
  EXPECT_EQ(removed, 0);
  EXPECT_FALSE(offMain);
}

TEST_F(ResetObservers, HandlerRemovedBeforeItsScheduledRunNeverRuns) {
  std::atomic<int> kept = 0;
  std::atomic<int> removed = 0;
  PersonalDataReset::observe([&] { ++kept; });
  PersonalDataReset::Token token = PersonalDataReset::observe([&] { ++removed; });
  std::promise<void> delivered;
  std::atomic<bool> once = false;
  observeNotification(PersonalDataReset::notificationName(), [&] {
    if (!once.exchange(true)) delivered.set_value();
  });
  PersonalDataReset::setEngineClearing([] {});
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);

  // The reset has reached this process, and the main queue has not run since.
  ASSERT_EQ(delivered.get_future().wait_for(patience), std::future_status::ready);
  PersonalDataReset::removeObserver(token);
  ASSERT_TRUE(pumpUntil([&] { return kept == 1; }));
  dispatch::MainQueue::shared().drain();
  EXPECT_EQ(removed, 0);
}

}  // namespace
}  // namespace quillix

#include "app/settings/learning/vocabulary/learned_vocabulary_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "testing/child_process.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto bound = 30s;

LearningModel model() { return LearningModel(LearningCapacityProfiles::expanded10000()); }

// Used words, a pinned word never used, and a word with another case in its text.
Bytes someWords() {
  LearningModel words = model();
  words.setDeviceCount("ni hao", "你好", "a", 3);
  words.setDeviceCount("xin", "HAO的", "a", 2);
  words.setDeviceCount("shi jie", "世界", "a", 1);
  words.setPinned("ding", "钉", true, "a");
  return words.exported();
}

std::vector<std::string> textsOf(const std::vector<LearningEntry>& rows) {
  std::vector<std::string> texts;
  for (const LearningEntry& row : rows) texts.push_back(row.text);
  return texts;
}

// Reads for real, but holds each outcome until the test lets it go, and
// counts the reads.
class GatedReader {
 public:
  LearnedVocabularySettings::Reader reader() {
    return [this](const fs::path& directory) {
      LearnedVocabularyReadResult result = LearnedVocabularyReader::read(directory);
      std::unique_lock lock(mutex_);
      const int mine = ++reads_;
      changed_.notify_all();
      changed_.wait_for(lock, bound, [&] { return released_ >= mine; });
      return result;
    };
  }
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  bool waitForReads(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return reads_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  ~GatedReader() {
    std::lock_guard lock(mutex_);
    released_ = 1 << 20;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int reads_ = 0;
  int released_ = 0;
};

class VocabularyPage : public ::testing::Test {
 protected:
  ~VocabularyPage() override { PersonalDataReset::setEngineClearing(nullptr); }

  void publish(const Bytes& archive) { SharedLearningSnapshot(shared).publish(archive, SnapshotPublisher::containingApp()); }
  bool settle(LearnedVocabularySettings& page) {
    return dispatch::MainQueue::shared().runUntil([&] { return !page.loading(); }, bound);
  }

  testing::TemporaryHome home;
  fs::path shared = LocalLearningCoordinator::sharedDirectory().value();
  GatedReader gate;
  dispatch::SerialQueue background{dispatch::queueLabel(".test-vocabulary")};
};

TEST_F(VocabularyPage, QueriesFilterTheRowsAlreadyRead) {
  publish(someWords());
  LearnedVocabularySettings page;
  page.reload();
  ASSERT_TRUE(settle(page));
  ASSERT_EQ(page.entries().size(), 4u);

  struct Case {
    const char* query;
    std::vector<std::string> texts;
    const char* header;
    std::optional<std::string> empty;
  };
  const std::vector<Case> cases = {
      {"   ", {"你好", "HAO的", "世界", "钉"}, "已保存的学习记录 · 4 条", std::nullopt},
      {" HAO ", {"你好", "HAO的"}, "匹配 · 2 条", std::nullopt},
      {"hao的", {"HAO的"}, "匹配 · 1 条", std::nullopt},
      {"JIE", {"世界"}, "匹配 · 1 条", std::nullopt},
      {"zzz", {}, "匹配 · 0 条", LearnedVocabularySettings::noMatchText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    page.setQuery(c.query);
    EXPECT_EQ(textsOf(page.visible()), c.texts);
    EXPECT_EQ(page.header(), c.header);
    EXPECT_EQ(page.emptyText(), c.empty);
  }
}

TEST_F(VocabularyPage, APinnedWordWithoutUseIsListedWithItsZeroCount) {
  publish(someWords());
  LearnedVocabularySettings page;
  page.reload();
  ASSERT_TRUE(settle(page));
  const LearningEntry& pinned = page.entries().back();
  EXPECT_EQ(pinned.text, "钉");
  EXPECT_TRUE(pinned.pinned);
  EXPECT_EQ(pinned.frequency(), 0u);
}

TEST_F(VocabularyPage, WhatTheSharedDirectoryHoldsDecidesTheEmptyText) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::optional<std::string> empty;
    std::optional<std::string> error;
    bool published;
  };
  const std::vector<Case> cases = {
      {"no snapshot", [] {}, LearnedVocabularySettings::unpublishedText, std::nullopt, false},
      {"no live rows",
       [&] {
         LearningModel words = model();
         words.setDeviceCount("kong", "空", "a", 0);
         publish(words.exported());
       },
       LearnedVocabularySettings::noRowsText, std::nullopt, true},
      {"oversized",
       [&] {
         fs::create_directories(shared);
         std::ofstream(shared / SharedLearningSnapshot::fileName) << std::string(SharedLearningSnapshot::byteLimit + 1, ' ');
       },
       std::nullopt, LearnedVocabularySettings::unreadableText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(shared);
    c.prepare();
    LearnedVocabularySettings page;
    page.reload();
    ASSERT_TRUE(settle(page));
    EXPECT_TRUE(page.entries().empty());
    EXPECT_EQ(page.emptyText(), c.empty);
    EXPECT_EQ(page.error(), c.error);
    EXPECT_EQ(page.snapshotPublished(), c.published);
    EXPECT_EQ(page.header(), "已保存的学习记录 · 0 条");
  }
}

TEST_F(VocabularyPage, OneReadRunsAtATimeAndSearchingStartsNone) {
  publish(someWords());
  LearnedVocabularySettings page(nullptr, gate.reader(), &background);
  page.reload();
  page.reload();
  ASSERT_TRUE(page.loading());
  page.setQuery("ni");
  ASSERT_TRUE(gate.waitForReads(1));
  EXPECT_EQ(page.header(), "匹配 · 0 条");  // rows are emptied while a read runs
  gate.release();
  ASSERT_TRUE(settle(page));
  page.setQuery("");
  background.sync([] {});
  EXPECT_EQ(gate.reads(), 1);
  EXPECT_EQ(page.entries().size(), 4u);
}

TEST_F(VocabularyPage, LeavingDuringAReadDropsItsOutcome) {
  publish(someWords());
  LearnedVocabularySettings page(nullptr, gate.reader(), &background);
  page.appear();
  ASSERT_TRUE(gate.waitForReads(1));
  page.disappear();
  EXPECT_FALSE(page.loading());
  EXPECT_FALSE(page.resetObserver());

  LearningModel other = model();
  other.setDeviceCount("xin", "新", "a", 1);
  publish(other.exported());
  page.appear();
  ASSERT_TRUE(page.resetObserver());
  gate.release();  // the first read lands and is dropped
  ASSERT_TRUE(gate.waitForReads(2));
  dispatch::MainQueue::shared().drain();
  EXPECT_TRUE(page.loading());
  EXPECT_TRUE(page.entries().empty());
  gate.release();
  ASSERT_TRUE(settle(page));
  // Publishing merges, so only the second read knows the new word.
  const std::vector<std::string> texts = textsOf(page.entries());
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "新"), 1);
}

// A reset by another process, landing before or after the read in flight.
TEST_F(VocabularyPage, AResetFromAnotherProcessClearsThePageWhicheverLandsFirst) {
  for (const bool readLandsFirst : {false, true}) {
    SCOPED_TRACE(readLandsFirst ? "read first" : "reset first");
    publish(someWords());
    LearnedVocabularySettings page(nullptr, gate.reader(), &background);
    page.appear();
    ASSERT_TRUE(gate.waitForReads(readLandsFirst ? 2 : 1));
    if (readLandsFirst) {
      gate.release();
      ASSERT_TRUE(settle(page));
      ASSERT_EQ(page.entries().size(), 4u);
    }
    testing::ChildProcess resetter([](testing::Channel&) {
      PersonalDataReset::setEngineClearing([] {});
      PersonalDataReset::request("departed", std::nullopt, std::nullopt);
      return 0;
    });
    ASSERT_EQ(resetter.wait(), 0);
    ASSERT_TRUE(dispatch::MainQueue::shared().runUntil(
        [&] { return page.error() == std::optional<std::string>(LearnedVocabularySettings::resetText); }, bound));
    EXPECT_FALSE(page.loading());
    gate.release();
    background.sync([] {});
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(page.entries().empty());
    EXPECT_FALSE(page.snapshotPublished());
    EXPECT_EQ(page.error(), LearnedVocabularySettings::resetText);
    EXPECT_FALSE(page.loading());
    page.disappear();
  }
}

// The read starts once the new epoch is written and before the shared files
// are deleted: it sees the new epoch twice yet reads the old words.
TEST_F(VocabularyPage, AReadBetweenTheNewEpochAndTheDeletionIsNeverShown) {
  publish(someWords());
  LearnedVocabularySettings page(nullptr, gate.reader(), &background);
  std::atomic<bool> readDuringReset = false;
  PersonalDataReset::setEngineClearing([&] {
    page.reload();
    readDuringReset = gate.waitForReads(2);
  });
  page.appear();
  ASSERT_TRUE(gate.waitForReads(1));
  gate.release();
  ASSERT_TRUE(settle(page));
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  ASSERT_TRUE(readDuringReset);
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil(
      [&] { return page.error() == std::optional<std::string>(LearnedVocabularySettings::resetText); }, bound));
  gate.release();
  background.sync([] {});
  dispatch::MainQueue::shared().drain();
  EXPECT_TRUE(page.entries().empty());
  EXPECT_FALSE(page.loading());
  EXPECT_EQ(page.error(), LearnedVocabularySettings::resetText);
}

}  // namespace
}  // namespace quillix

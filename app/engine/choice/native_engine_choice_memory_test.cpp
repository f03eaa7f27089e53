#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "app/engine/native_engine.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "testing/engine_harness.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/lock_holder.h"

namespace quillix {
namespace {

using testing::contentOf;
using testing::EngineHarness;
using testing::placeFile;
using testing::present;
using Entry = NineKeyChoiceMemory::Entry;

constexpr const char* memoryFile = "nine-choice-memory-v4.json";
constexpr const char* someEpoch = "5D2B9F7A-1C3E-4B6D-8E0F-2A4C6E8B0D1F";

InputCandidate nihao(std::string comment = "ni hao") { return InputCandidate("你好", std::move(comment), 0); }

// The counts remembered for each code.
std::map<std::string, std::int64_t> countsByCode(const NineKeyChoiceMemory& memory) {
  std::map<std::string, std::int64_t> counts;
  for (const auto& entry : memory.entries()) counts[entry.code] = entry.count;
  return counts;
}

NineKeyChoiceMemory memoryOf(int version, std::vector<Entry> entries) {
  return NineKeyChoiceMemory(version, std::move(entries));
}

TEST(ChoiceRecording, WhatAChoiceRecordsDependsOnTheDeletedOwnCommitItFollows) {
  // The keys typed now are 64436; the reading 你好 spells 64426 and 64425 is
  // one keypad edit from it; 22222 is related to neither.
  struct Replacement {
    std::string code;
    std::string context;
    std::optional<std::string> rejected;
    double age = 0;
  };
  struct Case {
    const char* name;
    std::optional<Replacement> replacement;
    bool corrected;
    std::map<std::string, std::int64_t> counts;
  };
  const Case cases[] = {
      {"a plain choice", std::nullopt, false, {{"64436", 1}}},
      {"a corrected choice", std::nullopt, true, {{"64426", 2}, {"64436", 2}}},
      {"a correction of another text",
       Replacement{"64425", "我", "拟好"},
       false,
       {{"64425", 3}, {"64426", 3}, {"64436", 3}}},
      {"the rejected text chosen again", Replacement{"64425", "我", "你好"}, false, {{"64425", 2}, {"64426", 2}, {"64436", 2}}},
      {"a replacement without its text", Replacement{"64425", "我", std::nullopt}, false, {{"64425", 2}, {"64426", 2}, {"64436", 2}}},
      {"a replacement of unrelated keys", Replacement{"22222", "我", "拟好"}, false, {{"64436", 1}}},
      {"a replacement of another context", Replacement{"64425", "他", "拟好"}, false, {{"64436", 1}}},
      {"a replacement 120 s old", Replacement{"64425", "我", "拟好", 120}, false, {{"64425", 3}, {"64426", 3}, {"64436", 3}}},
      {"a replacement 121 s old", Replacement{"64425", "我", "拟好", 121}, false, {{"64436", 1}}},
      {"an old replacement and a corrected choice", Replacement{"64425", "我", "拟好", 121}, true, {{"64426", 2}, {"64436", 2}}},
      {"a replacement made after now: the clock went back", Replacement{"64425", "我", "拟好", -30}, false, {{"64436", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    if (c.replacement) {
      engine->noteFullyDeletedOwnCommit(c.replacement->code, c.replacement->context, c.replacement->rejected, "ni hao");
      ASSERT_TRUE(engine->replacement());
      harness.clock.setWallTime(harness.clock.wallTime() + c.replacement->age);
    }
    engine->rememberChoice("64436", nihao(), "我", c.corrected);
    EXPECT_EQ(countsByCode(engine->choiceMemory()), c.counts);
    EXPECT_FALSE(engine->replacement());
  }
}

TEST(ChoiceRecording, NothingIsRecordedInPrivacyForAReadingWithoutKeysOrWithoutAStorageFolder) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<NativeEngine>(EngineHarness&)> make;
    std::string comment;
  };
  const Case cases[] = {
      {"privacy mode",
       [](EngineHarness& h) {
         auto engine = h.make();
         engine->privacy(true);
         return engine;
       },
       "ni hao"},
      {"a reading with a character off the keypad", [](EngineHarness& h) { return h.make(); }, "ni hǎo"},
      {"no storage folder",
       [](EngineHarness& h) {
         // The storage folder cannot be made, so start stops before it has one.
         placeFile(h.home.root() / "blocked");
         auto options = h.options();
         options.storageBase = h.home.root() / "blocked" / "Storage";
         return h.make(options);
       },
       "ni hao"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = c.make(harness);
    engine->noteFullyDeletedOwnCommit("64425", "我", "拟好", "ni hao");
    engine->rememberChoice("64426", nihao(c.comment), "我", false);
    EXPECT_TRUE(engine->choiceMemory().entries().empty());
    EXPECT_FALSE(engine->replacement());
    NativeEngine::waitForChoicePersistenceForTesting();
    EXPECT_FALSE(present(harness.storage / memoryFile));
  }
}

TEST(ChoiceRecording, ADeletedOwnCommitIsNotedOnlyBetweenCompositionsForKeypadDigits) {
  struct Case {
    const char* name;
    const char* typed;
    const char* code;
    bool noted;
  };
  const Case cases[] = {
      {"nothing composed", "", "64426", true},
      {"a composition shown", "ni", "64426", false},
      {"letters for a code", "", "nihao", false},
      {"the digit 1", "", "64126", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    for (const char* key = c.typed; *key; ++key) engine->key(*key, 0);
    const auto keys = harness.onlySession().keys.size();
    engine->noteFullyDeletedOwnCommit(c.code, "我们", "拟好", "ni hao");
    EXPECT_EQ(engine->replacement().has_value(), c.noted);
    EXPECT_EQ(harness.onlySession().keys.size(), keys + (c.noted ? 1 : 0));
    if (!c.noted) continue;
    EXPECT_EQ(harness.onlySession().keys.back(), 0xFF08);
    EXPECT_EQ(engine->ownContext(), "我们");
    EXPECT_EQ(engine->replacement()->rejectedText, "拟好");
    EXPECT_EQ(engine->replacement()->time, harness.clock.wallTime() - 978307200);
  }
}

TEST(ChoiceRecording, ARecordedChoiceIsWrittenAsTheWholeMemory) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->rememberChoice("64426", nihao(), "我", false);
  engine->rememberChoice("64426", InputCandidate("拟好", "ni hao", 1), "我", false);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_EQ(contentOf(harness.storage / memoryFile), engine->choiceMemory().encoded());
  EXPECT_EQ(engine->choiceMemory().entries().size(), 2u);
}

TEST(ChoicePersistence, TheMemoryFileIsCappedAtTwoMebibytes) {
  EngineHarness harness;
  auto engine = harness.make();
  auto memory = memoryOf(4, {{"64426", "nihao", "", "", 1}});
  const auto filler = NineKeyChoiceMemory::maximumBytes - memory.encoded().size();
  memory = memoryOf(4, {{"64426", "nihao", std::string(filler, 'a'), "", 1}});
  ASSERT_EQ(memory.encoded().size(), 2097152u);
  engine->saveChoiceMemory(memory);
  EXPECT_EQ(std::filesystem::file_size(harness.storage / memoryFile), 2097152u);

  auto larger = memoryOf(4, {{"64426", "nihao", std::string(filler + 1, 'a'), "", 1}});
  EXPECT_FAILURE(engine->saveChoiceMemory(larger), InputDataError::oversized);
  EXPECT_EQ(std::filesystem::file_size(harness.storage / memoryFile), 2097152u);
}

TEST(ChoicePersistence, SavingWithoutAStorageFolderIsAnInvalidRecord) {
  EngineHarness harness;
  placeFile(harness.home.root() / "blocked");
  auto options = harness.options();
  options.storageBase = harness.home.root() / "blocked" / "Storage";
  auto engine = harness.make(options);
  EXPECT_FAILURE(engine->saveChoiceMemory(NineKeyChoiceMemory()), InputDataError::invalidRecord);
}

TEST(ChoicePersistence, AWriteWaitsForAnotherProcessHoldingTheLearningLockAndLandsAfterwards) {
  EngineHarness harness;
  auto engine = harness.make();
  auto holder = testing::holdLockInAnotherProcess(harness.storage / "learning-authority-v2.lock");
  engine->rememberChoice("64426", nihao(), "", false);
  EXPECT_FALSE(present(harness.storage / memoryFile));
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_EQ(contentOf(harness.storage / memoryFile), engine->choiceMemory().encoded());
}

TEST(ChoicePersistence, ASaveGivesUpAsBusyWhileAnotherProcessKeepsTheLearningLock) {
  EngineHarness harness;
  auto engine = harness.make();
  auto holder = testing::holdLockInAnotherProcess(harness.storage / "learning-authority-v2.lock");
  const auto memory = memoryOf(4, {{"64426", "nihao", "你好", "", 1}});
  EXPECT_FAILURE(engine->saveChoiceMemory(memory), SnapshotStoreError::busy);
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_FALSE(present(harness.storage / memoryFile));
  EXPECT_TRUE(engine->choiceMemory().entries().empty());
}

TEST(ChoicePersistence, ANewPersonalEpochBeforeTheWriteLeavesTheFileAsItWas) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->rememberChoice("64426", nihao(), "", false);
  NativeEngine::waitForChoicePersistenceForTesting();
  const auto written = contentOf(harness.storage / memoryFile);

  auto holder = testing::holdLockInAnotherProcess(harness.storage / "learning-authority-v2.lock");
  engine->rememberChoice("64426", InputCandidate("拟好", "ni hao", 1), "", false);
  placeFile(harness.storage / "privacy-reset-generation-v1.txt", someEpoch);
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_EQ(contentOf(harness.storage / memoryFile), written);
  EXPECT_EQ(engine->choiceMemory().entries().size(), 2u);
}

TEST(ChoicePersistence, AnEpochFileThatIsNotAUuidCountsAsTheInitialEpoch) {
  struct Case {
    const char* name;
    std::string atStart;
    std::string atWrite;
    bool written;
  };
  const Case cases[] = {
      {"started under the initial epoch", "not a uuid", "still not a uuid", true},
      {"started under a UUID", someEpoch, "not a uuid", false},
      {"a UUID followed by a line feed", std::string(someEpoch) + "\n", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    placeFile(harness.storage / "privacy-reset-generation-v1.txt", c.atStart);
    auto engine = harness.make();
    placeFile(harness.storage / "privacy-reset-generation-v1.txt", c.atWrite);
    engine->rememberChoice("64426", nihao(), "", false);
    NativeEngine::waitForChoicePersistenceForTesting();
    EXPECT_EQ(present(harness.storage / memoryFile), c.written);
  }
}

TEST(ChoiceMemoryStart, TheFirstMemoryFileFoundIsAdoptedAsTheCurrentVersion) {
  const std::vector<Entry> entries{{"64426", "nihao", "你好", "", 3}};
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    bool adopted;
    bool rewritten;
  };
  const Case cases[] = {
      {"a version 4 file", {{"nine-choice-memory-v4.json", memoryOf(4, entries).encoded()}}, true, false},
      {"only a version 2 file", {{"nine-choice-memory-v2.json", memoryOf(2, entries).encoded()}}, true, true},
      {"only a version 1 file", {{"nine-choice-memory-v1.json", memoryOf(1, entries).encoded()}}, true, true},
      {"a version 3 file before a version 2 file",
       {{"nine-choice-memory-v3.json", memoryOf(3, entries).encoded()},
        {"nine-choice-memory-v2.json", memoryOf(2, {}).encoded()}},
       true,
       true},
      {"the version 4 file holding version 3", {{"nine-choice-memory-v4.json", memoryOf(3, entries).encoded()}}, false, false},
      {"the version 2 file holding version 3", {{"nine-choice-memory-v2.json", memoryOf(3, entries).encoded()}}, false, false},
      {"an entry the version does not allow",
       {{"nine-choice-memory-v4.json", memoryOf(4, {{"64426", "nihao", "你好", "", 0}}).encoded()}},
       false,
       false},
      {"not JSON", {{"nine-choice-memory-v4.json", "{"}}, false, false},
      {"a file one byte over 2 MiB", {{"nine-choice-memory-v4.json", std::string(2097153, ' ')}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    for (const auto& [name, content] : c.files) placeFile(harness.storage / name, content);
    auto engine = harness.make();
    EXPECT_EQ(engine->choiceMemory(), c.adopted ? memoryOf(4, entries) : NineKeyChoiceMemory());
    EXPECT_EQ(engine->choiceMemoryWritable(), c.adopted);
    const auto v4 = harness.storage / memoryFile;
    if (c.rewritten) {
      EXPECT_EQ(contentOf(v4), memoryOf(4, entries).encoded());
    }
    // A file that could not be taken is never written over.
    engine->rememberChoice("64426", nihao(), "", false);
    NativeEngine::waitForChoicePersistenceForTesting();
    if (!c.adopted) {
      EXPECT_EQ(present(v4), c.files.count(memoryFile) > 0);
      if (c.files.count(memoryFile)) {
        EXPECT_EQ(std::filesystem::file_size(v4), c.files.at(memoryFile).size());
      }
      EXPECT_TRUE(engine->choiceMemory().entries().empty());
    }
  }
}

TEST(ChoiceMemoryStart, AMigrationThatCannotBeSavedKeepsTheMemoryButWritesNothing) {
  EngineHarness harness;
  const std::vector<Entry> entries{{"64426", "nihao", "你好", "", 3}};
  placeFile(harness.storage / "nine-choice-memory-v2.json", memoryOf(2, entries).encoded());
  auto holder = testing::holdLockInAnotherProcess(harness.storage / "learning-authority-v2.lock");
  auto engine = harness.make();
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  EXPECT_EQ(engine->choiceMemory(), memoryOf(4, entries));
  EXPECT_FALSE(engine->choiceMemoryWritable());
  engine->rememberChoice("64426", nihao(), "", false);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_FALSE(present(harness.storage / memoryFile));
}

TEST(ChoiceMemoryStart, ANewPersonalEpochMakesARefusedMemoryWritableAgain) {
  EngineHarness harness;
  placeFile(harness.storage / memoryFile, memoryOf(3, {}).encoded());
  auto engine = harness.make();
  ASSERT_FALSE(engine->choiceMemoryWritable());
  // The reset removes the personal files; the scripted one leaves that to us.
  std::filesystem::remove(harness.storage / memoryFile);
  placeFile(harness.storage / "privacy-reset-generation-v1.txt", someEpoch);
  engine->key('n', 0);
  EXPECT_TRUE(engine->choiceMemoryWritable());
  engine->rememberChoice("64426", nihao(), "", false);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_TRUE(present(harness.storage / memoryFile));
}

// A link in place of the memory file is never read through: the engine
// sets the link itself aside and its choices are saved again.
TEST(ChoiceMemoryStart, ALinkInPlaceOfTheMemoryFileIsSetAsideAndChoicesAreSavedAgain) {
  EngineHarness harness;
  const auto elsewhere = harness.storage.parent_path() / "elsewhere.json";
  placeFile(elsewhere, memoryOf(4, {{"64426", "nihao", "拟好", "", 9}}).encoded());
  std::filesystem::create_directories(harness.storage);
  std::filesystem::create_symlink(elsewhere, harness.storage / memoryFile);
  const std::string theirs = contentOf(elsewhere);
  auto engine = harness.make();
  EXPECT_TRUE(engine->choiceMemory().entries().empty());
  ASSERT_TRUE(engine->choiceMemoryWritable());
  engine->rememberChoice("64426", nihao(), "", false);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_EQ(contentOf(harness.storage / memoryFile), engine->choiceMemory().encoded());
  EXPECT_EQ(std::filesystem::read_symlink(harness.storage / (std::string(memoryFile) + ".link")), elsewhere);
  EXPECT_EQ(contentOf(elsewhere), theirs);
}

}  // namespace
}  // namespace quillix

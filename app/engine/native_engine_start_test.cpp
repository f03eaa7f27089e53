#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/engine/native_engine.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "platform/paths/paths.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;

constexpr const char* epochA = "6A1F4E0C-2B3D-4C5E-8F90-A1B2C3D4E5F6";
constexpr const char* epochB = "0F0E0D0C-0B0A-4908-8706-050403020100";

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void writeEpoch(const std::filesystem::path& storage, const std::string& text) {
  writeFile(storage / "privacy-reset-generation-v1.txt", text);
}

// Every operation of an engine that is not usable gives its empty result.
void expectEmptyResults(NativeEngine& engine) {
  EXPECT_FALSE(engine.isUsable());
  const auto typed = engine.key('a', 0);
  EXPECT_FALSE(typed.handled);
  EXPECT_EQ(typed.commit, "");
  EXPECT_TRUE(engine.candidates().empty());
  EXPECT_FALSE(engine.privacy(true));
  EXPECT_FALSE(engine.movePinyinCursor(-1));
  EXPECT_FALSE(engine.setMixedEnglishEnabled(true));
  EXPECT_EQ(engine.switchToEnglish(true), "");
  EXPECT_EQ(engine.takePendingInput(), "");
  EXPECT_EQ(engine.takeReadablePendingInput(""), "");
  EXPECT_EQ(engine.displayedPreedit(""), "");
  EXPECT_EQ(engine.compositionCursorUTF16(), 0);
  EXPECT_EQ(engine.rawInput(), "");
  EXPECT_EQ(engine.selectedPrefixText(), "");
}

TEST(NativeEngineStart, EnginesOfOneProcessShareOneBridgeStartAndOpenASessionEach) {
  EngineHarness harness;
  auto first = harness.make();
  auto second = harness.make();
  EXPECT_TRUE(first->isUsable());
  EXPECT_TRUE(second->isUsable());
  EXPECT_EQ(harness.bridge.count("initialize"), 1u);
  EXPECT_EQ(harness.bridge.count("setLearningCapacityProfile expanded-10000 2"), 1u);
  EXPECT_EQ(harness.bridge.sessions.size(), 2u);
  const auto& record = NativeEngine::startRecord();
  EXPECT_TRUE(record.initialized);
  EXPECT_EQ(record.initializedPath, (harness.storage / "Rime").string());
  EXPECT_EQ(record.initializedSharedPath, harness.shared.string());
  EXPECT_TRUE(std::filesystem::is_directory(harness.storage / "Rime"));
  EXPECT_EQ(first->baseURL(), harness.storage);
  ASSERT_EQ(harness.coordinations.made.size(), 2u);
  EXPECT_EQ(harness.coordinations.made[0]->storageFolder, harness.storage);
  EXPECT_EQ(harness.coordinations.made[0]->rankingPreferencesFile, defaults::Defaults::appGroup().file());

  // Another storage folder cannot share the runtime started for the first.
  auto options = harness.options();
  options.storageBase = harness.home.root() / "Other";
  auto third = harness.make(options);
  EXPECT_FALSE(third->isUsable());
  EXPECT_EQ(harness.bridge.count("initialize"), 1u);
  EXPECT_EQ(harness.bridge.sessions.size(), 2u);
  expectEmptyResults(*third);
}

struct StartFailureCase {
  const char* name;
  std::function<void(EngineHarness&, EngineOptions&)> arrange;
  // Which step stopped the start, told by what reached the bridge.
  std::size_t initializeCalls;
  std::size_t sessionCalls;
  bool bridgeStarted;
};

TEST(NativeEngineStart, AFailedStartLeavesTheEngineUnusableWithEveryOperationEmpty) {
  const StartFailureCase cases[] = {
      {"the bridge refuses initialisation", [](auto& h, auto&) { h.bridge.refuseInitialize = true; }, 1, 0, false},
      {"the capacity profile is unknown", [](auto& h, auto&) { h.bridge.profileResult = 0; }, 1, 0, false},
      {"the capacity profile is refused for open sessions", [](auto& h, auto&) { h.bridge.profileResult = -2; }, 1,
       0, false},
      {"the bridge opens no session", [](auto& h, auto&) { h.bridge.refuseSessions = true; }, 1, 1, true},
      {"no shared folder and no bundle", [](auto&, auto& o) { o.sharedResources.reset(); }, 0, 0, false},
      {"the coordination cannot be opened", [](auto& h, auto&) { h.coordinations.refuse = true; }, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto options = harness.options();
    c.arrange(harness, options);
    auto engine = harness.make(options);
    EXPECT_EQ(harness.bridge.count("initialize"), c.initializeCalls);
    EXPECT_EQ(harness.bridge.count("createSession"), c.sessionCalls);
    EXPECT_FALSE(engine->runtimeReady());
    EXPECT_EQ(NativeEngine::startRecord().initialized, c.bridgeStarted);
    expectEmptyResults(*engine);
  }
}

TEST(NativeEngineStart, AMissingResourceFolderStopsBeforeAnyPersonalDataIsTouched) {
  EngineHarness harness;
  auto options = harness.options();
  options.sharedResources.reset();
  auto engine = harness.make(options);
  EXPECT_TRUE(harness.reset.applied.empty());
  EXPECT_TRUE(harness.coordinations.made.empty());
  EXPECT_FALSE(std::filesystem::exists(harness.storage));
}

TEST(NativeEngineStart, TheEpochOfAnExplicitStorageFolderIsItsFileWhenThatIsExactlyAUuid) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string epoch;
  };
  const Case cases[] = {
      {"no file", std::nullopt, "initial"},
      {"a UUID", epochA, epochA},
      {"a lower-case UUID, kept as written", "6a1f4e0c-2b3d-4c5e-8f90-a1b2c3d4e5f6",
       "6a1f4e0c-2b3d-4c5e-8f90-a1b2c3d4e5f6"},
      {"a UUID and a line feed", std::string(epochA) + "\n", "initial"},
      {"a UUID after a blank", std::string(" ") + epochA, "initial"},
      {"other text", "not an epoch", "initial"},
      {"empty", "", "initial"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    if (c.file) writeEpoch(harness.storage, *c.file);
    harness.reset.epoch = "the application folder's epoch is not asked";
    auto engine = harness.make();
    EXPECT_EQ(engine->currentPersonalEpoch(), c.epoch);
    EXPECT_EQ(engine->personalEpoch(), c.epoch);
    EXPECT_EQ(NativeEngine::startRecord().initializedEpoch, c.epoch);
    EXPECT_TRUE(engine->isUsable());
  }
}

TEST(NativeEngineStart, WithoutAStorageBaseTheApplicationFoldersAndTheirEpochServe) {
  EngineHarness harness;
  harness.reset.epoch = epochA;
  auto options = harness.options();
  options.storageBase.reset();
  auto engine = harness.make(options);
  ASSERT_TRUE(engine->isUsable());
  EXPECT_EQ(engine->personalEpoch(), epochA);
  EXPECT_EQ(engine->baseURL(), paths::storageFolder());
  ASSERT_EQ(harness.reset.applied.size(), 1u);
  EXPECT_EQ(harness.reset.applied[0].shared, paths::storageFolder());
}

TEST(NativeEngineStart, AnEpochStillToApplyFinalisesTheBridgeBeforeTheLocalStep) {
  EngineHarness harness;
  writeEpoch(harness.storage, epochA);
  harness.reset.pending = {harness.storage};
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  ASSERT_FALSE(harness.bridge.calls.empty());
  EXPECT_EQ(harness.bridge.calls.front(), "finalize");
  ASSERT_EQ(harness.reset.applied.size(), 1u);
  EXPECT_EQ(harness.reset.applied[0].storage, harness.storage);
  EXPECT_EQ(harness.reset.applied[0].epoch, epochA);
  EXPECT_EQ(harness.reset.applied[0].shared, harness.storage);
}

TEST(NativeEngineStart, ManagedWordsComeFromTheJournalAndAnUnreadableJournalGivesNone) {
  {
    RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
    checkpoint.setPinned("ni hao", "你好", true, "device");
    EngineHarness withJournal;
    withJournal.coordinations.journal.emplace(checkpoint);
    auto engine = withJournal.make();
    ASSERT_EQ(engine->managedEntries().size(), 1u);
    EXPECT_EQ(engine->managedEntries()[0].text, "你好");
    EXPECT_TRUE(engine->managedEntries()[0].pinned);
  }
  EngineHarness withoutJournal;
  auto other = withoutJournal.make();
  EXPECT_TRUE(other->isUsable());
  EXPECT_TRUE(other->managedEntries().empty());
}

TEST(NativeEngineStart, StartPinsThePinnedLiveWordsOfTheJournalAndTheirTextsStayWhereThePinPutThem) {
  RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
  checkpoint.setPinned("ni hao", "你好", true, "device");
  checkpoint.setPinned("shi jie", "世界", true, "device");
  checkpoint.setPinned("shi jie", "世界", false, "device");
  checkpoint.setPinned("zai jian", "再见", true, "device");
  checkpoint.forget("zai jian", "再见", 0, "device");
  EngineHarness harness;
  harness.coordinations.journal.emplace(checkpoint);
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  EXPECT_EQ(harness.bridge.pinCalls, std::vector<std::string>{"ni hao|你好|pinned"});

  // Whatever a row's reading, the text of an applied pin is not re-ranked.
  for (const char* comment : {"ni hao", "ni"}) {
    SCOPED_TRACE(comment);
    const InputCandidate pinnedText("你好", comment, 0);
    EXPECT_FALSE(engine->canContextRank(pinnedText));
    EXPECT_FALSE(engine->canSemanticRank(pinnedText));
  }
  EXPECT_TRUE(engine->isPinned(InputCandidate("你好", "Ni Hao", 0)));
  EXPECT_FALSE(engine->isPinned(InputCandidate("你好", "ni", 0)));
}

TEST(NativeEngineStart, TheSemanticRankerIsMadeOnRequestAndConfiguredOnlyWhenItsModelIsThere) {
  EngineHarness harness;
  const auto semantic = harness.shared.parent_path() / "semantic";
  auto options = harness.options();
  options.useSemantic = false;
  EXPECT_EQ(harness.make(options)->semanticRanker(), nullptr);

  auto plain = harness.make();
  ASSERT_NE(plain->semanticRanker(), nullptr);
  EXPECT_EQ(plain->semanticRanker()->directory(), semantic);
  EXPECT_FALSE(plain->semanticRanker()->configured());

  std::filesystem::create_directories(semantic / "SemanticDiscriminator.mlmodelc");
  auto withModel = harness.make();
  EXPECT_TRUE(withModel->semanticRanker()->configured());
  // Every reload drops the ranker's work.
  const auto before = withModel->semanticRanker()->generation();
  withModel->key('a', 0);
  EXPECT_GT(withModel->semanticRanker()->generation(), before);
}

std::string syllableLines(std::size_t count, const std::string& odd = "") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    for (auto n = i;; n /= 26) {
      line += static_cast<char>('a' + n % 26);
      if (n < 26) break;
    }
    text += (i == 0 && !odd.empty() ? odd : line) + "\n";
  }
  return text;
}

TEST(NativeEngineStart, TheSyllableListIsTakenWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::string file;
    std::size_t syllables;
  };
  std::string padded = syllableLines(424);
  padded += std::string(8193 - padded.size(), '\n');
  std::string atLimit = syllableLines(424);
  atLimit += std::string(8192 - atLimit.size(), '\n');
  const Case cases[] = {
      {"424 valid lines", syllableLines(424), 424},
      {"300 lines", syllableLines(300), 300},
      {"600 lines", syllableLines(600), 600},
      {"blank lines are dropped", "\n\n" + syllableLines(424) + "\n\n", 424},
      {"exactly 8192 bytes", atLimit, 424},
      {"299 lines", syllableLines(299), 0},
      {"601 lines", syllableLines(601), 0},
      {"a line of 9 letters", syllableLines(424, "zhuangzha"), 0},
      {"an upper-case letter", syllableLines(424, "Zhuang"), 0},
      {"a carriage return", syllableLines(424, "zhuang\r"), 0},
      {"a letter outside ASCII", syllableLines(424, "l\xC3\xBC"), 0},
      {"8193 bytes", padded, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    writeFile(harness.shared.parent_path() / "semantic" / "pinyin-syllables.txt", c.file);
    auto engine = harness.make();
    EXPECT_TRUE(engine->isUsable());
    EXPECT_EQ(engine->completeSyllables().size(), c.syllables);
  }
}

TEST(NativeEngineStart, NoSyllableListStillStarts) {
  EngineHarness harness;
  auto engine = harness.make();
  EXPECT_TRUE(engine->isUsable());
  EXPECT_TRUE(engine->completeSyllables().empty());
}

}  // namespace
}  // namespace quillix

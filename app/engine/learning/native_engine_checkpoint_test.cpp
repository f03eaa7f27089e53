#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/runtime_state.h"
#include "app/engine/native_engine.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/main_queue.h"
#include "testing/engine_harness.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::placeFile;
using testing::ScriptedCoordination;
using Strings = std::vector<std::string>;
using Result = NativeEngine::LearningSyncResult;

constexpr double day20440 = 20440.0 * 86400 + 3600;
constexpr auto boundedWait = std::chrono::seconds(60);

std::optional<LearningSyncFailure> failureOf(const Result& result) {
  const auto* error = std::get_if<std::exception_ptr>(&result);
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(*error);
  } catch (const Failure<LearningSyncFailure>& failure) {
    return failure.error();
  } catch (...) {
    ADD_FAILURE() << "not a learning sync failure";
    return std::nullopt;
  }
}

LearningEntry counted(const std::string& reading, const std::string& text, std::uint64_t count, bool pinned = false) {
  auto entry = LearningEntry::fresh(reading, text);
  entry.counts["device"] = count;
  entry.pinned = pinned;
  return entry;
}

// An engine on the scripted bridge and coordination whose refresh watches a
// committed runtime file and one file of another process.
struct CheckpointEngine {
  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine;
  ScriptedCoordination* coordination = nullptr;
  std::filesystem::path runtime = harness.storage / "runtime.json";
  std::filesystem::path external = harness.storage / "external.txt";
  int begun = 0;
  int ended = 0;

  explicit CheckpointEngine(bool explicitStorage = true) {
    harness.clock.setWallTime(day20440);
    auto options = harness.options();
    if (!explicitStorage) options.storageBase.reset();
    engine = harness.make(options);
    coordination = harness.coordinations.made.back().get();
    RuntimeState state;
    const auto& profile = LearningCapacityProfiles::expanded10000();
    state.journal = LearningImportJournal(RimeLearningCheckpoint(profile)).persistedData();
    state.recency = RecencyCoordinator(std::nullopt, profile).persisted();
    const auto bytes = state.encoded();
    placeFile(runtime, std::string(bytes.begin(), bytes.end()));
    placeFile(external, "other");
    coordination->sources = {{"runtime", runtime, 1 << 20, true}, {"other", external, 1 << 20, false}};
  }

  LearningRefreshPreparation prepare(const std::optional<SnapshotPublisher>& publish = std::nullopt) {
    std::optional<LearningRefreshPreparation> prepared;
    engine->prepareLearningRefresh(publish, nullptr, [&](LearningRefreshPreparation p) { prepared = std::move(p); });
    EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return prepared.has_value(); }, boundedWait));
    return prepared.value_or(LearningRefreshPreparation{});
  }
  NativeEngine::LearningSync sync(LearningRefreshPreparation preparation,
                                  const std::optional<SnapshotPublisher>& publish = std::nullopt) {
    NativeEngine::LearningSync sync;
    sync.publish = publish;
    sync.preparation = std::move(preparation);
    sync.nativeWillBegin = [this] { return ++begun, true; };
    sync.nativeDidEnd = [this] { ++ended; };
    return sync;
  }
  // Starts the run and waits for its one completion.
  Result run(NativeEngine::LearningSync sync) {
    std::vector<Result> results;
    sync.completion = [&](Result result) { results.push_back(std::move(result)); };
    engine->synchronizeLearningInBackground(std::move(sync));
    EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return !engine->learningRunInProgress() && !results.empty(); },
                                                       boundedWait));
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? Result(false) : results.front();
  }
  Result runPrepared(const std::optional<SnapshotPublisher>& publish = std::nullopt) {
    return run(sync(prepare(publish), publish));
  }
  const ScriptedCoordination::Run& lastRun() const { return coordination->runs.back(); }
};

TEST(NativeEngineLearningRefresh, TheContextNamesEpochPublisherPrivacyDayAndSharingState) {
  struct Case {
    const char* name;
    bool explicitStorage;
    std::optional<SnapshotPublisher> publish;
    std::function<void(CheckpointEngine&)> setUp;
    std::string context;
  };
  const auto none = [](CheckpointEngine&) {};
  const Case cases[] = {
      {"empty shared defaults", false, std::nullopt, none,
       "initial|local|false|20440|false||leased:false|expired:false|cloud:false||0"},
      {"a keyboard", false, SnapshotPublisher::keyboard(true, false), none,
       "initial|keyboard-true-false|false|20440|false||leased:false|expired:false|cloud:false||0"},
      {"the application", true, SnapshotPublisher::containingApp(), none, "initial|app|false|20440|isolated"},
      {"the application, locally", true, SnapshotPublisher::containingAppLocal(), none,
       "initial|app-local|false|20440|isolated"},
      {"privacy mode", true, std::nullopt, [](CheckpointEngine& e) { ASSERT_TRUE(e.engine->privacy(true)); },
       "initial|local|true|20440|isolated"},
      {"sharing on, a lease past its expiry, cloud learning", false, std::nullopt,
       [](CheckpointEngine&) {
         auto suite = defaults::Defaults::appGroup();
         suite.set("learning-sharing-enabled", true);
         suite.set("privacy-departed-reason", "removed");
         suite.set("mobile-group-expiry", day20440 - 1);
         suite.set("cloud-learning-enabled", true);
         suite.set("cloud-learning-group", "G");
         suite.set("cloud-learning-epoch", std::int64_t{7});
       },
       "initial|local|false|20440|true|removed|leased:true|expired:true|cloud:true|G|7"},
      {"a lease still running, an epoch that is no whole number", false, std::nullopt,
       [](CheckpointEngine&) {
         auto suite = defaults::Defaults::appGroup();
         suite.set("mobile-group-expiry", std::int64_t{static_cast<std::int64_t>(day20440) + 60});
         suite.set("cloud-learning-epoch", 1.5);
       },
       "initial|local|false|20440|false||leased:true|expired:false|cloud:false||0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckpointEngine e(c.explicitStorage);
    c.setUp(e);
    EXPECT_EQ(e.engine->learningRefreshContext(c.publish), c.context);
  }
}

TEST(NativeEngineLearningRefresh, APreparationStopsDescribingTheEngineWhenItsContextOrLearningChanges) {
  struct Case {
    const char* name;
    std::function<void(CheckpointEngine&)> change;
    bool current;
  };
  const Case cases[] = {
      {"nothing changed", [](CheckpointEngine&) {}, true},
      {"a key was typed", [](CheckpointEngine& e) { e.engine->key('n', 0); }, false},
      {"midnight UTC passed", [](CheckpointEngine& e) { e.harness.clock.setWallTime(day20440 + 86400); }, false},
      {"learning sharing was switched on",
       [](CheckpointEngine&) { defaults::Defaults::appGroup().set("learning-sharing-enabled", true); }, false},
      {"privacy mode was switched on", [](CheckpointEngine& e) { ASSERT_TRUE(e.engine->privacy(true)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckpointEngine e(false);
    const auto preparation = e.prepare();
    EXPECT_EQ(preparation.request.owner, e.engine->learningRefreshOwner());
    EXPECT_EQ(preparation.request.sources, e.coordination->sources);
    EXPECT_TRUE(preparation.fingerprint.has_value());
    EXPECT_FALSE(preparation.pending);
    c.change(e);
    EXPECT_EQ(e.engine->learningRefreshIdentityIsCurrent(preparation, std::nullopt), c.current);
  }
}

TEST(NativeEngineLearningRefresh, APreparationRefusedMaintenanceIsPendingAndKnowsNothing) {
  for (const bool refusedOnReturn : {false, true}) {
    SCOPED_TRACE(refusedOnReturn ? "refused when it returns" : "refused on the queue");
    CheckpointEngine e;
    std::atomic<int> asked = 0;
    std::optional<LearningRefreshPreparation> prepared;
    e.engine->prepareLearningRefresh(
        std::nullopt, [&] { return ++asked == (refusedOnReturn ? 1 : 2); },
        [&](LearningRefreshPreparation p) { prepared = std::move(p); });
    ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return prepared.has_value(); }, boundedWait));
    EXPECT_TRUE(prepared->pending);
    EXPECT_FALSE(prepared->fingerprint.has_value());
    EXPECT_FALSE(prepared->stamps.has_value());
  }
}

TEST(NativeEngineCheckpoint, AStartThatFailsItsChecksCompletesBusyAtOnceWithoutTouchingTheBridge) {
  struct Case {
    const char* name;
    std::function<void(CheckpointEngine&, NativeEngine::LearningSync&)> spoil;
  };
  const Case cases[] = {
      {"a key typed since the preparation", [](CheckpointEngine& e, auto&) { e.engine->key('n', 0); }},
      {"raw input in the bridge", [](CheckpointEngine& e, auto&) { e.harness.onlySession().rawInput = "n"; }},
      {"a stale validation generation", [](CheckpointEngine&, auto& s) { ++s.preparation.request.validationGeneration; }},
      {"an expired preparation",
       [](CheckpointEngine& e, auto& s) { s.preparation.validUntilUptime = e.harness.clock.uptime() - 1; }},
      {"a watched file changed", [](CheckpointEngine& e, auto&) { placeFile(e.external, "changed by another"); }},
      {"committing is not allowed", [](CheckpointEngine&, auto& s) { s.mayCommit = [] { return false; }; }},
      {"maintenance is not permitted", [](CheckpointEngine&, auto& s) { s.maintenancePermitted = [] { return false; }; }},
      {"another engine's preparation", [](CheckpointEngine&, auto& s) { s.preparation.request.owner = encoding::Uuid::random(); }},
      {"a finished engine", [](CheckpointEngine& e, auto&) { e.engine->finish(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckpointEngine e;
    auto sync = e.sync(e.prepare());
    c.spoil(e, sync);
    const auto calls = e.harness.bridge.calls.size();
    std::vector<Result> results;
    sync.completion = [&](Result result) { results.push_back(std::move(result)); };
    e.engine->synchronizeLearningInBackground(std::move(sync));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(failureOf(results.front()), LearningSyncFailure::busy);
    EXPECT_EQ(e.harness.bridge.calls.size(), calls);
    EXPECT_FALSE(e.engine->learningRunInProgress());
    EXPECT_TRUE(e.coordination->runs.empty());
  }
}

TEST(NativeEngineCheckpoint, ASecondStartWhileARunIsInProgressIsBusy) {
  CheckpointEngine e;
  const auto preparation = e.prepare();
  std::vector<Result> first;
  auto sync = e.sync(preparation);
  sync.completion = [&](Result result) { first.push_back(std::move(result)); };
  e.engine->synchronizeLearningInBackground(std::move(sync));
  ASSERT_TRUE(e.engine->learningRunInProgress());
  std::vector<Result> second;
  auto again = e.sync(preparation);
  again.completion = [&](Result result) { second.push_back(std::move(result)); };
  e.engine->synchronizeLearningInBackground(std::move(again));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(failureOf(second.front()), LearningSyncFailure::busy);
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return !first.empty(); }, boundedWait));
  EXPECT_EQ(first.front(), Result(true));
  EXPECT_EQ(e.coordination->runs.size(), 1u);
}

TEST(NativeEngineCheckpoint, AnotherOpenSessionMakesEitherHookRefuseAndKeepsTheEnginesSession) {
  for (const int refusedStep : {1, 2}) {
    SCOPED_TRACE(refusedStep == 1 ? "the export" : "the apply");
    CheckpointEngine e;
    auto sync = e.sync(e.prepare());
    BridgeSession other = 0;
    sync.nativeWillBegin = [&] {
      if (++e.begun == refusedStep) other = e.harness.bridge.createSession();
      return true;
    };
    EXPECT_EQ(failureOf(e.run(std::move(sync))), LearningSyncFailure::busy);
    EXPECT_EQ(e.begun, refusedStep);
    EXPECT_EQ(e.ended, refusedStep);
    EXPECT_EQ(e.harness.bridge.exports.size(), refusedStep == 1 ? 0u : 1u);
    e.harness.bridge.destroySession(other);
    EXPECT_EQ(e.harness.bridge.activeSessionCount(), 1);
    EXPECT_TRUE(e.engine->runtimeReady());
    EXPECT_EQ(e.lastRun().steps, Strings{"failed"});
  }
}

TEST(NativeEngineCheckpoint, TheApplyIsRefusedOnceTheRunNoLongerDescribesTheEngine) {
  struct Case {
    const char* name;
    std::function<void(CheckpointEngine&)> meanwhile;
  };
  const Case cases[] = {
      {"a watched file changed", [](CheckpointEngine& e) { placeFile(e.external, "changed by another"); }},
      {"a key was typed",
       [](CheckpointEngine& e) { dispatch::MainQueue::shared().async([&e] { e.engine->key('n', 0); }); }},
      {"the personal epoch changed",
       [](CheckpointEngine& e) {
         placeFile(e.harness.storage / "privacy-reset-generation-v1.txt", "5D2B9F7A-1C3E-4B6D-8E0F-2A4C6E8B0D1F");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckpointEngine e;
    e.coordination->resets = {counted("ni hao", "你好", 3)};
    e.coordination->requiresImport = true;
    e.coordination->duringPreparation = [&] { c.meanwhile(e); };
    EXPECT_EQ(failureOf(e.runPrepared()), LearningSyncFailure::busy);
    EXPECT_EQ(e.begun, 1);
    EXPECT_TRUE(e.harness.bridge.frequencyResets.empty());
    EXPECT_TRUE(e.harness.bridge.imports.empty());
    EXPECT_EQ(e.lastRun().steps, Strings{"failed"});
  }
}

TEST(NativeEngineCheckpoint, AFailedExportLeavesANewSessionWithTheModesItHad) {
  CheckpointEngine e;
  ASSERT_TRUE(e.engine->privacy(true));
  ASSERT_TRUE(e.engine->setNineKeyInputForTesting(true));
  e.engine->switchToEnglish(true);
  const auto before = e.harness.bridge.sessions.begin()->first;
  e.harness.bridge.failExport = [](const std::string&) { return true; };
  const auto preparation = e.prepare();
  EXPECT_EQ(failureOf(e.run(e.sync(preparation))), LearningSyncFailure::exportFailed);
  ASSERT_EQ(e.harness.bridge.activeSessionCount(), 1);
  EXPECT_NE(e.harness.bridge.sessions.begin()->first, before);
  const auto& session = e.harness.onlySession();
  EXPECT_TRUE(session.privateMode);
  EXPECT_TRUE(session.nineKey);
  EXPECT_TRUE(session.asciiMode);
  EXPECT_EQ(e.begun, 1);
  EXPECT_EQ(e.ended, 1);
  // A failed run invalidates earlier preparations.
  EXPECT_EQ(failureOf(e.run(e.sync(preparation))), LearningSyncFailure::busy);
}

TEST(NativeEngineCheckpoint, TheApplyResetsImportsSwapsThePinsAndExportsWithEverySessionClosed) {
  CheckpointEngine e;
  e.engine->manage(InputCandidate("旧", "jiu", 0), true);
  e.harness.bridge.pinCalls.clear();
  e.coordination->resets = {counted("ni hao", "你好", 3), counted("shi jie", "世界", 0)};
  e.coordination->pins = {counted("zai jian", "再见", 1, true)};
  e.coordination->requiresImport = true;
  e.coordination->importText = "再见\tzai jian\t1\n";
  EXPECT_EQ(e.runPrepared(), Result(true));

  auto& bridge = e.harness.bridge;
  const auto folder = e.coordination->checkpointFolder();
  EXPECT_EQ(bridge.frequencyResets, (Strings{"ni hao|你好|3", "shi jie|世界|0"}));
  EXPECT_EQ(bridge.imports, Strings{(folder / "incoming.tsv").string()});
  EXPECT_EQ(bridge.exports, (Strings{(folder / "engine.tsv").string(), (folder / "actual.tsv").string()}));
  EXPECT_EQ(bridge.pinCalls, (Strings{"jiu|旧|unpinned", "zai jian|再见|pinned"}));
  EXPECT_EQ(e.lastRun().steps, (Strings{"begin", "complete", "finished"}));
  EXPECT_EQ(e.begun, 2);
  EXPECT_EQ(e.ended, 2);
  EXPECT_EQ(bridge.activeSessionCount(), 1);
  EXPECT_TRUE(e.engine->runtimeReady());
  EXPECT_EQ(e.engine->key('n', 0).handled, true);
}

// A word librime has no entry for cannot be reset: the rest of the run
// still reaches the dictionary and the run completes.
TEST(NativeEngineCheckpoint, AResetTheBridgeRefusesIsPassedOverAndTheRunGoesOn) {
  CheckpointEngine e;
  e.harness.bridge.resetAnswer = -1;
  e.coordination->resets = {counted("nihao", "龘龘", 0), counted("ni hao", "你好", 3)};
  e.coordination->requiresImport = true;
  EXPECT_EQ(e.runPrepared(), Result(true));
  auto& bridge = e.harness.bridge;
  EXPECT_EQ(bridge.frequencyResets, (Strings{"nihao|龘龘|0", "ni hao|你好|3"}));
  EXPECT_EQ(bridge.imports, Strings{(e.coordination->checkpointFolder() / "incoming.tsv").string()});
  EXPECT_EQ(e.lastRun().steps, (Strings{"begin", "complete", "finished"}));
}

TEST(NativeEngineCheckpoint, AnApplyThatFailsRestoresTheSessionAndNamesTheStepThatFailed) {
  struct Case {
    const char* name;
    std::function<void(CheckpointEngine&)> spoil;
    LearningSyncFailure failure;
    Strings steps;
  };
  const Case cases[] = {
      {"a reset refused for open sessions", [](CheckpointEngine& e) { e.harness.bridge.resetAnswer = -2; },
       LearningSyncFailure::importFailed, {"begin", "failed"}},
      {"the import", [](CheckpointEngine& e) { e.harness.bridge.failImport = true; },
       LearningSyncFailure::importFailed, {"begin", "failed"}},
      {"the actual export",
       [](CheckpointEngine& e) {
         e.harness.bridge.failExport = [](const std::string& path) { return path.ends_with("actual.tsv"); };
       },
       LearningSyncFailure::exportFailed, {"begin", "failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckpointEngine e;
    ASSERT_TRUE(e.engine->privacy(true));
    e.coordination->resets = {counted("ni hao", "你好", 3)};
    e.coordination->requiresImport = true;
    c.spoil(e);
    EXPECT_EQ(failureOf(e.runPrepared()), c.failure);
    EXPECT_EQ(e.lastRun().steps, c.steps);
    EXPECT_EQ(e.ended, e.begun);
    ASSERT_EQ(e.harness.bridge.activeSessionCount(), 1);
    EXPECT_TRUE(e.harness.onlySession().privateMode);
    EXPECT_FALSE(e.engine->learningCheckpointGate().clean.has_value());
  }
}

TEST(NativeEngineCheckpoint, ACleanRunMarksTheGateAndPublishesAsTheCallerAsked) {
  CheckpointEngine e;
  const auto keyboard = SnapshotPublisher::keyboard(true, true);
  const auto preparation = e.prepare(keyboard);
  EXPECT_EQ(e.run(e.sync(preparation, keyboard)), Result(true));
  const auto& gate = e.engine->learningCheckpointGate();
  ASSERT_TRUE(gate.clean.has_value());
  EXPECT_EQ(gate.clean->generation, preparation.request.generation);
  ASSERT_TRUE(e.engine->lastCompletedLearningPreparation().has_value());
  EXPECT_EQ(gate.clean->fingerprint, e.engine->lastCompletedLearningPreparation()->fingerprint);
  EXPECT_EQ(e.coordination->published, (std::vector<std::optional<SnapshotPublisher>>{keyboard}));
  EXPECT_EQ(e.coordination->hiddenMaintenanceCompleted, 1);
  EXPECT_EQ(e.coordination->twinsMade, 1);
  EXPECT_TRUE(e.lastRun().allowDatedLearning);
}

TEST(NativeEngineCheckpoint, ARunThatIsNotCleanLeavesTheGateUnmarked) {
  struct Case {
    const char* name;
    std::function<void(CheckpointEngine&)> setUp;
    Result result;
    std::size_t published;
  };
  // Changes before the apply make it refuse (see the start checks); these
  // come after it.
  const Case cases[] = {
      {"another process touched a watched file",
       [](CheckpointEngine& e) { e.coordination->beforeCompletion = [&e] { placeFile(e.external, "theirs"); }; },
       Result(false), 1},
      {"the state files changed before adoption", [](CheckpointEngine& e) { e.coordination->adoptionAnswer = false; },
       Result(false), 0},
      {"the runtime file holds no state",
       [](CheckpointEngine& e) { e.coordination->beforeCompletion = [&e] { std::filesystem::remove(e.runtime); }; },
       Result(false), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckpointEngine e;
    c.setUp(e);
    EXPECT_EQ(e.runPrepared(), c.result);
    EXPECT_FALSE(e.engine->learningCheckpointGate().clean.has_value());
    EXPECT_FALSE(e.engine->lastCompletedLearningPreparation().has_value());
    EXPECT_EQ(e.coordination->published.size(), c.published);
  }
  CheckpointEngine failing;
  failing.coordination->adoptionFailure = LearningSyncFailure::busy;
  const auto preparation = failing.prepare();
  EXPECT_EQ(failureOf(failing.run(failing.sync(preparation))), LearningSyncFailure::busy);
  EXPECT_NE(failing.engine->learningCheckpointGate().validationGeneration, preparation.request.validationGeneration);
}

TEST(NativeEngineCheckpoint, InPrivacyModeARunLearnsNoDatesAndPublishesNothing) {
  CheckpointEngine e;
  ASSERT_TRUE(e.engine->privacy(true));
  EXPECT_EQ(e.runPrepared(SnapshotPublisher::containingApp()), Result(true));
  EXPECT_FALSE(e.lastRun().allowDatedLearning);
  EXPECT_EQ(e.coordination->published, (std::vector<std::optional<SnapshotPublisher>>{std::nullopt}));
}

TEST(NativeEngineCheckpoint, RelearnRequestsTheCheckpointMetLeaveTheQueue) {
  auto forgotten = LearningEntry::fresh("ni hao", "你好");
  forgotten.generation = 4;
  auto revived = forgotten;
  revived.deleted = false;
  revived.generation = 5;
  auto stillDeleted = forgotten;
  stillDeleted.deleted = true;
  struct Case {
    const char* name;
    bool processed;
    std::vector<LearningEntry> entries;
    bool kept;
  };
  const Case cases[] = {
      {"reported processed", true, {}, false},
      {"revived since", false, {revived}, false},
      {"still deleted", false, {stillDeleted}, true},
      {"absent", false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckpointEngine e;
    e.engine->enqueueExplicitRelearn(forgotten);
    e.engine->enqueueExplicitRelearn(LearningEntry::fresh("shi jie", "世界"));
    e.coordination->relearnIntentsProcessed = c.processed;
    e.coordination->completedEntries = c.entries;
    if (!c.processed) e.coordination->completedEntries->push_back(counted("shi jie", "世界", 1));
    const auto result = e.runPrepared();
    EXPECT_EQ(e.lastRun().relearnIntents.size(), 2u);
    EXPECT_EQ(e.engine->pendingRelearnIntents().count(forgotten.id()), c.kept ? 1u : 0u);
    EXPECT_EQ(e.engine->pendingRelearnIntents().count(LearningEntry::idOf("shi jie", "世界")), 0u);
    EXPECT_EQ(e.engine->managementPending(), c.kept);
    EXPECT_FALSE(std::holds_alternative<std::exception_ptr>(result));
  }
}

TEST(NativeEngineCheckpoint, LearnedWordsOfARunThatEndedMidCompositionWaitForTheNextComposition) {
  CheckpointEngine e;
  const auto pinned = counted("ni hao", "你好", 2, true);
  e.coordination->completedEntries = std::vector<LearningEntry>{pinned};
  e.coordination->beforeCompletion = [&] { e.engine->key('x', 0); };
  EXPECT_EQ(e.runPrepared(), Result(false));
  ASSERT_TRUE(e.engine->pendingLearningMetadata().has_value());
  EXPECT_TRUE(e.engine->managedEntries().empty());
  e.engine->key('y', 0);
  EXPECT_TRUE(e.engine->managedEntries().empty());
  e.engine->clear();
  e.engine->key('n', 0);
  EXPECT_EQ(e.engine->managedEntries(), std::vector<LearningEntry>{pinned});
  EXPECT_FALSE(e.engine->pendingLearningMetadata().has_value());
}

TEST(NativeEngineCheckpoint, LearnedWordsOfAnotherEpochAreDropped) {
  CheckpointEngine e;
  e.coordination->completedEntries = std::vector<LearningEntry>{counted("ni hao", "你好", 2, true)};
  e.coordination->beforeCompletion = [&] { e.engine->key('x', 0); };
  e.runPrepared();
  ASSERT_TRUE(e.engine->pendingLearningMetadata().has_value());
  placeFile(e.harness.storage / "privacy-reset-generation-v1.txt", "5D2B9F7A-1C3E-4B6D-8E0F-2A4C6E8B0D1F");
  e.engine->adoptPendingLearningMetadataIfIdle();
  EXPECT_FALSE(e.engine->pendingLearningMetadata().has_value());
  EXPECT_TRUE(e.engine->managedEntries().empty());
}

TEST(NativeEngineCheckpoint, ARunWhoseEngineIsGoneEndsWithoutCallingBack) {
  CheckpointEngine e;
  auto sync = e.sync(e.prepare());
  int completions = 0;
  sync.completion = [&](Result) { ++completions; };
  e.engine->synchronizeLearningInBackground(std::move(sync));
  e.engine.reset();
  ASSERT_TRUE(
      dispatch::MainQueue::shared().runUntil([&] { return !e.coordination->runs.back().steps.empty(); }, boundedWait));
  EXPECT_EQ(e.coordination->runs.back().steps, Strings{"failed"});
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(e.harness.bridge.exports.empty());
}

}  // namespace
}  // namespace quillix

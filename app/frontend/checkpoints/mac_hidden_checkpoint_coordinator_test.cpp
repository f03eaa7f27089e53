#include "app/frontend/checkpoints/mac_hidden_checkpoint_coordinator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <atomic>

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/engine/live/live_engine_services.h"
#include "app/frontend/controller/quillix_controller.h"
#include "app/frontend/layout/candidate_placement.h"
#include "app/frontend/menu/input_menu.h"
#include "app/frontend/session/key_symbols.h"
#include "app/services/keyboard_preferences.h"
#include "kit/lexicon/learned/learned_vocabulary_reader.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/encoding/base64.h"
#include "platform/imk/in_process_host.h"
#include "platform/imk/server.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "quillix/bridge.h"
#include "testing/app/controller_server.h"
#include "testing/app/offscreen_application.h"
#include "testing/files_on_disk.h"
#include "testing/live_engine_harness.h"
#include "testing/manual_clock.h"
#include "testing/manual_queue.h"
#include "testing/native_step_probe.h"
#include "testing/recording_system_candidates.h"
#include "testing/scripted_text_client.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedTextClient;

// Controllers and the coordinator over the live engine and the real learning
// coordination, driven by the in-process host: the coordinator's timers and
// the controllers' deferred work run on the test's queue under a virtual
// clock; the engine and the checkpoint pipeline answer on the main queue.
class HiddenCheckpoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::useTestFonts();
    testing::offscreenApplication();
  }

  testing::LiveEngineHarness harness;
  testing::ManualQueue queue;
  testing::ManualClock clock;
  testing::NativeStepProbe::Hook insideImport = std::make_shared<std::function<void()>>();
  int maintenanceEngines = 0;
  int focusEngines = 0;
  bool secure = false;
  // While set, what the maintenance engines post to the main queue waits
  // here until the test lets it go.
  std::atomic<bool> holding{false};
  std::mutex heldMutex;
  std::vector<std::function<void()>> held;
  std::shared_ptr<MacHiddenCheckpointCoordinator> coordinator = MacHiddenCheckpointCoordinator::make(
      {[this](EngineOptions options) {
         ++maintenanceEngines;
         return makeEngine(std::move(options), [this](std::function<void()> work) {
           if (holding) {
             std::lock_guard lock(heldMutex);
             held.push_back(std::move(work));
             return;
           }
           dispatch::MainQueue::shared().async(std::move(work));
         });
       },
       &queue, &clock, [this] { return secure; }, nullptr});
  testing::RecordingSystemCandidates system;
  // Before the hosts, which still talk to their focused clients when they end.
  ScriptedTextClient client;
  ScriptedTextClient other;
  testing::ControllerServer server{[this] { return environment(); }, &system};
  imk::InProcessHost host{server};

  HiddenCheckpoints() { clock.setUptime(1000); }
  ~HiddenCheckpoints() override {
    host.forget(client);
    settle();
  }

  std::shared_ptr<NativeEngine> makeEngine(EngineOptions options,
                                           std::function<void(std::function<void()>)> postToMain = nullptr) {
    options.sharedResources = testing::bundleRimeFolder();
    auto services = liveEngineServices(testing::NativeStepProbe::factory(localLearningCoordinationFactory(), insideImport));
    services.clock = &clock;
    if (postToMain) services.postToMain = std::move(postToMain);
    return NativeEngine::make(std::move(options), std::move(services));
  }

  QuillixController::Environment environment() {
    QuillixController::Environment environment;
    environment.makeEngine = [this](EngineOptions options) {
      ++focusEngines;
      return makeEngine(std::move(options));
    };
    environment.systemCandidates = &system;
    environment.checkpoints = coordinator.get();
    environment.mainQueue = &queue;
    testing::useTestScreen(environment.panel);
    return environment;
  }

  QuillixController& controller(imk::TextClient& of) { return server.controller(of); }
  void type(const std::string& keys) {
    for (const char key : keys) host.key(static_cast<unsigned char>(key), 0);
  }

  // Moves the virtual clock on and runs what falls due.
  void pass(double seconds) {
    clock.setUptime(clock.uptime() + seconds);
    clock.setWallTime(clock.wallTime() + seconds);
    queue.advance(dispatch::seconds(seconds));
  }
  // Runs both queues until the coordinator has no run under way and the
  // pipeline has finished the checkpoint it began.
  bool settle() {
    return dispatch::MainQueue::shared().runUntil(
        [&] {
          queue.drain();
          return !coordinator->engine() && !coordinator->preparing() &&
                 !fs::exists(storage() / "learning-native-phase-v2.txt") && !checkpointFolderLeft();
        },
        std::chrono::seconds(120));
  }
  // One hidden period: focus, whatever `during` does, blur, the cooldown.
  void hiddenPeriod(const std::function<void()>& during = [] {}) {
    host.focus(client);
    during();
    host.blur();
    pass(15);
    ASSERT_TRUE(settle());
  }
  // A run that publishes changes the files it fingerprints, so the run
  // after it is the first to find them unchanged and be recorded.
  bool completeARun() {
    for (int attempt = 0; attempt < 3 && !completed(); ++attempt) hiddenPeriod();
    return completed();
  }
  bool completed() const { return coordinator->gate().completedDirty == coordinator->gate().dirty; }

  static fs::path storage() { return *PersonalLexiconLocation::directory(); }
  static fs::path shared() { return *LocalLearningCoordinator::sharedDirectory(); }
  static bool checkpointFolderLeft() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(storage(), error))
      if (entry.path().filename().string().rfind("Checkpoint-", 0) == 0) return true;
    return false;
  }
};

TEST_F(HiddenCheckpoints, TheFirstHiddenPeriodAfterLaunchRunsWithoutTyping) {
  host.focus(client);
  host.blur();
  pass(14.9);
  EXPECT_EQ(maintenanceEngines, 0);
  EXPECT_TRUE(coordinator->scheduled());
  pass(0.1);
  EXPECT_EQ(maintenanceEngines, 1);
  ASSERT_TRUE(settle());
  EXPECT_EQ(qx_active_session_count(), 0u);
  EXPECT_FALSE(fs::exists(storage() / "learning-native-phase-v2.txt"));
}

TEST_F(HiddenCheckpoints, FocusBackWithinTheCooldownStartsNothing) {
  host.focus(client);
  host.blur();
  pass(14);
  host.focus(client);
  EXPECT_FALSE(coordinator->scheduled());
  pass(60);
  EXPECT_EQ(maintenanceEngines, 0);
}

TEST_F(HiddenCheckpoints, OneControllerLeavingWhileAnotherKeepsFocusSchedulesNothing) {
  imk::InProcessHost second(server);
  host.focus(client);
  second.focus(other);
  host.blur();
  EXPECT_FALSE(coordinator->scheduled());
  pass(60);
  EXPECT_EQ(maintenanceEngines, 0);
  second.blur();
  pass(15);
  EXPECT_EQ(maintenanceEngines, 1);
  ASSERT_TRUE(settle());
  second.forget(other);
}

TEST_F(HiddenCheckpoints, ARefusalWhenTheTimerFiresWaitsForTheNextLossOfFocus) {
  struct Case {
    const char* name;
    std::function<std::function<void()>()> refuse;  // returns the undoing
  };
  const Case cases[] = {
      {"secure event input",
       [&] {
         secure = true;
         return std::function<void()>([&] { secure = false; });
       }},
      {"another bridge session",
       [&] {
         auto open = std::make_shared<std::shared_ptr<NativeEngine>>(makeEngine({}));
         return std::function<void()>([open] {
           (*open)->finish();
           open->reset();
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = maintenanceEngines;
    host.focus(client);
    host.blur();
    const auto undo = c.refuse();
    pass(15);
    undo();
    pass(60);
    EXPECT_EQ(maintenanceEngines, before);
    EXPECT_FALSE(coordinator->scheduled());
    hiddenPeriod();
    EXPECT_EQ(maintenanceEngines, before + 1);
  }
}

TEST_F(HiddenCheckpoints, AfterACompletedRunOnlyAChangeOfLearningOrPolicyRunsAgain) {
  ASSERT_TRUE(completeARun());
  auto standard = defaults::Defaults::standard();
  struct Case {
    const char* name;
    std::function<void()> during;
    bool runs;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"typing", [&] { type("ni"); }, true},
      {"nothing again", [] {}, false},
      {"the next UTC day", [&] { clock.setWallTime(clock.wallTime() + 86'400); }, true},
      {"remember-words off", [&] { standard.set(KeyboardPreferences::Key::rememberWords, false); }, true},
      {"remember-words on", [&] { standard.remove(KeyboardPreferences::Key::rememberWords); }, true},
      {"learning sharing on", [&] { defaults::Defaults::appGroup().set("learning-sharing-enabled", true); }, true},
      {"a personal data reset",
       [&] { std::ofstream(storage() / PersonalDataReset::epochFileName) << encoding::Uuid::random().text(); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = maintenanceEngines;
    hiddenPeriod(c.during);
    EXPECT_EQ(maintenanceEngines, before + (c.runs ? 1 : 0));
  }
}

TEST_F(HiddenCheckpoints, ChoosingManagingAndUpdatingTheLexiconCountLikeTyping) {
  ASSERT_TRUE(completeARun());
  // Keys in a secure field count for nothing, so only the action counts.
  client.secure = true;
  client.caretRectangle.reset();
  struct Case {
    const char* name;
    std::function<void()> action;
  };
  const Case cases[] = {
      {"keys alone", [] {}},
      {"a chosen candidate", [&] { system.selected(system.listed.front()); }},
      {"a management change",
       [&] {
         auto& made = controller(client);
         QMenu* menu = made.candidatePanel().managementMenu(made.presented().front());
         ASSERT_NE(menu, nullptr);
         ASSERT_FALSE(menu->actions().isEmpty());
         menu->actions().front()->trigger();
       }},
      {"更新词库", [&] { controller(client).menuItemChosen(std::string(input_menu::refreshLearning)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = maintenanceEngines;
    hiddenPeriod([&] {
      type("nihao");
      ASSERT_FALSE(system.listed.empty());
      c.action();
    });
    EXPECT_EQ(maintenanceEngines, before + (std::string(c.name) == "keys alone" ? 0 : 1));
  }
}

TEST_F(HiddenCheckpoints, FocusBackWhileTheEnginePreparesFinishesItAndRecordsNothing) {
  host.focus(client);
  host.blur();
  pass(15);
  ASSERT_EQ(maintenanceEngines, 1);
  ASSERT_NE(coordinator->engine(), nullptr);
  host.focus(client);
  queue.drain();
  EXPECT_EQ(coordinator->engine(), nullptr);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(completed());
  EXPECT_EQ(qx_active_session_count(), 0u);
}

TEST_F(HiddenCheckpoints, APreparationWhoseFilesChangedBeforeItArrivesIsAbandonedWithoutACheckpoint) {
  host.focus(client);
  host.blur();
  holding = true;
  pass(15);
  ASSERT_NE(coordinator->engine(), nullptr);
  // The files have been read once the engine posts its answer, which
  // follows the personal lexicon load its start queued first.
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil(
      [&] {
        std::lock_guard lock(heldMutex);
        return held.size() >= 2;
      },
      std::chrono::seconds(60)));
  std::ofstream(storage() / LocalLearningCoordinator::hiddenMaintenanceFileName) << "hidden";
  holding = false;
  {
    std::lock_guard lock(heldMutex);
    for (auto& work : held) dispatch::MainQueue::shared().async(std::move(work));
    held.clear();
  }
  ASSERT_TRUE(settle());
  EXPECT_EQ(coordinator->gate().completedDirty, 0u);
  EXPECT_FALSE(fs::exists(storage() / "learning-runtime-v2.json"));
}

TEST_F(HiddenCheckpoints, FocusAndKeysDuringTheNativeStepReachTheApplicationAndTheStepFinishes) {
  ASSERT_TRUE(completeARun());
  std::optional<bool> keyAnswer;
  int enginesDuringStep = -1;
  *insideImport = [&] {
    if (keyAnswer) return;
    EXPECT_TRUE(coordinator->nativeRunning());
    host.focus(client);
    keyAnswer = host.key('n', 0);
    enginesDuringStep = focusEngines;
  };
  const int before = focusEngines;
  hiddenPeriod([&] {
    type("nihao");
    host.key(' ', 0);
  });
  ASSERT_TRUE(keyAnswer.has_value());
  EXPECT_FALSE(*keyAnswer);
  EXPECT_EQ(enginesDuringStep, before + 1);  // only the one of the typing before
  EXPECT_EQ(controller(client).input(), nullptr);
  EXPECT_FALSE(coordinator->nativeRunning());
  EXPECT_EQ(coordinator->engine(), nullptr);
  EXPECT_FALSE(completed());
  EXPECT_FALSE(fs::exists(storage() / "learning-native-phase-v2.txt"));
  EXPECT_FALSE(checkpointFolderLeft());
  // The step is over: the field types again.
  EXPECT_TRUE(host.key('n', 0));
  EXPECT_EQ(focusEngines, before + 2);
}

// The learning journal the runtime state carries in Base64.
std::string journalOf(const std::string& runtime) {
  const std::string key = "\"journal\":\"";
  const auto start = runtime.find(key);
  if (start == std::string::npos) return {};
  const auto from = start + key.size();
  const auto bytes = encoding::fromBase64(runtime.substr(from, runtime.find('"', from) - from));
  return std::string(bytes.begin(), bytes.end());
}

// The row the panel shows for `text`, its position on the page.
std::optional<std::size_t> rowOf(QuillixController& controller, const std::string& text) {
  const auto& rows = controller.presented();
  for (std::size_t at = 0; at < rows.size(); ++at)
    if (rows[at].text == text) return at;
  return std::nullopt;
}

// 嗯 typed n is keyed by librime under a reading outside the nine-key
// syllables. Its "恢复默认词频" from the row menu reaches librime's entry at
// the next hidden checkpoint, and that checkpoint and every later one
// commits what was typed before it.
TEST_F(HiddenCheckpoints, AFrequencyResetOfAnInterjectionKeepsEveryLaterCheckpointCompleting) {
  const auto journal = [] { return journalOf(testing::contentOf(storage() / "learning-runtime-v2.json")); };
  const auto learned = [&](const std::string& id, int count) {
    const auto replica = testing::contentOf(storage() / "local-replica-id.txt").substr(0, 36);
    return journal().find("\"" + id + "\":{\"counts\":{\"" + replica + "\":" + std::to_string(count) + "}") !=
           std::string::npos;
  };
  const auto choose = [&](const std::string& keys, const std::string& text) {
    type(keys);
    const auto at = rowOf(controller(client), text);
    ASSERT_TRUE(at && *at < 9) << keys;
    ASSERT_TRUE(host.key(static_cast<unsigned char>('1' + *at), 0));
    ASSERT_EQ(client.text().substr(client.text().size() - text.size()), text);
  };
  hiddenPeriod([&] { choose("n", "嗯"); });
  ASSERT_TRUE(learned("n\\u001f嗯", 1)) << journal();

  hiddenPeriod([&] {
    type("n");
    auto& made = controller(client);
    const auto at = rowOf(made, "嗯");
    ASSERT_TRUE(at);
    QMenu* menu = made.candidatePanel().managementMenu(made.presented()[*at]);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    ASSERT_EQ(menu->actions()[1]->text().toStdString(), "恢复默认词频");
    menu->actions()[1]->trigger();
    ASSERT_TRUE(host.key(key_symbols::escape, 0));
    choose("nihao", "你好");
  });
  ASSERT_TRUE(learned("ni hao\\u001f你好", 1)) << journal();
  EXPECT_FALSE(learned("n\\u001f嗯", 1));
  const auto exported = storage().parent_path() / "dictionary.tsv";
  ASSERT_EQ(qx_active_session_count(), 0u);
  ASSERT_GE(qx_export_learning(exported.c_str()), 0);
  EXPECT_EQ(testing::contentOf(exported).find("嗯\tn\t"), std::string::npos);

  for (int run = 2; run <= 11; ++run) {
    SCOPED_TRACE(run);
    hiddenPeriod([&] {
      type("nihao");
      ASSERT_TRUE(host.key(' ', 0));
    });
    EXPECT_TRUE(learned("ni hao\\u001f你好", run)) << journal();
  }
}

// A clause librime composed and committed is a built phrase of one piece;
// librime counted it at its commit, so the phrase learning that follows
// while the field keeps focus adds nothing, and the page lists the clause
// once, as it lists a word typed once.
TEST_F(HiddenCheckpoints, AClauseTypedOnceIsCountedOnceOnTheLearnedVocabularyPage) {
  hiddenPeriod([&] {
    for (const char* keys : {"tamenzaijiakandianshi ", "nihao "}) {
      type(keys);
      QuillixController::waitForAutoPhraseStatusForTesting();
      bool answered = false;
      dispatch::MainQueue::shared().async([&] { answered = true; });
      ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return answered; }, std::chrono::seconds(60)));
    }
    ASSERT_EQ(client.text(), "它们在家看电视你好");
  });
  std::map<std::string, std::uint64_t> counts;
  for (const auto& row : LearnedVocabularyReader::read(shared()).rows) counts[row.text] = row.frequency();
  EXPECT_EQ(counts, (std::map<std::string, std::uint64_t>{{"它们在家看电视", 1}, {"你好", 1}}));
}

// Whether words are remembered.
class HiddenCheckpointsEndToEnd : public HiddenCheckpoints, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(RememberingWords, HiddenCheckpointsEndToEnd, ::testing::Bool());

TEST_P(HiddenCheckpointsEndToEnd, AChosenWordReachesTheLearningFilesOnlyWhileWordsAreRemembered) {
  const bool remember = GetParam();
  {
    defaults::Defaults::standard().set(KeyboardPreferences::Key::rememberWords, remember);
    hiddenPeriod([&] {
      type("nihao");
      ASSERT_TRUE(host.key(' ', 0));
      ASSERT_EQ(client.text(), "你好");
    });
    EXPECT_EQ(maintenanceEngines, 1);
    const auto runtime = journalOf(testing::contentOf(storage() / "learning-runtime-v2.json"));
    const auto replica = testing::contentOf(storage() / "local-replica-id.txt");
    const std::string learned = "{\"counts\":{\"" + replica.substr(0, 36) + "\":1}";
    EXPECT_EQ(runtime.find("\"ni hao\\u001f你好\":" + learned) != std::string::npos, remember) << runtime;
    EXPECT_EQ(fs::exists(shared() / "learning-v1.json"), remember);
    EXPECT_FALSE(fs::exists(shared() / "learning-recency-v2.json"));
    EXPECT_FALSE(fs::exists(storage() / "learning-native-phase-v2.txt"));
    EXPECT_FALSE(checkpointFolderLeft());
  }
}

// Own typing of a day the group vouches for is dated from the second hidden
// checkpoint of that day on, each run through a maintenance engine and a
// coordinator of its own, and the dated use is in the files that a
// coordinator made afterwards reads. The learning coordination keeps the
// system's time, so the group's anchor is for this boot, now.
TEST_F(HiddenCheckpoints, OwnTypingOfATrustedDayIsDatedInTheFilesAcrossHiddenCheckpoints) {
  const Clock& system = Clock::system();
  const std::int64_t today = static_cast<std::int64_t>(system.wallTime() / 86'400);
  const json::Value state = {
      {"version", 1},
      {"group", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"epoch", 1},
      {"referenceDay", today},
      {"windowDays", 30},
      {"anchor",
       {{"unixSeconds", system.wallTime()},
        {"uptime", system.uptime()},
        {"boot", AppleRecencyBridge::bootSession(system).value_or("")}}}};
  fs::create_directories(shared());
  files::writeAtomically(shared() / "learning-recency-v2.json", bytesOf(json::write(state)));

  for (int period = 0; period < 2; ++period) {
    SCOPED_TRACE(period);
    hiddenPeriod([&] {
      type("nihao");
      ASSERT_TRUE(host.key(' ', 0));
    });
  }
  ASSERT_EQ(maintenanceEngines, 2);
  LocalLearningCoordinator fresh(storage(), std::nullopt);
  fresh.readJournal();
  ASSERT_TRUE(fresh.recent().has_value());
  const std::optional<RecentLearningScore> score =
      fresh.recent()->model().score(LearningEntry::idOf("ni hao", "你好"), fresh.recent()->policy());
  ASSERT_TRUE(score.has_value());
  EXPECT_GT(score->historical, 0);
  EXPECT_GT(score->recent, 0);
}

}  // namespace
}  // namespace quillix

#include "app/frontend/controller/quillix_controller.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/engine/live/live_engine_services.h"
#include "app/frontend/layout/candidate_placement.h"
#include "app/frontend/panel/candidate_window.h"
#include "app/frontend/session/key_symbols.h"
#include "app/services/keyboard_preferences.h"
#include "kit/archive/records/activity_input_diagnostic.h"
#include "platform/defaults/defaults.h"
#include "platform/imk/in_process_host.h"
#include "platform/imk/key_translation.h"
#include "testing/app/controller_server.h"
#include "testing/app/offscreen_application.h"
#include "testing/live_engine_harness.h"
#include "testing/manual_queue.h"
#include "testing/recording_archive_capture.h"
#include "testing/recording_focus_checkpoints.h"
#include "testing/recording_system_candidates.h"
#include "testing/scripted_session_choices.h"
#include "testing/scripted_text_client.h"

namespace quillix {
namespace {

using testing::ScriptedTextClient;

constexpr imk::Rect kCaret{300, 500, 2, 18};
constexpr std::uint32_t returnKeySymbol = 0xFF0D;
constexpr std::uint32_t escapeKeySymbol = 0xFF1B;

// One server with its controllers over the live engine, driven by the
// in-process host; the main queue is the test's.
class Controller : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::offscreenApplication(); }

  testing::LiveEngineHarness harness;
  testing::ManualQueue queue;
  testing::RecordingSystemCandidates system;
  testing::RecordingFocusCheckpoints checkpoints;
  testing::RecordingArchiveCapture archive;
  bool withArchive = false;
  bool scriptedChoices = false;
  // The engines keep their learning in real files rather than a script.
  bool realLearning = false;
  std::shared_ptr<testing::ScriptedSessionChoices> choices;
  // The bell the controller gives each session, counted where it rings.
  bool bellGiven = false;
  int bells = 0;
  // Before the host, which still talks to its focused client when it ends.
  ScriptedTextClient client;
  testing::ControllerServer server{[this] { return environment(); }, &system};
  imk::InProcessHost host{server};

  Controller() { client.caretRectangle = kCaret; }

  QuillixController::Environment environment() {
    QuillixController::Environment environment;
    environment.makeEngine = [this](EngineOptions options) {
      if (!realLearning) return harness.make(std::move(options));
      options.sharedResources = testing::bundleRimeFolder();
      options.storageBase = harness.storage;
      return NativeEngine::make(std::move(options), liveEngineServices(localLearningCoordinationFactory()));
    };
    environment.systemCandidates = &system;
    environment.checkpoints = &checkpoints;
    environment.archive = withArchive ? &archive : nullptr;
    environment.mainQueue = &queue;
    testing::useTestScreen(environment.panel);
    if (scriptedChoices) {
      environment.makeChoices = [this](const std::shared_ptr<NativeEngine>& engine) {
        choices = std::make_shared<testing::ScriptedSessionChoices>(*engine);
        return choices;
      };
    }
    environment.sessionOptions = [this](MacInputSession::Options& options) {
      bellGiven = static_cast<bool>(options.beep);
      options.beep = [this, bell = std::move(options.beep)] {
        ++bells;
        if (bell) bell();
      };
    };
    return environment;
  }

  QuillixController& controller(imk::TextClient& of) { return server.controller(of); }
  QuillixController& controller() { return controller(client); }

  bool type(const std::string& keys, std::uint32_t modifiers = 0) {
    bool handled = true;
    for (const char key : keys) handled = host.key(static_cast<unsigned char>(key), modifiers) && handled;
    return handled;
  }
  bool ownPanelShown() { return controller().candidatePanel().window().isVisible(); }
};

TEST_F(Controller, AShortcutAsTheFirstKeyMakesNoSession) {
  host.focus(client);
  EXPECT_FALSE(host.key('c', imk::x11Mod4));
  EXPECT_FALSE(host.key('c', imk::x11Control));
  EXPECT_EQ(controller().input(), nullptr);
  EXPECT_EQ(checkpoints.calls, std::vector<std::string>{"activate " + controller().focusOwner()});
}

TEST_F(Controller, TheFirstLetterMakesTheSessionUnderThePreferences) {
  for (const bool english : {false, true}) {
    defaults::Defaults::standard().set(KeyboardPreferences::Key::startInEnglish, english);
    ScriptedTextClient field;
    host.focus(field);
    host.key('n', 0);
    auto& made = controller(field);
    ASSERT_NE(made.input(), nullptr);
    EXPECT_EQ(made.input()->english(), english);
    EXPECT_EQ(made.composedString().empty(), english);
    EXPECT_NE(std::find(checkpoints.calls.begin(), checkpoints.calls.end(), "before-input"), checkpoints.calls.end());
    host.blur();
  }
}

TEST_F(Controller, TypedPinyinShowsTheOwnPanelAtTheCaretAndSpaceCommits) {
  host.focus(client);
  EXPECT_TRUE(type("nihao"));
  EXPECT_EQ(client.markedText(), "ni hao");
  ASSERT_FALSE(controller().presented().empty());
  EXPECT_EQ(controller().presented().front().text, "你好");
  EXPECT_TRUE(ownPanelShown());
  EXPECT_FALSE(system.shown);
  EXPECT_TRUE(controller().geometryTimerRunning());
  // The caret is 18 points high at y 500 from the bottom of an 875-point screen.
  const auto frame = controller().candidatePanel().window().geometry();
  EXPECT_NEAR(frame.left(), 300, 24);
  EXPECT_GE(frame.top(), 875 - 500 - 18);

  EXPECT_TRUE(host.key(' ', 0));
  EXPECT_EQ(client.text(), "你好");
  EXPECT_EQ(client.markedText(), "");
  EXPECT_FALSE(ownPanelShown());
  EXPECT_FALSE(controller().geometryTimerRunning());
}

TEST_F(Controller, ARowChosenInThePanelIsRememberedByTheEngineAndWrittenBesideItsLearning) {
  host.focus(client);
  type("nihao");
  EXPECT_TRUE(host.key(' ', 0));
  EXPECT_EQ(client.text(), "你好");
  auto& engine = controller().input()->engine();
  ASSERT_EQ(engine.choiceMemory().entries().size(), 1u);
  EXPECT_EQ(engine.choiceMemory().entries().front().code, "64426");
  EXPECT_EQ(engine.pendingRelearnIntents().count(LearningEntry::idOf("ni hao", "你好")), 1u);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_TRUE(std::filesystem::exists(harness.storage / "nine-choice-memory-v4.json"));
  host.blur();
}

TEST_F(Controller, AnUntrustedCaretFallsBackToTheSystemPanel) {
  struct Case {
    imk::Rect caret;
    bool ownPanel;
  };
  const Case cases[] = {
      {{0, 0, 1, 20}, false},     {{300, 500, 2, 0.5}, false}, {{300, 500, 2, 600}, false},
      {{300, 500, 2049, 18}, false}, {{300, 500, 2048, 18}, true}, {{300, 500, -2, -18}, true},
  };
  for (const auto& c : cases) {
    ScriptedTextClient field;
    field.caretRectangle = c.caret;
    host.focus(field);
    type("ni");
    auto& made = controller(field);
    EXPECT_EQ(made.candidatePanel().window().isVisible(), c.ownPanel) << c.caret.width << "x" << c.caret.height;
    EXPECT_EQ(system.shown, !c.ownPanel);
    if (!c.ownPanel) {
      EXPECT_EQ(system.listed, made.candidates());
      EXPECT_EQ(system.selectedIdentifier, 0);
    }
    host.blur();
    EXPECT_FALSE(system.shown);
  }
}

TEST_F(Controller, AnInvalidLineRectangleGivesWayToTheFirstRectangle) {
  client.caretRectangle = imk::Rect{0, 0, 1, 20};
  client.firstRectangleAnswer = imk::Rect{600, 300, 2, 18};
  host.focus(client);
  type("ni");
  EXPECT_TRUE(ownPanelShown());
  EXPECT_NEAR(controller().candidatePanel().window().geometry().left(), 600, 24);
}

TEST_F(Controller, TheSystemPanelTakesTheFirstCollapsedCountDigitKeys) {
  KeyboardPreferences::setDesktopCandidateLayout(DesktopCandidateLayout(5, 6, 6));
  client.caretRectangle.reset();
  host.focus(client);
  type("ni");
  EXPECT_TRUE(system.shown);
  EXPECT_EQ(system.selectionKeys, (std::vector<std::int64_t>{18, 19, 20, 21, 23}));
  EXPECT_FALSE(ownPanelShown());
}

// Inputs whose finished page leads with another row than the key's answer:
// a typo the repair probes mend, and a built-in English word that leads
// once the slices add the English rows.
struct Unfinished {
  const char* keys;
  const char* finishedFront;
};
constexpr Unfinished unfinishedInputs[] = {{"zhognguo", "中国"}, {"hello", "hello"}};

TEST_F(Controller, AKeyIsAnsweredBeforeItsDeferredRowsAndTheFinishedPageFollowsOnce) {
  for (const auto& input : unfinishedInputs) {
    SCOPED_TRACE(input.keys);
    ScriptedTextClient field;
    host.focus(field);
    // The activation's own refresh of the page.
    queue.drain();
    EXPECT_TRUE(type(input.keys));
    ASSERT_TRUE(system.shown);
    ASSERT_FALSE(system.listed.empty());
    EXPECT_NE(system.listed.front(), input.finishedFront);
    EXPECT_FALSE(controller(field).input()->rowsFinal());
    const auto shows = system.shows;

    EXPECT_TRUE(queue.advanceUntil([&] { return controller(field).input()->rowsFinal(); },
                                   std::chrono::milliseconds(1), 1000));
    ASSERT_FALSE(system.listed.empty());
    EXPECT_EQ(system.listed.front(), input.finishedFront);
    EXPECT_EQ(system.shows, shows + 1);
    host.blur();
  }
}

// Space and a digit act on the finished page: the mended typo is committed,
// and the English word that leads is left to the mouse, so the letters stay
// marked.
TEST_F(Controller, AKeyThatActsOnTheRowsWhileWorkIsPendingActsOnTheFinishedPage) {
  struct Case {
    Unfinished input;
    const char* document;
    const char* marked;
  };
  const Case cases[] = {{unfinishedInputs[0], "中国", ""}, {unfinishedInputs[1], "hello", "hello"}};
  for (const auto& c : cases) {
    for (const char* key : {" ", "1"}) {
      SCOPED_TRACE(std::string(c.input.keys) + " then '" + key + "'");
      ScriptedTextClient field;
      field.caretRectangle = kCaret;
      host.focus(field);
      type(c.input.keys);
      ASSERT_FALSE(controller(field).presented().empty());
      EXPECT_NE(controller(field).presented().front().text, c.input.finishedFront);
      EXPECT_TRUE(type(key));
      EXPECT_EQ(field.text(), c.document);
      EXPECT_EQ(field.markedText(), c.marked);
      host.blur();
    }
  }
}

TEST_F(Controller, WorkForAnInputThatChangedIsDroppedAndTheNewInputsPageIsFinishedOnce) {
  client.caretRectangle.reset();
  host.focus(client);
  queue.drain();
  type("zhognguo");
  ASSERT_FALSE(controller().input()->rowsFinal());
  EXPECT_TRUE(type("u"));
  const auto shows = system.shows;
  auto& session = *controller().input();
  EXPECT_TRUE(queue.advanceUntil([&] { return session.rowsFinal(); }, std::chrono::milliseconds(1), 1000));
  for (int step = 0; step < 1000; ++step) queue.advance(std::chrono::milliseconds(1));
  EXPECT_LE(system.shows, shows + 1);
  EXPECT_EQ(system.listed, controller().candidates());
  for (const auto& row : session.rows()) EXPECT_EQ(row.generation, session.engine().revision());
}

TEST_F(Controller, NoPageUpdateArrivesAfterTheCompositionEnded) {
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"Return", [this] { host.key(returnKeySymbol, 0); }},
      {"Escape", [this] { host.key(escapeKeySymbol, 0); }},
      {"the focus left", [this] { host.blur(); }},
  };
  for (const auto& input : unfinishedInputs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(input.keys) + ", " + c.name);
      ScriptedTextClient field;
      host.focus(field);
      type(input.keys);
      ASSERT_TRUE(system.shown);
      c.end();
      EXPECT_FALSE(system.shown);
      const auto shows = system.shows;
      for (int step = 0; step < 1000; ++step) queue.advance(std::chrono::milliseconds(1));
      EXPECT_FALSE(system.shown);
      EXPECT_EQ(system.shows, shows);
      host.blur();
    }
  }
}

TEST_F(Controller, DeactivationCommitsTheCompositionAndDropsTheEngine) {
  host.focus(client);
  type("nihao");
  std::weak_ptr<MacInputSession> first = controller().input();
  host.blur();
  EXPECT_EQ(client.text(), "nihao");
  EXPECT_EQ(client.markedText(), "");
  EXPECT_EQ(controller().input(), nullptr);
  EXPECT_TRUE(first.expired());
  EXPECT_FALSE(ownPanelShown());

  host.focus(client);
  EXPECT_EQ(controller().composedString(), "");
  type("n");
  EXPECT_EQ(controller().composedString(), "n");
  EXPECT_EQ(controller().originalString(), "n");
}

TEST_F(Controller, AKeyFromAnotherClientForgetsTheOwnCommit) {
  scriptedChoices = true;
  ScriptedTextClient other;
  host.focus(client, "one-connection");
  type("nihao");
  host.key(' ', 0);
  auto& shared = static_cast<QuillixController&>(*host.focusedController());
  ASSERT_TRUE(shared.input()->hasOwnCommit());
  // The first BackSpace in its own field keeps the correction; in a field
  // that looks exactly like it, it does not.
  EXPECT_FALSE(shared.inputText(std::nullopt, 51, 0, &client));
  ASSERT_TRUE(shared.input()->hasOwnCommit());
  other.setText(client.text(), 2);
  EXPECT_FALSE(shared.inputText(std::nullopt, 51, 0, &other));
  EXPECT_FALSE(shared.input()->hasOwnCommit());
  host.blur();
}

TEST_F(Controller, ARowMenuShowsItsExplanationsAndAFailedChangeRingsTheDesktopBell) {
  scriptedChoices = true;
  host.focus(client);
  type("nihao");
  ASSERT_FALSE(controller().presented().empty());
  std::unique_ptr<QMenu> menu(controller().candidatePanel().managementMenu(controller().presented().front()));
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->toolTipsVisible());
  ASSERT_FALSE(menu->actions().empty());
  choices->manageSucceeds = false;
  menu->actions().front()->trigger();
  EXPECT_TRUE(bellGiven);
  EXPECT_EQ(bells, 1);
  ASSERT_EQ(choices->changes.size(), 1u);
  host.blur();
}

// Repair and initials rows come from the engine, not from librime's list:
// the row menu offers them a pin, the pin is kept in the learning files,
// and the pinned row leads.
TEST_F(Controller, RowsTheEngineMakesItselfArePinnedFromTheRowMenuAndLead) {
  realLearning = true;
  host.focus(client);
  const struct {
    const char* keys;
    const char* text;
    const char* reading;
  } cases[] = {{"zhognguo", "中国", "zhong guo"}, {"hh", "呵呵", "he he"}};
  const auto menuOf = [&](const std::string& text) -> std::unique_ptr<QMenu> {
    for (const auto& row : controller().presented())
      if (row.text == text && row.index < 0)
        return std::unique_ptr<QMenu>(controller().candidatePanel().managementMenu(row));
    return nullptr;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    type(c.keys);
    // The row is offered once the page is finished, as the user sees it.
    ASSERT_TRUE(queue.advanceUntil([&] { return controller().input()->rowsFinal(); }, std::chrono::milliseconds(1), 1000));
    const auto offered = menuOf(c.text);
    ASSERT_TRUE(offered);
    QAction* pin = offered->actions().front();
    EXPECT_EQ(pin->text().toStdString(), "置顶");
    EXPECT_TRUE(pin->isEnabled());
    pin->trigger();
    ASSERT_FALSE(controller().presented().empty());
    EXPECT_EQ(controller().presented().front().text, c.text);
    const auto pinned = menuOf(c.text);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->actions().front()->text().toStdString(), "取消置顶");
    // The learning files a later process reads hold the pin.
    const auto journal = LocalLearningCoordinator(harness.storage, std::nullopt).readJournal();
    const auto* entry = journal.checkpoint().model().find(LearningEntry::idOf(c.reading, c.text));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->pinned);
    ASSERT_TRUE(host.key(key_symbols::escape, 0));
  }
  host.blur();
}

TEST_F(Controller, TheSystemPanelChoosesARow) {
  client.caretRectangle.reset();
  host.focus(client);
  type("nihao");
  ASSERT_TRUE(system.shown);
  ASSERT_FALSE(system.listed.empty());
  system.selected(system.listed.front());
  EXPECT_EQ(client.text(), "你好");
  EXPECT_FALSE(system.shown);
  EXPECT_EQ(checkpoints.calls.back(), "learning-changed");
}

TEST_F(Controller, EnglishTypingTheArchiveSeesIsInsertedByTheInputMethod) {
  withArchive = true;
  archive.providers = {"ime.commit.v1"};
  defaults::Defaults::standard().set(KeyboardPreferences::Key::startInEnglish, true);
  struct Case {
    std::uint32_t modifiers;
    bool secure;
    bool inserted;
  };
  const Case cases[] = {{0, false, true}, {imk::x11Mod4, false, false}, {0, true, false}};
  for (const auto& c : cases) {
    ScriptedTextClient field;
    field.secure = c.secure;
    host.focus(field);
    host.key('n', 0);  // makes the session: a shortcut alone would not
    field.setText("", 0);
    EXPECT_EQ(host.key('a', c.modifiers), c.inserted) << c.modifiers << c.secure;
    EXPECT_EQ(field.text(), c.inserted ? "a" : "");
    host.blur();
  }
}

TEST_F(Controller, KeysGivenToTheApplicationInEnglishRecordOneGapPerActivation) {
  withArchive = true;
  archive.providers = {"ime.commit.v1"};
  defaults::Defaults::standard().set(KeyboardPreferences::Key::startInEnglish, true);
  host.focus(client);
  EXPECT_FALSE(host.key(0xFF0D, 0));
  EXPECT_FALSE(host.key(0xFF0D, 0));
  EXPECT_FALSE(host.key(0xFF09, 0));
  ASSERT_EQ(archive.passthroughGaps.size(), 1u);
  EXPECT_EQ(archive.passthroughGaps[0].session, controller().archiveSession());
  EXPECT_EQ(archive.passthroughGaps[0].sourceApp, "org.example.editor");
  host.blur();
  host.focus(client);
  host.key(0xFF0D, 0);
  EXPECT_EQ(archive.passthroughGaps.size(), 2u);
}

TEST_F(Controller, EveryKeyWithoutAShortcutGivesOneDiagnosticEvent) {
  withArchive = true;
  archive.providers = {"ime.diagnostic.v1"};
  host.focus(client);
  type("ni");
  host.key(0xFF08, 0);  // BackSpace
  host.key(0xFF51, 0);  // Left
  host.key('c', imk::x11Control);
  ASSERT_EQ(archive.captured.size(), 4u);
  const std::pair<std::string, std::string> expected[] = {
      {"key", "n"}, {"key", "i"}, {"delete", "keycode:51"}, {"key", "keycode:123"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& draft = archive.captured[i].draft;
    const auto& record = *draft.extensions->at(std::string(ActivityInputDiagnostic::extensionKey)).object();
    EXPECT_EQ(record.at("action"), expected[i].first);
    EXPECT_EQ(record.at("key"), expected[i].second);
    EXPECT_EQ(draft.providerID, "ime.diagnostic.v1");
    EXPECT_EQ(draft.inputSession, controller().archiveSession());
    EXPECT_EQ(draft.sourceKind, "ime_diagnostic");
    EXPECT_EQ(archive.captured[i].safety, ActivityFieldSafety::safe);
  }
  EXPECT_EQ(
      archive.captured[1].draft.extensions->at(std::string(ActivityInputDiagnostic::extensionKey)).object()->at("raw_after"),
      "ni");
}

TEST_F(Controller, ANewCandidateLayoutReachesEveryControllerWithASession) {
  ScriptedTextClient second;
  host.focus(second);
  type("ni");
  host.focus(client);
  type("ni");
  KeyboardPreferences::setDesktopCandidateLayout(DesktopCandidateLayout(4, 6, 6));
  queue.drain();
  EXPECT_EQ(controller().input()->candidateLayout().collapsedCount(), 4);
  EXPECT_EQ(controller().candidatePanel().window().isVisible(), true);
  EXPECT_EQ(controller(second).input(), nullptr);
}

TEST_F(Controller, DeferredActivationWorkOfAnOldFocusDoesNothing) {
  host.focus(client);
  type("ni");
  host.blur();
  host.focus(client);
  host.blur();
  queue.drain();
  EXPECT_FALSE(ownPanelShown());
  EXPECT_FALSE(system.shown);
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include <QPushButton>

#include <chrono>

#include "app/frontend/controller/acceptance_log.h"
#include "app/frontend/controller/quillix_controller.h"
#include "app/frontend/layout/candidate_placement.h"
#include "app/frontend/menu/input_menu.h"
#include "app/frontend/menu/mac_phrase_notice.h"
#include "platform/dispatch/main_queue.h"
#include "platform/imk/in_process_host.h"
#include "platform/imk/key_translation.h"
#include "testing/app/controller_server.h"
#include "testing/app/offscreen_application.h"
#include "testing/live_engine_harness.h"
#include "testing/log_capture.h"
#include "testing/manual_queue.h"
#include "testing/recording_focus_checkpoints.h"
#include "testing/recording_system_candidates.h"
#include "testing/scripted_text_client.h"

namespace quillix {
namespace {

using testing::ScriptedTextClient;

struct RecordingSettingsWindow final : SettingsWindowOpener {
  std::vector<std::optional<MacSettingsPage>> shown;
  void show(std::optional<MacSettingsPage> page) override { shown.push_back(page); }
};

// The input menu of controllers on the live engine, through the in-process
// host; deferred work runs on the test's queue.
class InputMenu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::offscreenApplication(); }

  testing::LiveEngineHarness harness;
  testing::ManualQueue queue;
  testing::RecordingSystemCandidates system;
  testing::RecordingFocusCheckpoints checkpoints;
  RecordingSettingsWindow settings;
  std::vector<std::unique_ptr<QMessageBox>> alerts;
  ScriptedTextClient client;
  ScriptedTextClient other;
  testing::ControllerServer server{[this] { return environment(); }, &system};
  imk::InProcessHost host{server};

  ~InputMenu() override { MacPhraseNotice::shared().dismiss(); }

  QuillixController::Environment environment() {
    QuillixController::Environment environment;
    environment.makeEngine = [this](EngineOptions options) { return harness.make(std::move(options)); };
    environment.systemCandidates = &system;
    environment.checkpoints = &checkpoints;
    environment.mainQueue = &queue;
    testing::useTestScreen(environment.panel);
    environment.settingsWindow = &settings;
    environment.presentAlert = [this](QMessageBox& alert) {
      auto copy = std::make_unique<QMessageBox>();
      copy->setText(alert.text());
      copy->setInformativeText(alert.informativeText());
      for (auto* button : alert.buttons()) copy->addButton(button->text(), alert.buttonRole(button));
      alerts.push_back(std::move(copy));
    };
    return environment;
  }

  QuillixController& controller(imk::TextClient& of) { return server.controller(of); }
  QuillixController& controller() { return controller(client); }
  void type(const std::string& keys) {
    for (const char key : keys) host.key(static_cast<unsigned char>(key), 0);
  }
  imk::MenuItem item(std::string_view identifier) {
    for (const auto& entry : controller().menu())
      if (entry.identifier == identifier) return entry;
    ADD_FAILURE() << identifier;
    return {};
  }
  std::size_t learningChanges() const {
    return static_cast<std::size_t>(std::count(checkpoints.calls.begin(), checkpoints.calls.end(), "learning-changed"));
  }
};

TEST_F(InputMenu, ListsItsSixItemsInOrder) {
  host.focus(client);
  std::vector<std::string> titles;
  for (const auto& entry : controller().menu()) titles.push_back(entry.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"英文输入", "更新词库", "剪贴板同步…", "个人词库…", "输入设置…",
                                              "候选词频用法…"}));
}

TEST_F(InputMenu, UpdatingTheLexiconIsOfferedOnlyWithASessionAndNothingComposed) {
  struct Case {
    const char* name;
    std::function<void()> keys;
    bool enabled;
  };
  const Case cases[] = {
      {"before the first key", [] {}, false},
      {"while composing", [&] { type("ni"); }, false},
      {"after a commit", [&] { type("ni "); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTextClient field;
    host.focus(field);
    c.keys();
    EXPECT_EQ(controller(field).menu()[1].enabled, c.enabled);
    host.blur();
  }
}

TEST_F(InputMenu, UpdatingTheLexiconMarksLearningChangedOnlyWithASession) {
  host.focus(client);
  controller().menuItemChosen(std::string(input_menu::refreshLearning));
  EXPECT_EQ(learningChanges(), 0u);
  type("ni ");
  const auto before = learningChanges();
  controller().menuItemChosen(std::string(input_menu::refreshLearning));
  EXPECT_EQ(learningChanges(), before + 1);
}

TEST_F(InputMenu, EnglishChosenBeforeAnyKeyMakesTheSessionInEnglishAndIsThenChecked) {
  host.focus(client);
  EXPECT_FALSE(item(input_menu::toggleEnglish).checked);
  ASSERT_EQ(controller().input(), nullptr);
  controller().menuItemChosen(std::string(input_menu::toggleEnglish));
  ASSERT_NE(controller().input(), nullptr);
  EXPECT_TRUE(controller().input()->english());
  EXPECT_TRUE(item(input_menu::toggleEnglish).checked);
  controller().menuItemChosen(std::string(input_menu::toggleEnglish));
  EXPECT_FALSE(item(input_menu::toggleEnglish).checked);
}

TEST_F(InputMenu, ThePageItemsOpenTheirSettingsPagesAfterTheActionReturns) {
  acceptance::enable(true);
  testing::LogCapture log;
  struct Case {
    std::string_view identifier;
    MacSettingsPage page;
    const char* line;
  };
  const Case cases[] = {{input_menu::openSharedText, MacSettingsPage::sharedText, "QUILLIX_IMK menu-shared-text"},
                        {input_menu::openLexicon, MacSettingsPage::lexicon, "QUILLIX_IMK menu-lexicon"},
                        {input_menu::openSettings, MacSettingsPage::input, "QUILLIX_IMK menu-input"}};
  host.focus(client);
  // The activation's own refresh of the page, logged before any choice.
  queue.drain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    settings.shown.clear();
    controller().menuItemChosen(std::string(c.identifier));
    EXPECT_TRUE(settings.shown.empty());
    queue.drain();
    EXPECT_EQ(settings.shown, (std::vector<std::optional<MacSettingsPage>>{c.page}));
    EXPECT_EQ(log.entries().back().text, c.line);
  }
  acceptance::enable(false);
}

TEST_F(InputMenu, TheFrequencyHelpExplainsPinningAndCorrection) {
  host.focus(client);
  controller().menuItemChosen(std::string(input_menu::frequencyHelp));
  ASSERT_TRUE(alerts.empty());
  queue.drain();
  ASSERT_EQ(alerts.size(), 1u);
  const auto& alert = *alerts.front();
  EXPECT_EQ(alert.text().toStdString(), "调整候选词频");
  EXPECT_EQ(alert.informativeText().toStdString(),
            "在候选词上点右键，可置顶、取消置顶或恢复默认词频。恢复默认词频会保留手动置顶。\n\n"
            "刚误选的词整段删除后，在同一输入框重新输入并选择另一个同音词，会学习这次纠正。仅删除或重复输入不会作为纠正。");
  ASSERT_EQ(alert.buttons().size(), 1);
  EXPECT_EQ(alert.buttons().front()->text().toStdString(), "好");
}

TEST_F(InputMenu, ABuiltPhraseIsLearnedOnlyWhileItsFocusLasts) {
  const std::string left = "墨舟试词", kept = "舟墨试词";
  host.focus(client);
  type("n");
  // Held past its focus, so only the focus change can refuse the phrase.
  const auto leftSession = controller().input();
  auto& bridge = leftSession->engine().bridge();
  ASSERT_EQ(NativeEngine::autoPhraseStatus(bridge, left), 2);
  ASSERT_EQ(NativeEngine::autoPhraseStatus(bridge, kept), 2);
  leftSession->autoPhraseCommitted(left, "mo zhou shi ci");
  host.focus(other);
  // Its answer comes through the main queue, which nothing has run yet.
  const auto leftMutation = leftSession->engine().learningCheckpointGate().mutation;
  type("n");
  auto& session = *controller(other).input();
  const auto mutation = session.engine().learningCheckpointGate().mutation;
  session.autoPhraseCommitted(kept, "zhou mo shi ci");
  // One serial queue asks for both, so the first answer is in once the
  // second phrase is learned.
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil(
      [&] { return session.engine().learningCheckpointGate().mutation != mutation; }, std::chrono::seconds(60)));
  EXPECT_EQ(leftSession->engine().learningCheckpointGate().mutation, leftMutation);
}

TEST_F(InputMenu, TheNoticeGoesWithTheNextKeyAndOnlyAPlainDeleteUndoesThePhrase) {
  auto& notice = MacPhraseNotice::shared();
  struct Case {
    const char* name;
    std::uint32_t symbol;
    std::uint32_t modifiers;
    int undone;
    // What the key then did to the composition "ni"; none: not checked.
    std::optional<std::string> composed;
  };
  const Case cases[] = {
      {"a plain Delete", 0xFF08, 0, 1, "n"},
      {"Shift Delete", 0xFF08, imk::x11Shift, 0, std::nullopt},
      {"a letter", 'n', 0, 0, "nin"},
  };
  host.focus(client);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type("ni");
    int undone = 0;
    notice.phrase = "啊";
    notice.onUndo = [&] { return ++undone, true; };
    host.key(c.symbol, c.modifiers);
    EXPECT_EQ(undone, c.undone);
    EXPECT_FALSE(notice.phrase.has_value());
    EXPECT_FALSE(notice.onUndo);
    if (c.composed) {
      EXPECT_EQ(controller().originalString(), *c.composed);
    }
    controller().commitComposition(&client);
  }
}

TEST_F(InputMenu, AFailedUndoKeepsTheNoticeWithARetryText) {
  auto& notice = MacPhraseNotice::shared();
  struct Case {
    const char* name;
    std::function<bool()> undo;
    bool kept;
  };
  const Case cases[] = {{"no undo", nullptr, true},
                        {"a failing undo", [] { return false; }, true},
                        {"a working undo", [] { return true; }, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notice.label().clear();
    notice.phrase = "墨舟";
    notice.onUndo = c.undo;
    notice.window().show();
    notice.undo().click();
    EXPECT_EQ(notice.phrase.has_value(), c.kept);
    EXPECT_EQ(notice.window().isVisible(), c.kept);
    EXPECT_EQ(notice.label().text().toStdString(), c.kept ? "撤销未完成，请重试" : "");
  }
  notice.dismiss();
  EXPECT_EQ(notice.undo().text().toStdString(), "撤销");
  EXPECT_EQ(notice.undo().accessibleName().toStdString(), "撤销记住的词");
  EXPECT_TRUE(notice.window().windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

}  // namespace
}  // namespace quillix

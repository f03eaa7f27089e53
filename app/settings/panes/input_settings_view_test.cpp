#include "app/settings/panes/input_settings_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/services/keyboard_preferences.h"
#include "app/settings/learning/lexicon/personal_lexicon_view.h"
#include "app/settings/learning/owned_page.h"
#include "app/settings/learning/vocabulary/learned_vocabulary_view.h"
#include "app/settings/settings_navigation_stack.h"
#include "platform/defaults/defaults.h"
#include "platform/notify/notification_center.h"
#include "platform/paths/paths.h"
#include "testing/app/offscreen_application.h"
#include "testing/app/page_driving.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using Key = KeyboardPreferences::Key;
using defaults::DefaultsValue;

// Panes over the defaults of a temporary home, with the settings-updated
// notifications counted.
class InputPanes : public ::testing::Test {
 protected:
  InputPanes() {
    observer = notify::NotificationCenter::defaultCenter().addObserver(std::string(KeyboardPreferences::updated),
                                                                       [this] { ++posted; });
  }
  ~InputPanes() override { notify::NotificationCenter::defaultCenter().removeObserver(observer); }

  static defaults::Defaults standard() { return defaults::Defaults::standard(); }
  static void store(std::string_view key, const DefaultsValue& value) { standard().set(key, value); }
  static void storeLayout(const std::string& json) { store(Key::desktopCandidateLayout, Bytes(json.begin(), json.end())); }

  static QCheckBox& toggle(const QWidget& view, const QString& label) {
    for (auto* box : view.findChildren<QCheckBox*>()) {
      if (box->text() == label) return *box;
    }
    throw std::runtime_error("no toggle " + label.toStdString());
  }
  static QComboBox& picker(const QWidget& view, const char* identifier) {
    return *view.findChild<QComboBox*>(identifier);
  }
  static QStringList headers(const InputSettingsView& view) {
    QStringList titles;
    for (const auto* section : view.form().sections()) titles << section->header();
    return titles;
  }
  // Every input preference as stored, absent ones as nothing.
  static std::map<std::string_view, std::optional<DefaultsValue>> stored() {
    std::map<std::string_view, std::optional<DefaultsValue>> values;
    for (const auto key : {Key::startInEnglish, Key::rememberWords, Key::mixedEnglish, Key::autoPairSymbols,
                           Key::caretInsidePairs, Key::macSemanticEnabled, Key::macCapsLockSwitchEnabled,
                           Key::desktopCandidateLayout, Key::legacyKeyboardLayout}) {
      values[key] = standard().object(key);
    }
    return values;
  }

  QApplication& application = testing::offscreenApplication();
  testing::TemporaryHome home;
  notify::ObserverToken observer{};
  int posted = 0;
};

TEST_F(InputPanes, APickerStoresItsCountBesideTheOthersAsShownAndPostsOnce) {
  const struct {
    const char* name;
    const char* picker;
    int value;
    DesktopCandidateLayout expected;
  } cases[] = {
      {"columns", "desktop-candidate-columns", 9, {4, 9, 6}},
      {"collapsed count", "desktop-candidate-count", 3, {3, 6, 6}},
      {"rows", "desktop-candidate-rows", 8, {4, 6, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storeLayout(R"({"collapsedCount":4,"expandedColumns":6,"expandedRows":6})");
    InputSettingsView view(InputSettingsPane::input);
    posted = 0;
    QComboBox& box = picker(view, c.picker);
    box.setCurrentIndex(box.findData(c.value));
    EXPECT_EQ(KeyboardPreferences::desktopCandidateLayout(), c.expected);
    EXPECT_EQ(view.cells().candidateLayout, c.expected);
    EXPECT_EQ(posted, 1);
  }
}

TEST_F(InputPanes, APaneKeepsWhatItShowsWhenTheLayoutIsChangedElsewhere) {
  InputSettingsView view(InputSettingsPane::input);
  picker(view, "desktop-candidate-columns").setCurrentIndex(picker(view, "desktop-candidate-columns").findData(9));
  KeyboardPreferences::setDesktopCandidateLayout({7, 7, 7});
  picker(view, "desktop-candidate-rows").setCurrentIndex(picker(view, "desktop-candidate-rows").findData(3));
  EXPECT_EQ(KeyboardPreferences::desktopCandidateLayout(), (DesktopCandidateLayout{6, 9, 3}));
  EXPECT_EQ(picker(view, "desktop-candidate-count").currentText(), "6 个");
}

TEST_F(InputPanes, EachPickerOffersThreeToNineAndAlwaysShowsAChoice) {
  const struct {
    const char* name;
    std::optional<std::string> stored;
    QStringList shown;
  } cases[] = {
      {"nothing stored", std::nullopt, {"6 个", "6 列", "6 行"}},
      {"out of range", R"({"collapsedCount":42,"expandedColumns":-1,"expandedRows":2})", {"9 个", "3 列", "3 行"}},
      {"one member", R"({"expandedRows":9})", {"6 个", "6 列", "9 行"}},
      {"not a layout", R"({"collapsedCount":"4"})", {"6 个", "6 列", "6 行"}},
      {"oversized", R"({"collapsedCount":4,"pad":")" + std::string(1024, 'x') + "\"}", {"6 个", "6 列", "6 行"}},
  };
  const char* pickers[] = {"desktop-candidate-count", "desktop-candidate-columns", "desktop-candidate-rows"};
  const char* units[] = {"个", "列", "行"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standard().remove(Key::desktopCandidateLayout);
    if (c.stored) storeLayout(*c.stored);
    InputSettingsView view(InputSettingsPane::input);
    for (int i = 0; i < 3; ++i) {
      QComboBox& box = picker(view, pickers[i]);
      ASSERT_EQ(box.count(), 7);
      for (int option = 0; option < 7; ++option) {
        EXPECT_EQ(box.itemText(option), QString::number(option + 3) + " " + QString::fromUtf8(units[i]));
      }
      EXPECT_GE(box.currentIndex(), 0);
      EXPECT_EQ(box.currentText(), c.shown[i]);
    }
  }
  EXPECT_EQ(posted, 0);
}

TEST_F(InputPanes, TheThreeDirectSwitchesChangeOnlyTheirOwnKeyAndPostNothing) {
  const struct {
    InputSettingsPane pane;
    const char* label;
    std::string_view key;
    bool initially;
  } cases[] = {
      {InputSettingsPane::input, "默认英文输入", Key::startInEnglish, false},
      {InputSettingsPane::input, "中英混输", Key::mixedEnglish, true},
      {InputSettingsPane::learning, "学习常用词", Key::rememberWords, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InputSettingsView view(c.pane);
    QCheckBox& box = toggle(view, QString::fromUtf8(c.label));
    EXPECT_EQ(box.isChecked(), c.initially);
    auto expected = stored();
    box.click();
    expected[c.key] = DefaultsValue(!c.initially);
    EXPECT_EQ(stored(), expected);
    box.click();
    expected[c.key] = DefaultsValue(c.initially);
    EXPECT_EQ(stored(), expected);
  }
  EXPECT_EQ(posted, 0);
}

TEST_F(InputPanes, TheOtherSwitchesWriteThroughTheirSettersAndPostOnceEach) {
  const struct {
    const char* label;
    std::string_view key;
    bool initially;
  } cases[] = {
      {"Caps Lock 内部中英兼容", Key::macCapsLockSwitchEnabled, false},
      {"自动补全成对符号", Key::autoPairSymbols, true},
      {"配对后光标移入中间", Key::caretInsidePairs, true},
  };
  InputSettingsView view(InputSettingsPane::input);
  view.compatibilityDisclosure()->click();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QCheckBox& box = toggle(view, QString::fromUtf8(c.label));
    EXPECT_EQ(box.isChecked(), c.initially);
    posted = 0;
    box.click();
    EXPECT_EQ(standard().boolean(c.key), !c.initially);
    EXPECT_EQ(posted, 1);
  }
  EXPECT_EQ(view.findChild<QCheckBox*>("mac-caps-lock-switch"), &toggle(view, "Caps Lock 内部中英兼容"));
  EXPECT_EQ(view.findChild<QCheckBox*>("symbol-auto-pair-setting"), &toggle(view, "自动补全成对符号"));
  EXPECT_EQ(view.findChild<QCheckBox*>("symbol-caret-inside-setting"), &toggle(view, "配对后光标移入中间"));
}

// This system has no runtime for the re-ranker's model.
TEST_F(InputPanes, TheReRankingSwitchShowsItsStoredValueButCannotBeChangedWithoutAModel) {
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored);
    store(Key::macSemanticEnabled, stored);
    InputSettingsView view(InputSettingsPane::input);
    QCheckBox& box = toggle(view, "本地 MacBERT 辅助排序");
    EXPECT_EQ(box.isChecked(), stored);
    EXPECT_FALSE(box.isEnabled());
    posted = 0;
    box.click();
    EXPECT_EQ(box.isChecked(), stored);
    EXPECT_EQ(standard().boolean(Key::macSemanticEnabled), stored);
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(view.form().sections()[2]->rowTexts().contains(InputSettingsView::noSemanticModelNote));
  }
}

TEST_F(InputPanes, TheCaretSwitchStaysUsableWithPairingOff) {
  store(Key::autoPairSymbols, false);
  InputSettingsView view(InputSettingsPane::input);
  QCheckBox& caret = *view.findChild<QCheckBox*>("symbol-caret-inside-setting");
  EXPECT_FALSE(view.findChild<QCheckBox*>("symbol-auto-pair-setting")->isChecked());
  EXPECT_TRUE(caret.isEnabled());
  caret.click();
  EXPECT_EQ(standard().boolean(Key::caretInsidePairs), false);
  EXPECT_EQ(standard().boolean(Key::autoPairSymbols), false);
  view.findChild<QCheckBox*>("symbol-auto-pair-setting")->click();
  EXPECT_TRUE(caret.isEnabled());
  EXPECT_FALSE(caret.isChecked());
  EXPECT_EQ(standard().boolean(Key::caretInsidePairs), false);
}

TEST_F(InputPanes, CompatibilityOptionsAreCollapsedEachTimeThePaneIsMade) {
  for (int made = 0; made < 2; ++made) {
    SCOPED_TRACE(made);
    InputSettingsView view(InputSettingsPane::input);
    view.resize(480, 900);
    view.show();
    QCheckBox& capsLock = *view.findChild<QCheckBox*>("mac-caps-lock-switch");
    EXPECT_FALSE(view.compatibilityDisclosure()->isChecked());
    EXPECT_EQ(view.compatibilityDisclosure()->text(), "兼容选项");
    EXPECT_FALSE(capsLock.isVisible());
    view.compatibilityDisclosure()->click();
    EXPECT_TRUE(capsLock.isVisible());
  }
}

TEST_F(InputPanes, EveryPaneReadsEveryPreferenceWhenMadeAndNotAfter) {
  store(Key::legacyKeyboardLayout, "english");
  store(Key::rememberWords, false);
  store(Key::mixedEnglish, "yes");  // not a truth value: the default
  store(Key::macCapsLockSwitchEnabled, true);
  storeLayout(R"({"collapsedCount":5,"expandedColumns":7,"expandedRows":8})");
  for (const auto pane : {InputSettingsPane::input, InputSettingsPane::appearance, InputSettingsPane::learning}) {
    InputSettingsView view(pane);
    store(Key::rememberWords, true);
    const auto& cells = view.cells();
    EXPECT_TRUE(cells.english);
    EXPECT_FALSE(cells.remember);
    EXPECT_TRUE(cells.mixedEnglish);
    EXPECT_TRUE(cells.capsLockSwitch);
    EXPECT_EQ(cells.candidateLayout, (DesktopCandidateLayout{5, 7, 8}));
    store(Key::rememberWords, false);
  }
}

TEST_F(InputPanes, EachPaneHoldsOnlyItsOwnSections) {
  InputSettingsView input(InputSettingsPane::input);
  EXPECT_EQ(headers(input), (QStringList{"键盘", "候选显示", "拼音纠错", "", "符号输入"}));
  EXPECT_EQ(input.findChild<QComboBox*>("mac-theme-mode"), nullptr);
  EXPECT_EQ(input.form().sections()[0]->rowTexts(),
            (QStringList{"系统键盘", "打开设置", "默认英文输入", "中英混输"}));
  EXPECT_EQ(input.form().sections()[2]->rowTexts(),
            (QStringList{"本地 MacBERT 辅助排序", "在本机结合附近文字辅助排序；上下文临时使用，不保存或上传。",
                         InputSettingsView::noSemanticModelNote}));

  InputSettingsView appearance(InputSettingsPane::appearance);
  EXPECT_TRUE(appearance.form().sections().empty());
  EXPECT_NE(appearance.findChild<QComboBox*>("mac-theme-mode"), nullptr);
  EXPECT_NE(appearance.findChild<QComboBox*>("mac-theme-accent"), nullptr);
  EXPECT_TRUE(appearance.findChildren<QCheckBox*>().empty());
  EXPECT_EQ(appearance.findChild<QComboBox*>("desktop-candidate-count"), nullptr);

  InputSettingsView learning(InputSettingsPane::learning);
  EXPECT_EQ(headers(learning), (QStringList{"输入记忆", "词库"}));
  EXPECT_EQ(learning.form().sections()[0]->rowTexts(),
            (QStringList{"学习常用词", "离线记录选词习惯，常用词逐渐前移。关闭后暂停学习并使用基础词库，已有记忆保留。"}));
  EXPECT_EQ(learning.form().sections()[1]->rowTexts(), (QStringList{"已学习词汇", "个人词库与快捷短语"}));
}

TEST_F(InputPanes, TheLearningLinksPushFreshPagesInsideTheStackAndBackReturns) {
  auto* pane = new InputSettingsView(InputSettingsPane::learning);
  SettingsNavigationStack stack(pane);
  stack.resize(560, 480);
  stack.show();
  EXPECT_FALSE(stack.backButton().isVisible());

  const struct {
    const char* link;
    bool (*isPage)(QWidget*);
  } cases[] = {
      {"open-learned-vocabulary",
       [](QWidget* top) { return dynamic_cast<OwnedPage<LearnedVocabularySettings, LearnedVocabularyView>*>(top) != nullptr; }},
      {"open-personal-lexicon",
       [](QWidget* top) { return dynamic_cast<OwnedPage<PersonalLexiconSettings, PersonalLexiconView>*>(top) != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    for (int visit = 0; visit < 2; ++visit) {
      pane->findChild<QCommandLinkButton*>(c.link)->click();
      EXPECT_EQ(stack.depth(), 2);
      EXPECT_TRUE(c.isPage(stack.top()));
      EXPECT_TRUE(stack.top()->isVisible());
      EXPECT_TRUE(stack.backButton().isVisible());
      QPointer<QWidget> pushed = stack.top();
      stack.backButton().click();
      EXPECT_EQ(stack.depth(), 1);
      EXPECT_EQ(stack.top(), pane);
      EXPECT_TRUE(pushed.isNull());
      EXPECT_FALSE(stack.backButton().isVisible());
    }
  }
}

TEST_F(InputPanes, ALinkOutsideAStackOpensNothing) {
  InputSettingsView learning(InputSettingsPane::learning);
  learning.findChild<QCommandLinkButton*>("open-learned-vocabulary")->click();
  for (const QWidget* widget : QApplication::allWidgets()) EXPECT_NE(widget->objectName(), "learned-vocabulary-list");
}

TEST_F(InputPanes, OpenSettingsStartsTheDesktopsKeyboardSettingsOrSaysThereIsNone) {
  const fs::path bin = home.root() / "bin";
  const fs::path empty = home.root() / "empty";
  const fs::path record = home.root() / "started.txt";
  fs::create_directories(bin);
  fs::create_directories(empty);
  std::ofstream(bin / "gnome-control-center") << "#!/bin/sh\necho \"$*\" >> '" << record.string() << "'\n";
  fs::permissions(bin / "gnome-control-center", fs::perms::owner_all);
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  auto read = [&] {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const QString missing = QString::fromUtf8(InputSettingsView::noKeyboardSettingsNote);
  auto notes = [&](const QWidget& view) {
    std::vector<const QLabel*> found;
    for (const auto* label : view.findChildren<QLabel*>()) {
      if (label->text() == missing) found.push_back(label);
    }
    return found;
  };

  InputSettingsView view(InputSettingsPane::input);
  view.resize(560, 800);
  view.show();
  QPushButton* open = nullptr;
  for (auto* candidate : view.findChildren<QPushButton*>()) {
    if (candidate->text() == "打开设置") open = candidate;
  }
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(notes(view).empty());

  // Nothing to start: the page says so, right below the button's row.
  ::setenv("PATH", empty.c_str(), 1);
  open->click();
  QApplication::processEvents();
  ASSERT_EQ(notes(view).size(), 1u);
  const QLabel& note = *notes(view).front();
  EXPECT_TRUE(note.isVisible());
  const int noteAt = note.mapTo(&view, QPoint(0, 0)).y();
  EXPECT_GT(noteAt, open->mapTo(&view, QPoint(0, 0)).y());
  EXPECT_LT(noteAt, toggle(view, "默认英文输入").mapTo(&view, QPoint(0, 0)).y());

  // Once a program is there it starts, and the note goes; a later miss shows it again, once.
  ::setenv("PATH", bin.c_str(), 1);
  open->click();
  EXPECT_TRUE(testing::pumpUntil([&] { return read() == "keyboard\n"; })) << read();
  EXPECT_FALSE(note.isVisible());
  ::setenv("PATH", empty.c_str(), 1);
  open->click();
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(notes(view).size(), 1u);
  EXPECT_TRUE(note.isVisible());
  EXPECT_EQ(read(), "keyboard\n");
}

TEST_F(InputPanes, AChoiceThatCannotBeStoredStaysShownAndNothingIsPosted) {
  // A folder where the defaults file belongs: every write fails.
  fs::create_directories(paths::defaultsFolder() / "standard.json");
  InputSettingsView view(InputSettingsPane::input);
  view.compatibilityDisclosure()->click();
  QCheckBox& capsLock = *view.findChild<QCheckBox*>("mac-caps-lock-switch");
  capsLock.click();
  EXPECT_TRUE(capsLock.isChecked());
  EXPECT_TRUE(view.cells().capsLockSwitch);
  toggle(view, "中英混输").click();
  EXPECT_FALSE(view.cells().mixedEnglish);
  QComboBox& rows = picker(view, "desktop-candidate-rows");
  rows.setCurrentIndex(rows.findData(4));
  EXPECT_EQ(view.cells().candidateLayout, (DesktopCandidateLayout{6, 6, 4}));
  EXPECT_EQ(posted, 0);
}

}  // namespace
}  // namespace quillix

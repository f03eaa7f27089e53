#include "app/settings/learning/lexicon/personal_lexicon_view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <QMenu>

#include "app/coordination/personal_lexicon_location.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "testing/app/offscreen_application.h"
#include "testing/app/page_driving.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::phraseEntry;
using testing::wordEntry;

class LexiconView : public ::testing::Test {
 protected:
  void store(std::vector<PersonalLexicon::Entry> entries) {
    PersonalLexiconStore(PersonalLexiconLocation::directory().value()).save({1, std::move(entries), std::nullopt});
  }
  void show() {
    view.resize(440, 520);
    view.show();
    ASSERT_TRUE(testing::pumpUntil([&] { return page.loaded() && !page.busy(); }));
  }
  QListWidget& list() { return *view.findChild<QListWidget*>("personal-lexicon-list"); }
  QString lineOf(const QString& identifier) {
    const auto rows = testing::rowsWithIdentifier(list(), identifier);
    return rows.size() == 1 ? testing::textsOfRow(list(), rows[0]).join("|") : QString("%1 rows").arg(rows.size());
  }
  // The buttons inside the list are rows' widgets; the others are found by name.
  QPushButton& button(const char* name) {
    const auto rows = testing::rowsWithIdentifier(list(), name);
    if (!rows.empty()) return *qobject_cast<QPushButton*>(list().itemWidget(rows.front()));
    return *view.findChild<QPushButton*>(name);
  }

  QApplication& application = testing::offscreenApplication();
  testing::TemporaryHome home;
  std::set<std::string> syllables = {"ni", "hao", "ming", "tian"};
  PersonalLexiconSettings page{nullptr, [this] { return syllables; }};
  PersonalLexiconView view{page};
};

TEST_F(LexiconView, AnEmptyLexiconShowsBothSectionsEmptyAndNoExport) {
  EXPECT_FALSE(button("add-personal-word").isEnabled());
  show();
  EXPECT_EQ(lineOf("personal-empty-word"), "暂无内容");
  EXPECT_EQ(lineOf("personal-empty-phrase"), "暂无内容");
  EXPECT_TRUE(button("add-personal-word").isEnabled());
  EXPECT_TRUE(button("add-personal-phrase").isEnabled());
  EXPECT_TRUE(button("import-personal-lexicon").isEnabled());
  EXPECT_FALSE(button("export-personal-lexicon").isEnabled());
  EXPECT_TRUE(testing::grabToPng(view, "personal-lexicon-empty"));
}

TEST_F(LexiconView, BothKindsAreListedByTriggerAndFilteredBySearch) {
  store({wordEntry(1, "ni hao", "你好"), phraseEntry(2, "dz", "北京市海淀区中关村大街一号，邮编 100080，电话 010-12345678"),
         wordEntry(3, "ming tian", "明天")});
  show();
  EXPECT_EQ(lineOf("personal-entry-ni hao"), "你好|ni hao");
  EXPECT_EQ(lineOf("personal-entry-dz").section('|', 1), "dz");
  EXPECT_TRUE(button("export-personal-lexicon").isEnabled());
  EXPECT_TRUE(testing::grabToPng(view, "personal-lexicon-both-kinds"));

  view.findChild<QLineEdit*>("personal-lexicon-search")->setText("MING");
  EXPECT_EQ(lineOf("personal-entry-ming tian"), "明天|ming tian");
  EXPECT_EQ(lineOf("personal-entry-ni hao"), "0 rows");
  EXPECT_EQ(lineOf("personal-empty-phrase"), "没有匹配项");
}

TEST_F(LexiconView, AFailedSaveRaisesTheAlertWhichClearsTheMessage) {
  store({phraseEntry(1, "aa", "一"), phraseEntry(2, "bb", "二")});
  show();
  const auto file = PersonalLexiconLocation::directory().value() / PersonalLexiconStore::fileName;
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "blocked");
  for (QListWidgetItem* row : testing::rowsWithIdentifier(list(), "personal-entry-aa")) row->setSelected(true);
  for (QListWidgetItem* row : testing::rowsWithIdentifier(list(), "personal-entry-bb")) row->setSelected(true);
  view.deleteSelected();
  ASSERT_TRUE(testing::pumpUntil([&] { return view.alert() != nullptr && !page.busy(); }));
  EXPECT_EQ(view.alert()->windowTitle(), "个人词库");
  EXPECT_EQ(view.alert()->text(), PersonalLexiconSettings::saveFailedText);
  EXPECT_EQ(lineOf("personal-entry-aa"), "一|aa");
  EXPECT_EQ(lineOf("personal-entry-bb"), "二|bb");
  view.alert()->buttons().front()->click();
  ASSERT_TRUE(testing::pumpUntil([&] { return !page.message(); }));
}

TEST_F(LexiconView, TheRowsContextMenuDeletesThatEntry) {
  store({phraseEntry(1, "aa", "一"), phraseEntry(2, "bb", "二")});
  show();
  QListWidgetItem* row = testing::rowsWithIdentifier(list(), "personal-entry-aa").at(0);
  emit list().customContextMenuRequested(list().visualItemRect(row).center());
  auto* menu = view.findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().front()->text(), "删除");
  menu->actions().front()->trigger();
  ASSERT_TRUE(testing::pumpUntil([&] { return !page.busy() && page.lexicon().entries.size() == 1; }));
  EXPECT_EQ(lineOf("personal-entry-aa"), "0 rows");
  EXPECT_EQ(lineOf("personal-entry-bb"), "二|bb");
}

TEST_F(LexiconView, TheEditorWaitsForItsSaveAndKeepsTheSheetOpenOnRefusal) {
  store({phraseEntry(1, "dz", "地址")});
  show();
  struct Case {
    const char* name;
    PersonalLexicon::Kind kind;
    const char* text;
    const char* trigger;
    bool enabled;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"blank text", PersonalLexicon::Kind::phrase, " \n ", "yx", false, false},
      {"no trigger", PersonalLexicon::Kind::phrase, "邮箱", "", false, false},
      {"trigger of spaces", PersonalLexicon::Kind::phrase, "邮箱", "   ", true, false},
      {"duplicate phrase", PersonalLexicon::Kind::phrase, "地址", "dz", true, false},
      {"word in capitals", PersonalLexicon::Kind::word, "明天", "MING  TIAN", true, true},
      {"unknown syllable", PersonalLexicon::Kind::word, "明年", "ming nian", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.openEditor(PersonalLexiconSettings::newEntry(c.kind));
    PersonalEntryEditor& editor = *view.editor();
    editor.findChild<QPlainTextEdit*>("personal-text")->setPlainText(QString::fromUtf8(c.text));
    editor.findChild<QLineEdit*>("personal-trigger")->setText(QString::fromUtf8(c.trigger));
    auto* save = editor.findChild<QPushButton*>("save-personal-entry");
    EXPECT_EQ(save->isEnabled(), c.enabled);
    if (c.enabled) {
      save->click();
      if (c.saved) {
        EXPECT_FALSE(save->isEnabled());  // until the store answers
      }
      auto* error = editor.findChild<QLabel*>("personal-entry-error");
      ASSERT_TRUE(testing::pumpUntil([&] { return !view.editor() || !error->isHidden(); }));
      EXPECT_EQ(view.editor() == nullptr, c.saved);
      if (!c.saved) {
        EXPECT_EQ(error->text(), PersonalEntryEditor::refusedText);
        EXPECT_EQ(editor.findChild<QLineEdit*>("personal-trigger")->text(), QString::fromUtf8(c.trigger));
        if (c.kind == PersonalLexicon::Kind::phrase) {
          EXPECT_TRUE(testing::grabToPng(editor, "personal-editor-phrase-error"));
        }
      }
    }
    if (view.editor()) {
      view.editor()->reject();
      ASSERT_TRUE(testing::pumpUntil([&] { return !view.editor(); }));
    }
  }
  EXPECT_EQ(lineOf("personal-entry-ming tian"), "明天|ming tian");
}

TEST_F(LexiconView, TheEditorOfAWordShowsItsLabels) {
  show();
  view.openEditor(PersonalLexiconSettings::newEntry(PersonalLexicon::Kind::word));
  PersonalEntryEditor& editor = *view.editor();
  EXPECT_EQ(editor.width(), 460);
  EXPECT_EQ(editor.findChild<QLineEdit*>("personal-trigger")->placeholderText(), "如 ming tian");
  EXPECT_EQ(editor.findChild<QPlainTextEdit*>("personal-text")->accessibleName(), "词语");
  EXPECT_TRUE(testing::grabToPng(editor, "personal-editor-word"));
}

}  // namespace
}  // namespace quillix

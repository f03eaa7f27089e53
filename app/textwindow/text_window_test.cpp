#include "app/textwindow/text_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/textwindow/main_queue_pump.h"
#include "app/textwindow/system_candidate_list.h"
#include "app/textwindow/text_window_editor.h"
#include "platform/dispatch/main_queue.h"
#include "testing/app/offscreen_application.h"
#include "testing/live_engine_harness.h"

namespace quillix {
namespace {

class TextWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::offscreenApplication(); }

  testing::LiveEngineHarness harness;
  TextWindow window{environment()};

  TextWindowTest() {
    window.show();
    window.editor().setFocus();
  }

  TextWindow::Environment environment() {
    TextWindow::Environment environment;
    environment.makeEngine = [this](EngineOptions options) {
      return harness.make(std::move(options));
    };
    return environment;
  }

  void press(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&window.editor(), &event);
  }
  void type(const QString& letters) {
    for (const auto letter : letters) press(Qt::Key_A + (letter.unicode() - 'a'), QString(letter));
  }
  static QWidget* panelWindow() {
    for (auto* widget : QApplication::topLevelWidgets()) {
      if (widget->windowTitle() == QString::fromUtf8("墨舟输入法候选词") && widget->isVisible()) return widget;
    }
    return nullptr;
  }
};

TEST_F(TextWindowTest, PinyinShowsThePanelAtTheCaretAndSpaceCommitsChinese) {
  type("nihao");
  EXPECT_EQ(window.editor().markedText(), QString::fromUtf8("ni hao"));
  auto* panel = panelWindow();
  ASSERT_NE(panel, nullptr);
  const auto caret = window.editor().cursorRect(window.editor().textCursor());
  const auto caretOnScreen = window.editor().viewport()->mapToGlobal(caret.bottomLeft());
  EXPECT_NEAR(panel->geometry().left(), caretOnScreen.x(), 40);
  EXPECT_NEAR(panel->geometry().top(), caretOnScreen.y(), 40);
  EXPECT_FALSE(window.systemCandidates().isVisible());

  press(Qt::Key_Space, " ");
  EXPECT_EQ(window.editor().toPlainText(), QString::fromUtf8("你好"));
  EXPECT_EQ(window.editor().markedText(), QString());
  EXPECT_EQ(panelWindow(), nullptr);
}

TEST_F(TextWindowTest, ReturnWhileComposingPutsTheLetters) {
  type("nihao");
  press(Qt::Key_Return, "\r");
  EXPECT_EQ(window.editor().toPlainText(), QString("nihao"));
}

TEST_F(TextWindowTest, KeysTheInputMethodDeclinesReachTheEditor) {
  type("ni");
  press(Qt::Key_Space, " ");
  const auto committed = window.editor().toPlainText();
  press(Qt::Key_Return, "\r");
  EXPECT_EQ(window.editor().toPlainText(), committed + "\n");
  press(Qt::Key_A, "\x01", Qt::ControlModifier);
  EXPECT_EQ(window.editor().textCursor().selectedText().size(), committed.size() + 1);
  press(Qt::Key_Backspace, "\b");
  EXPECT_EQ(window.editor().toPlainText(), QString());
}

TEST_F(TextWindowTest, LosingTheFocusCommitsWhatIsComposed) {
  type("hao");
  window.host().blur();
  EXPECT_EQ(window.editor().toPlainText(), QString("hao"));
  EXPECT_EQ(window.controller()->input(), nullptr);
}

TEST(MainQueuePump, TheEventLoopRunsMainQueueWork) {
  testing::offscreenApplication();
  MainQueuePump pump;
  bool ran = false;
  bool delayedRan = false;
  dispatch::MainQueue::shared().async([&] { ran = true; });
  dispatch::MainQueue::shared().after(dispatch::seconds(0.01), [&] { delayedRan = true; });
  QElapsedTimer waited;
  waited.start();
  while (!(ran && delayedRan) && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(delayedRan);
}

TEST_F(TextWindowTest, TheMenuButtonShowsTheInputMenuAndLeavesTheEditorItsSession) {
  type("ni");
  press(Qt::Key_Space, " ");
  auto& menu = *window.menuButton().menu();
  emit menu.aboutToShow();
  const auto actions = menu.actions();
  ASSERT_EQ(actions.size(), 6);
  EXPECT_EQ(actions[0]->text().toStdString(), "英文输入");
  EXPECT_EQ(window.menuButton().focusPolicy(), Qt::NoFocus);

  // Emitted directly: an off-screen window may not be exposed yet, and
  // its menu's actions then refuse to trigger.
  emit actions[0]->triggered();
  ASSERT_NE(window.controller()->input(), nullptr);
  EXPECT_TRUE(window.controller()->input()->english());
  emit menu.aboutToShow();
  EXPECT_TRUE(menu.actions()[0]->isChecked());
}

}  // namespace
}  // namespace quillix

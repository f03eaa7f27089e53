#include "app/textwindow/qt_pasteboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include "testing/app/offscreen_application.h"

namespace quillix {
namespace {

class QtPasteboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::offscreenApplication(); }
  void SetUp() override {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QApplication::processEvents();
  }

  // What another application's copy looks like to this process.
  static void copiedElsewhere(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QApplication::processEvents();
  }
};

TEST_F(QtPasteboardTest, CountsChangesAndReadsText) {
  QtPasteboard board;
  const std::int64_t start = board.changeCount();
  auto* text = new QMimeData;
  text->setText("别处复制");
  copiedElsewhere(text);
  EXPECT_EQ(board.changeCount(), start + 1);
  EXPECT_TRUE(board.hasPlainText());
  EXPECT_EQ(board.plainText(), "别处复制");
  EXPECT_FALSE(board.concealed());

  EXPECT_TRUE(board.clearAndSet("自己写的"));
  EXPECT_EQ(board.changeCount(), start + 2) << "counted before the write returns";
  QApplication::processEvents();
  EXPECT_EQ(board.changeCount(), start + 2) << "and not again when its notice arrives";

  auto* image = new QMimeData;
  image->setData("image/png", QByteArray("png"));
  copiedElsewhere(image);
  EXPECT_EQ(board.changeCount(), start + 3);
  EXPECT_FALSE(board.hasPlainText());
  EXPECT_EQ(board.plainText(), std::nullopt);
}

TEST_F(QtPasteboardTest, APasswordManagersHintConceals) {
  QtPasteboard board;
  auto* secret = new QMimeData;
  secret->setText("hunter2");
  secret->setData("x-kde-passwordManagerHint", QByteArray("secret"));
  copiedElsewhere(secret);
  EXPECT_TRUE(board.concealed());
}

TEST_F(QtPasteboardTest, WhereWritesNeedFocusNoneIsTriedWithoutAFocusedWindow) {
  struct Case {
    const char* name;
    bool writesNeedFocus;
    bool focusedWindow;
    bool written;
  };
  const Case cases[] = {
      {"focus not needed, no window", false, false, true},
      {"focus needed, no window", true, false, false},
      {"focus needed, a focused window", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    if (c.focusedWindow) {
      window.show();
      window.activateWindow();
      QApplication::processEvents();
    }
    ASSERT_EQ(QGuiApplication::focusWindow() != nullptr, c.focusedWindow);
    QtPasteboard board(c.writesNeedFocus);
    auto* before = new QMimeData;
    before->setText("用户的");
    copiedElsewhere(before);
    const std::int64_t start = board.changeCount();

    EXPECT_EQ(board.clearAndSet("收到的"), c.written);
    QApplication::processEvents();
    EXPECT_EQ(board.changeCount(), start + (c.written ? 1 : 0));
    EXPECT_EQ(board.plainText(), c.written ? "收到的" : "用户的") << "a dropped write must not read as ours";

    auto* after = new QMimeData;
    after->setText("又复制");
    copiedElsewhere(after);
    EXPECT_EQ(board.changeCount(), start + (c.written ? 2 : 1));
    EXPECT_EQ(board.plainText(), "又复制");
  }
}

}  // namespace
}  // namespace quillix

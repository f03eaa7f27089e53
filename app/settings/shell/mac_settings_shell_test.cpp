#include "app/settings/shell/mac_settings_shell.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSplitterHandle>

#include "testing/app/offscreen_application.h"
#include "testing/app/page_driving.h"

namespace quillix {
namespace {

using Visibility = MacSettingsShell::ColumnVisibility;

class Shell : public ::testing::Test {
 protected:
  Shell() {
    detail->setFixedSize(120, 40);
    shell.resize(760, 560);
    shell.show();
    testing::pumpUntil([&] { return shell.isVisible(); });
  }

  // Drags the divider by `dx` as a mouse would.
  void drag(int dx) {
    QSplitterHandle* handle = shell.splitter().handle(1);
    const QPoint start = handle->rect().center();
    const QPoint end = start + QPoint(dx, 0);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
    QCoreApplication::processEvents();
  }
  int sidebarWidth() const { return shell.splitter().sizes().front(); }

  QApplication& application = testing::offscreenApplication();
  QListWidget* sidebar = new QListWidget();
  QLabel* detail = new QLabel("detail");
  MacSettingsShell shell{"输入设置", sidebar, detail};
};

TEST_F(Shell, TheToolbarButtonMovesBetweenHiddenAndShownFromAnyValue) {
  EXPECT_EQ(shell.columnVisibility(), Visibility::all);
  EXPECT_TRUE(shell.sidebarColumn().isVisible());
  EXPECT_EQ(shell.toggleButton().text(), "侧栏");
  EXPECT_EQ(shell.toggleButton().accessibleName(), "显示或隐藏侧栏");
  EXPECT_FALSE(shell.toggleButton().icon().isNull());
  EXPECT_TRUE(shell.toolbar().autoFillBackground());

  shell.toggleButton().click();
  EXPECT_EQ(shell.columnVisibility(), Visibility::detailOnly);
  EXPECT_FALSE(shell.sidebarColumn().isVisible());
  EXPECT_TRUE(testing::grabToPng(shell, "settings-shell-sidebar-hidden"));
  shell.toggleButton().click();
  EXPECT_EQ(shell.columnVisibility(), Visibility::all);
  EXPECT_TRUE(shell.sidebarColumn().isVisible());

  // Values the split view's own controls may leave.
  for (const Visibility other : {Visibility::automatic, Visibility::doubleColumn, Visibility::all}) {
    shell.setColumnVisibility(other);
    EXPECT_TRUE(shell.sidebarColumn().isVisible());
    shell.toggleButton().click();
    EXPECT_EQ(shell.columnVisibility(), Visibility::detailOnly);
  }
}

TEST_F(Shell, TheSidebarOpensAtItsIdealWidthAndDraggingKeepsItWithinItsBounds) {
  EXPECT_EQ(sidebarWidth(), 165);
  const struct {
    int dx;
    int width;
  } drags[] = {{-100, 155}, {300, 190}, {-20, 170}, {-400, 155}};
  for (const auto& d : drags) {
    SCOPED_TRACE(d.dx);
    drag(d.dx);
    EXPECT_EQ(sidebarWidth(), d.width);
    EXPECT_TRUE(shell.sidebarColumn().isVisible());
  }
}

TEST_F(Shell, TheDetailFillsItsColumnFromTheTopLeadingCornerOverTheWindowColour) {
  // A content that cannot grow sits in the corner.
  EXPECT_EQ(detail->geometry(), QRect(0, 0, 120, 40));
  EXPECT_EQ(shell.detailColumn().backgroundRole(), QPalette::Window);
  EXPECT_TRUE(shell.detailColumn().autoFillBackground());

  // One that can is given the whole column, also after the window grows and
  // after the sidebar is hidden.
  auto* filling = new QLabel("filling");
  shell.setDetail(filling);
  EXPECT_EQ(filling->geometry(), shell.detailColumn().rect());
  shell.resize(900, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(filling->geometry(), shell.detailColumn().rect());
  shell.toggleSidebar();
  QCoreApplication::processEvents();
  EXPECT_EQ(shell.detailColumn().width(), shell.width());
  EXPECT_EQ(filling->geometry(), shell.detailColumn().rect());
}

TEST_F(Shell, TheContentNeverShrinksBelowItsMinimum) {
  shell.resize(300, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(shell.size(), QSize(650, 460));
  EXPECT_EQ(shell.title(), "输入设置");
}

}  // namespace
}  // namespace quillix

#include "app/frontend/panel/mac_candidate_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QImage>
#include <QPixmap>
#include <QWheelEvent>

#include "app/frontend/panel/candidate_surface.h"
#include "app/frontend/panel/candidate_table.h"
#include "app/frontend/panel/candidate_window.h"
#include "app/frontend/themes/mac_theme_preferences.h"
#include "platform/dispatch/main_queue.h"
#include "testing/app/fake_text_measurer.h"
#include "testing/app/offscreen_application.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

const testing::FakeTextMeasurer kMeasurer;
// A caret at (1400, 300) in y-up coordinates on a 1440 × 875 screen.
const QRectF kCaret(1400, 555, 0, 20);
const QRectF kMiddleCaret(200, 300, 0, 20);

std::vector<InputCandidate> candidates(int count, std::int64_t firstIndex = 0) {
  std::vector<InputCandidate> items;
  for (int i = 0; i < count; ++i) {
    InputCandidate item("c" + std::to_string(i), "", firstIndex + i);
    item.generation = 1;
    items.push_back(item);
  }
  return items;
}

class Panel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::offscreenApplication(); }

  testing::TemporaryHome home;
  AccessibilityDisplayOptions displayOptions;
  MacCandidatePanel panel{MacCandidatePanel::Environment{
      [] { return ScreenFrames{875, {{0, 0, 1440, 875}}}; }, [this] { return displayOptions; }, &kMeasurer}};
  std::vector<std::string> chosen;
  std::vector<std::int64_t> highlighted;
  std::vector<std::string> menus;
  int loads = 0;

  Panel() {
    panel.choose = [this](const InputCandidate& item) { chosen.push_back(item.text); };
    panel.highlight = [this](const InputCandidate& item) { highlighted.push_back(item.index); };
    panel.loadMore = [this] { ++loads; };
    panel.managementMenu = [this](const InputCandidate& item) {
      menus.push_back(item.text);
      return new QMenu();
    };
  }

  void showLine(std::vector<InputCandidate> items, std::int64_t selected = 0, std::int64_t offset = 0) {
    panel.show(std::move(items), selected, offset, false, kCaret, DesktopCandidateLayout(), false);
  }
  void showGrid(std::vector<InputCandidate> items, std::int64_t selected = 0,
                DesktopCandidateLayout layout = DesktopCandidateLayout(6, 6, 3)) {
    panel.show(std::move(items), selected, 0, true, kMiddleCaret, layout, false);
  }

  QWidget* cell(const std::string& label) const {
    for (QWidget* widget : panel.table().findChildren<QWidget*>("candidate-cell")) {
      if (widget->accessibleName() == QString::fromStdString(label)) return widget;
    }
    return nullptr;
  }
  QScrollBar& scrollBar() const { return *panel.window().findChild<QScrollArea*>("candidate-scroll")->verticalScrollBar(); }

  void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, point, panel.table().mapToGlobal(point), button, held, modifiers);
    QApplication::sendEvent(&panel.table(), &event);
  }
  QPointF centre(const std::string& label) const { return QRectF(cell(label)->geometry()).center(); }
};

TEST_F(Panel, IsAToolWindowThatNeverTakesTheKeyboard) {
  QWidget field;
  auto* edit = new QLineEdit(&field);
  field.show();
  QApplication::setActiveWindow(&field);
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);

  showLine(candidates(6));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(panel.window().isVisible());
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_NE(QApplication::activeWindow(), &panel.window());

  const Qt::WindowFlags flags = panel.window().windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(panel.window().windowType(), Qt::Tool);
  EXPECT_TRUE(panel.window().testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(panel.window().windowTitle(), QString::fromUtf8("墨舟输入法候选词"));
  EXPECT_EQ(panel.window().accessibleName(), QString::fromUtf8("墨舟输入法候选词"));
}

TEST_F(Panel, TheLineGoesAboveTheCaretAndInsideTheScreen) {
  showLine(candidates(6));
  // Six cells of 22 + 28, their spacing and the chrome; above the caret,
  // pushed left.
  EXPECT_EQ(panel.desiredSize(), (PanelSize{6 * 54 + 36, 42}));
  EXPECT_EQ(panel.window().geometry(), QRect(1434 - 360, 875 - (324 + 42), 360, 42));
  auto* chevron = panel.window().findChild<QToolButton*>("candidate-chevron");
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->size(), QSize(24, 24));
  EXPECT_EQ(chevron->accessibleName(), QString::fromUtf8("展开候选词"));
  showGrid(candidates(6));
  EXPECT_EQ(chevron->accessibleName(), QString::fromUtf8("收起候选词"));
  EXPECT_TRUE(panel.expandedNaturalWidths());
  // The collapsed line drops the grid's widths.
  showLine(candidates(6));
  EXPECT_FALSE(panel.expandedNaturalWidths());

  // Moved to a caret on no screen: hidden.
  panel.reposition(QRectF(5000, 300, 0, 20));
  EXPECT_FALSE(panel.window().isVisible());
}

TEST_F(Panel, TheChevronAsksToToggleAndSingleColumnModeHasNone) {
  int toggles = 0;
  panel.toggle = [&] { ++toggles; };
  showLine(candidates(6));
  auto* chevron = panel.window().findChild<QToolButton*>("candidate-chevron");
  chevron->click();
  EXPECT_EQ(toggles, 1);
  // The chevron changes nothing by itself.
  EXPECT_EQ(chevron->accessibleName(), QString::fromUtf8("展开候选词"));

  panel.show(candidates(3), 0, 0, true, kMiddleCaret, DesktopCandidateLayout(), true);
  EXPECT_TRUE(chevron->isHidden());
  EXPECT_EQ(panel.referenceHeight(), 60);
  // One candidate a row, one row in view.
  EXPECT_NE(cell("第1行，第1列，c0"), nullptr);
  EXPECT_EQ(cell("第1行，第2列，c1"), nullptr);
  scrollBar().setValue(96);
  EXPECT_NE(cell("第3行，第1列，c2"), nullptr);
}

TEST_F(Panel, RepositionMovesTheVisiblePanelWithoutLayingItOutAgain) {
  showLine(candidates(6));
  panel.reposition(QRectF(100, 300, 0, 20));
  EXPECT_EQ(panel.window().geometry(), QRect(100, 324, 360, 42));
  EXPECT_TRUE(panel.window().isVisible());
}

TEST_F(Panel, AnEmptyListHidesThePanelAndForgetsThePressAndTheWidths) {
  showGrid(candidates(12));
  ASSERT_TRUE(panel.expandedNaturalWidths());
  mouse(QEvent::MouseButtonPress, centre("第1行，第1列，c0"));
  ASSERT_TRUE(panel.table().pendingPress());

  panel.show({}, 0, 0, true, kMiddleCaret, DesktopCandidateLayout(6, 6, 3), false);
  EXPECT_FALSE(panel.window().isVisible());
  EXPECT_FALSE(panel.table().pendingPress());
  EXPECT_FALSE(panel.expandedNaturalWidths());
}

TEST_F(Panel, TheGridKeepsItsScrollPositionUntilTheSelectionMoves) {
  // Ten rows of six, three in view.
  showGrid(candidates(60), 0);
  ASSERT_EQ(scrollBar().value(), 0);
  scrollBar().setValue(96);
  highlighted.clear();
  const std::int64_t selection = panel.selected();
  showGrid(candidates(60), selection);
  EXPECT_EQ(scrollBar().value(), 96);

  showGrid(candidates(60), 54);
  // Row 9 at the bottom of the three rows in view.
  EXPECT_EQ(scrollBar().value(), 10 * 48 - 3 * 48);
  EXPECT_NE(cell("第10行，第1列，c54"), nullptr);
  // Laying out scrolled the grid, which reports nothing.
  EXPECT_TRUE(highlighted.empty());
}

TEST_F(Panel, DigitsShowOnTheSelectionsRowOfTheGridAndOnTheWholeLine) {
  std::vector<InputCandidate> items = candidates(12);
  items[1].index = kClipboardSuggestionIndex;
  showGrid(items, 8);
  const auto digitShown = [&](const std::string& label) {
    QWidget* found = cell(label);
    return found != nullptr && !found->findChild<QLabel*>("candidate-shortcut")->isHidden();
  };
  EXPECT_FALSE(digitShown("第1行，第1列，c0"));
  EXPECT_TRUE(digitShown("第2行，第1列，c6"));
  EXPECT_TRUE(digitShown("第2行，第6列，c11"));
  EXPECT_EQ(cell("第2行，第3列，c8")->findChild<QLabel*>("candidate-shortcut")->text(), "3");

  showLine(items, 0);
  EXPECT_TRUE(digitShown("第1行，第1列，c0"));
  EXPECT_FALSE(digitShown("第1行，第2列，c1"));
  EXPECT_TRUE(digitShown("第1行，第6列，c5"));
  EXPECT_EQ(cell("第1行，第2列，c1")->accessibleDescription(), QString::fromUtf8("点击粘贴；删除键隐藏"));
  EXPECT_EQ(cell("第1行，第1列，c0")->accessibleDescription(), QString::fromUtf8("右键管理候选词频"));
  EXPECT_EQ(cell("第1行，第1列，c0")->toolTip(), "c0");
}

TEST_F(Panel, TheSelectedCellIsSetInMediumWeight) {
  showLine(candidates(6), 2, 0);
  EXPECT_EQ(cell("第1行，第3列，c2")->findChild<QLabel*>("candidate-text")->font().weight(), QFont::Medium);
  EXPECT_EQ(cell("第1行，第1列，c0")->findChild<QLabel*>("candidate-text")->font().weight(), QFont::Normal);
  // The line starts at the offset.
  showLine(candidates(12), 7, 6);
  EXPECT_NE(cell("第1行，第2列，c7"), nullptr);
}

// Each key refills the line's cells in place with other rows: a cell's
// label shows its own text, elided to the width the cell now has.
TEST_F(Panel, ARefilledCellLaysItsTextOutForItsNewWidth) {
  const std::string longText = "一个很长很长很长很长很长很长很长很长很长的候选词";
  const std::vector<std::vector<std::string>> lines = {{"c0", "c1", "c2", "c3", "c4", "c5"},
                                                       {"d0", "d1", "d2", "d3", "d4", "d5"},
                                                       {longText, "c1", "c2", "c3", "c4", "c5"},
                                                       {"短", "c1", longText, "c3", "c4", "c5"},
                                                       {longText, "c1", "c2", "c3", "c4", "c5"}};
  for (std::size_t shown = 0; shown < lines.size(); ++shown) {
    SCOPED_TRACE(shown);
    std::vector<InputCandidate> items;
    for (const auto& text : lines[shown]) {
      items.emplace_back(text, "", static_cast<std::int64_t>(items.size()));
      items.back().generation = 1;
    }
    showLine(items);
    for (std::size_t column = 0; column < items.size(); ++column) {
      const std::string& text = lines[shown][column];
      QWidget* found = cell("第1行，第" + std::to_string(column + 1) + "列，" + text);
      ASSERT_NE(found, nullptr) << text;
      const auto* label = found->findChild<QLabel*>("candidate-text");
      EXPECT_EQ(label->width(), std::max(found->width() - 22, 1)) << text;
      EXPECT_EQ(label->text(),
                label->fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, label->width()))
          << text;
    }
  }
}

TEST_F(Panel, OnlyAReleaseNearThePressOnTheSameCellCommits) {
  showLine(candidates(6));
  const QPointF first = centre("第1行，第1列，c0");
  const QPointF second = centre("第1行，第2列，c1");
  const struct {
    std::string name;
    QPointF release;
    std::vector<std::string> chosen;
  } cases[] = {
      {"a click", first + QPointF(3, 0), {"c0"}},
      {"beyond 4 points", first + QPointF(3, 3), {}},
      {"over another cell", second, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chosen.clear();
    mouse(QEvent::MouseButtonPress, first);
    mouse(QEvent::MouseButtonRelease, c.release);
    EXPECT_EQ(chosen, c.chosen);
  }
  // The wheel drops the press.
  mouse(QEvent::MouseButtonPress, first);
  QWheelEvent wheel(first, panel.table().mapToGlobal(first), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&panel.table(), &wheel);
  EXPECT_FALSE(panel.table().pendingPress());

  // A drag beyond 4 points drops the press even when it comes back.
  chosen.clear();
  mouse(QEvent::MouseButtonPress, first);
  mouse(QEvent::MouseMove, first + QPointF(0, 5));
  EXPECT_FALSE(panel.table().pendingPress());
  mouse(QEvent::MouseButtonRelease, first);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(Panel, AClickCommitsNothingWhenTheRowsChangedUnderIt) {
  showLine(candidates(6));
  const QPointF first = centre("第1行，第1列，c0");
  mouse(QEvent::MouseButtonPress, first);
  std::vector<InputCandidate> refreshed = candidates(6);
  refreshed[0].generation = 2;
  showLine(refreshed);
  mouse(QEvent::MouseButtonRelease, first);
  EXPECT_TRUE(chosen.empty());

  mouse(QEvent::MouseButtonPress, first);
  panel.hide();
  mouse(QEvent::MouseButtonRelease, first);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(Panel, SecondaryAndControlClicksOpenTheCellsMenuAndNeverCommit) {
  showLine(candidates(6));
  const QPointF second = centre("第1行，第2列，c1");
  mouse(QEvent::MouseButtonPress, second, Qt::RightButton);
  QContextMenuEvent request(QContextMenuEvent::Mouse, second.toPoint(), panel.table().mapToGlobal(second.toPoint()));
  QApplication::sendEvent(&panel.table(), &request);
  mouse(QEvent::MouseButtonRelease, second, Qt::RightButton);
  EXPECT_EQ(menus, (std::vector<std::string>{"c1"}));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  menu->close();

  mouse(QEvent::MouseButtonPress, centre("第1行，第3列，c2"), Qt::LeftButton, Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, centre("第1行，第3列，c2"), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(menus, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_TRUE(chosen.empty());
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

TEST_F(Panel, ScrollingTheSelectionOutOfViewMovesItToAVisibleRow) {
  showGrid(candidates(60), 2);
  scrollBar().setValue(4 * 48);
  // Rows 4 to 6 in view: the selection moves down into row 4, same column.
  EXPECT_EQ(highlighted, (std::vector<std::int64_t>{26}));
  EXPECT_EQ(panel.selected(), 26);
  EXPECT_NE(cell("第5行，第3列，c26"), nullptr);
  scrollBar().setValue(0);
  EXPECT_EQ(highlighted, (std::vector<std::int64_t>{26, 14}));
}

TEST_F(Panel, MoreIsAskedForOnlyOnceTheGridHoldsAPage) {
  // Three rows in view of six columns: a page is 18.
  showGrid(candidates(17), 0);
  scrollBar().setValue(scrollBar().maximum());
  EXPECT_EQ(loads, 0);
  showGrid(candidates(30), 0);
  scrollBar().setValue(scrollBar().maximum());
  EXPECT_EQ(loads, 1);
}

TEST_F(Panel, TheSurfaceIsOpaqueWhenTheDisplayAsksForIt) {
  CandidateSurface& surface = panel.surface();
  EXPECT_TRUE(surface.usesTranslucency());
  EXPECT_DOUBLE_EQ(surface.backgroundAlpha(), 0.94);
  EXPECT_DOUBLE_EQ(surface.borderAlpha(), 0.28);
  const struct {
    std::optional<bool> reduce, contrast;
    AccessibilityDisplayOptions options;
    bool translucent;
  } cases[] = {
      {true, std::nullopt, {}, false},
      {std::nullopt, true, {}, false},
      {false, false, {true, true}, true},
      {std::nullopt, std::nullopt, {true, false}, false},
      {std::nullopt, std::nullopt, {false, true}, false},
      {std::nullopt, std::nullopt, {}, true},
  };
  for (const auto& c : cases) {
    displayOptions = c.options;
    surface.refreshColors(c.reduce, c.contrast);
    EXPECT_EQ(surface.usesTranslucency(), c.translucent);
    EXPECT_DOUBLE_EQ(surface.backgroundAlpha(), c.translucent ? 0.94 : 1);
    EXPECT_DOUBLE_EQ(surface.borderAlpha(), c.translucent ? 0.28 : 0.7);
    EXPECT_NEAR(surface.background().alphaF(), c.translucent ? 0.94 : 1, 1e-3);
  }
}

TEST_F(Panel, AThemeChangeReachesTheOpenPanel) {
  showLine(candidates(6));
  EXPECT_FALSE(MacThemePreferences::drawsDark(panel.window()));
  defaults::Defaults standard = defaults::Defaults::standard();
  MacThemePreferences::write({MacTheme::Mode::dark, MacTheme::Accent::violet}, standard);
  dispatch::MainQueue::shared().drain();
  EXPECT_TRUE(MacThemePreferences::drawsDark(panel.window()));
  EXPECT_NEAR(panel.surface().background().redF(), 0.1, 1e-3);
  EXPECT_NE(cell("第1行，第1列，c0"), nullptr);
}

TEST_F(Panel, ADarkPanelShowsItsSurfaceBehindTheCells) {
  defaults::Defaults standard = defaults::Defaults::standard();
  MacThemePreferences::write({MacTheme::Mode::dark, MacTheme::Accent::rose}, standard);
  MacCandidatePanel dark{MacCandidatePanel::Environment{[] { return ScreenFrames{875, {{0, 0, 1440, 875}}}; },
                                                        defaultDisplayOptions, &kMeasurer}};
  dark.show(candidates(12), 8, 0, false, kMiddleCaret, DesktopCandidateLayout(6, 6, 3), false);
  dark.show(candidates(12), 8, 0, true, kMiddleCaret, DesktopCandidateLayout(6, 6, 3), false);
  const QImage image = dark.window().grab().toImage();
  // Inside an unselected cell, away from its text.
  const QPoint inside = dark.table().mapTo(&dark.window(), QPoint(6, 6));
  EXPECT_LT(image.pixelColor(inside).lightnessF(), 0.3);
}

}  // namespace
}  // namespace quillix

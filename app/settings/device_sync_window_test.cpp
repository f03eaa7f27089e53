#include "app/settings/device_sync_window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "app/frontend/themes/mac_theme_palette.h"
#include "app/frontend/themes/mac_theme_preferences.h"
#include "app/settings/archive/activity_archive_view.h"
#include "app/settings/devices/device_sync_view_identifiers.h"
#include "app/settings/devices/mac_device_sync_view.h"
#include "app/settings/learning/rows/list_rows.h"
#include "app/settings/mac_settings_view.h"
#include "app/settings/panes/input_help_view.h"
#include "app/settings/panes/input_settings_view.h"
#include "app/settings/settings_navigation_stack.h"
#include "testing/app/device_sync_model_fixture.h"
#include "testing/app/offscreen_application.h"
#include "testing/app/page_driving.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using Page = MacSettingsPage;

// The process's settings window, in a temporary home; every test runs in a
// process of its own, so each starts without a window and on the input page.
class SettingsWindow : public ::testing::Test {
 protected:
  // The process's device model reads its session on a worker at each show:
  // it is done before the home goes.
  ~SettingsWindow() override {
    EXPECT_TRUE(testing::pumpUntil([] { return !DeviceSyncModel::shared().busy(); }));
  }

  DeviceSyncWindow& settings = DeviceSyncWindow::shared();

  QWidget& window() const { return *settings.window(); }
  MacSettingsView& root() const {
    return *dynamic_cast<MacSettingsView*>(window().findChild<QWidget*>("mac-settings-root"));
  }
  QListWidget& sidebar() const { return root().sidebar(); }
  QString title() const { return root().shell().title(); }
  QWidget* detail() const { return root().shell().detail(); }
  std::vector<int> selectedRows() const {
    std::vector<int> rows;
    for (const auto* item : sidebar().selectedItems()) rows.push_back(sidebar().row(item));
    return rows;
  }
  // A new window's size, with its frame centred on the primary screen's available area.
  void expectNewlyPlaced() const {
    EXPECT_EQ(window().size(), QSize(760, 560));
    EXPECT_EQ(window().frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
  }
  void storeTheme(MacTheme::Mode mode, MacTheme::Accent accent = MacTheme::Accent::rose) {
    defaults::Defaults standard = defaults::Defaults::standard();
    MacThemePreferences::write(MacTheme{mode, accent}, standard);
    // Both observers run on the main queue.
    dispatch::MainQueue::shared().drain();
    QCoreApplication::processEvents();
  }
  QColor tintOf(const QWidget& widget) const { return widget.palette().color(QPalette::Highlight); }
  // The pane shown, by kind.
  std::string paneKind() const {
    QWidget* shown = detail();
    if (auto* pane = dynamic_cast<InputSettingsView*>(shown)) {
      return pane->pane() == InputSettingsPane::input ? "input" : "appearance";
    }
    if (auto* stack = dynamic_cast<SettingsNavigationStack*>(shown)) {
      auto* pane = dynamic_cast<InputSettingsView*>(stack->top());
      return pane && pane->pane() == InputSettingsPane::learning ? "learning" : "pushed";
    }
    if (dynamic_cast<MacDeviceSyncView*>(shown)) return "devices";
    if (dynamic_cast<ActivityArchiveView*>(shown)) return "archive";
    if (dynamic_cast<InputHelpView*>(shown)) return "help";
    return "none";
  }
  void close() {
    QPointer<QWidget> closing = settings.window();
    closing->close();
    EXPECT_EQ(settings.window(), nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return closing.isNull(); }));
  }

  QApplication& application = testing::offscreenApplication();
  testing::TemporaryHome home;
};

TEST_F(SettingsWindow, TheFirstShowOpensTheInputPageCentredAtItsSize) {
  ASSERT_EQ(settings.window(), nullptr);
  settings.show(std::nullopt);
  ASSERT_NE(settings.window(), nullptr);
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(window().windowTitle(), "墨舟输入法");
  EXPECT_EQ(title(), "输入设置");
  EXPECT_EQ(selectedRows(), std::vector<int>{0});
  EXPECT_EQ(paneKind(), "input");
  expectNewlyPlaced();
  EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(root().shell().sidebarColumn().isVisible());

  window().resize(320, 200);
  EXPECT_EQ(window().size(), QSize(650, 460));
}

TEST_F(SettingsWindow, TheSidebarHoldsTheSixPagesWithTheirIdentifiersAndIcons) {
  settings.show(std::nullopt);
  QStringList labels;
  QStringList identifiers;
  for (int row = 0; row < sidebar().count(); ++row) {
    labels << sidebar().item(row)->text();
    identifiers << sidebar().item(row)->data(list_rows::identifierRole).toString();
    EXPECT_FALSE(sidebar().item(row)->icon().isNull()) << row;
  }
  EXPECT_EQ(labels, (QStringList{"输入设置", "外观", "词库与学习", "设备与同步", "隐私与归档", "帮助与关于"}));
  EXPECT_EQ(identifiers, (QStringList{"mac-settings-input", "mac-settings-appearance", "mac-settings-lexicon",
                                      "mac-settings-devices", "mac-settings-archive", "mac-settings-help"}));
}

TEST_F(SettingsWindow, EachPageAskedForIsSelectedTitledAndShownInOneWindow) {
  const struct {
    Page asked;
    Page stored;
    int row;
    const char* title;
    const char* pane;
  } cases[] = {
      {Page::appearance, Page::appearance, 1, "外观", "appearance"},
      {Page::lexicon, Page::lexicon, 2, "词库与学习", "learning"},
      {Page::sharedText, Page::devices, 3, "设备与同步", "devices"},
      {Page::archive, Page::archive, 4, "隐私与归档", "archive"},
      {Page::help, Page::help, 5, "帮助与关于", "help"},
      {Page::devices, Page::devices, 3, "设备与同步", "devices"},
      {Page::input, Page::input, 0, "输入设置", "input"},
  };
  settings.show(std::nullopt);
  const QWidget* first = settings.window();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    settings.show(c.asked);
    EXPECT_EQ(settings.window(), first);
    EXPECT_EQ(settings.navigation().selection(), c.stored);
    EXPECT_EQ(selectedRows(), std::vector<int>{c.row});
    EXPECT_EQ(title(), c.title);
    EXPECT_EQ(paneKind(), c.pane);
  }
}

TEST_F(SettingsWindow, TheDevicesAndArchivePagesStartWithEmptyViewStates) {
  settings.show(Page::sharedText);
  const auto* devices = dynamic_cast<MacDeviceSyncView*>(detail());
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(&devices->model(), &DeviceSyncModel::shared());
  for (const char* field : {device_sync_ids::server, device_sync_ids::accessCode}) {
    EXPECT_EQ(devices->findChild<QLineEdit*>(field)->text(), "") << field;
  }
  EXPECT_FALSE(devices->imageDialog() || devices->leaveConfirmation() || devices->invitation());
  settings.show(Page::archive);
  const auto* archive = dynamic_cast<ActivityArchiveView*>(detail());
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(&archive->model(), &ActivityArchiveModel::shared());
  EXPECT_FALSE(archive->confirmingEnable());
}

TEST_F(SettingsWindow, ChoosingARowSelectsItsPageAndNoSelectionShowsTheInputPane) {
  settings.show(std::nullopt);
  sidebar().setCurrentRow(5);
  EXPECT_EQ(settings.navigation().selection(), Page::help);
  EXPECT_EQ(title(), "帮助与关于");
  EXPECT_EQ(paneKind(), "help");

  sidebar().clearSelection();
  EXPECT_EQ(settings.navigation().selection(), std::nullopt);
  EXPECT_EQ(title(), "输入设置");
  EXPECT_EQ(paneKind(), "input");
  EXPECT_TRUE(selectedRows().empty());

  // Asking for no page leaves no page selected.
  settings.show(std::nullopt);
  EXPECT_EQ(settings.navigation().selection(), std::nullopt);
  EXPECT_TRUE(selectedRows().empty());
}

TEST_F(SettingsWindow, AClosedWindowIsMadeAnewOnTheLastPageCentredWithItsSidebar) {
  settings.show(std::nullopt);
  sidebar().setCurrentRow(4);
  root().shell().toggleSidebar();
  window().setGeometry(5, 5, 700, 500);
  close();

  settings.show(std::nullopt);
  ASSERT_NE(settings.window(), nullptr);
  EXPECT_EQ(title(), "隐私与归档");
  EXPECT_EQ(selectedRows(), std::vector<int>{4});
  EXPECT_EQ(paneKind(), "archive");
  expectNewlyPlaced();
  EXPECT_EQ(root().shell().columnVisibility(), MacSettingsShell::ColumnVisibility::all);
}

TEST_F(SettingsWindow, AnOpenWindowBehindAnotherIsSwitchedAndBroughtForwardWhereItIs) {
  settings.show(std::nullopt);
  window().setGeometry(30, 40, 700, 500);
  const QRect placed = window().geometry();
  QWidget other;
  other.setGeometry(0, 0, 800, 600);
  other.show();
  other.raise();
  other.activateWindow();
  testing::pumpUntil([&] { return QApplication::activeWindow() == &other; }, std::chrono::seconds(5));

  const QWidget* before = settings.window();
  settings.show(Page::lexicon);
  EXPECT_EQ(settings.window(), before);
  EXPECT_EQ(paneKind(), "learning");
  EXPECT_EQ(window().geometry(), placed);
  EXPECT_TRUE(window().isVisible());
  // The offscreen platform reports activation through the event queue.
  EXPECT_TRUE(testing::pumpUntil([&] { return QApplication::activeWindow() == settings.window(); }));
}

TEST_F(SettingsWindow, AStoredDarkThemeTurnsTheOpenWindowDarkAndRetintsIt) {
  settings.show(Page::help);
  const QColor lightRose = MacTheme{MacTheme::Mode::system, MacTheme::Accent::rose}.palette(false).accent;
  ASSERT_FALSE(MacThemePreferences::drawsDark(window()));
  EXPECT_EQ(tintOf(root()), lightRose);
  EXPECT_EQ(tintOf(*detail()), lightRose);
  EXPECT_EQ(detail()->palette().color(QPalette::Link), lightRose);

  storeTheme(MacTheme::Mode::dark);
  EXPECT_TRUE(MacThemePreferences::drawsDark(window()));
  const QColor darkRose = MacTheme{MacTheme::Mode::dark, MacTheme::Accent::rose}.palette(true).accent;
  EXPECT_EQ(tintOf(*detail()), darkRose);

  storeTheme(MacTheme::Mode::dark, MacTheme::Accent::violet);
  EXPECT_EQ(tintOf(*detail()), (MacTheme{MacTheme::Mode::dark, MacTheme::Accent::violet}.palette(true).accent));
  storeTheme(MacTheme::Mode::light, MacTheme::Accent::violet);
  EXPECT_FALSE(MacThemePreferences::drawsDark(window()));
  EXPECT_EQ(tintOf(*detail()), (MacTheme{MacTheme::Mode::light, MacTheme::Accent::violet}.palette(false).accent));
  // The pane made for the next page inherits the tint too.
  settings.show(Page::input);
  EXPECT_EQ(tintOf(*detail()), (MacTheme{MacTheme::Mode::light, MacTheme::Accent::violet}.palette(false).accent));
}

TEST_F(SettingsWindow, AThemeChangedWhileClosedIsTheNextWindowsTheme) {
  settings.show(std::nullopt);
  close();
  storeTheme(MacTheme::Mode::dark, MacTheme::Accent::amber);
  EXPECT_EQ(settings.window(), nullptr);

  settings.show(std::nullopt);
  EXPECT_TRUE(MacThemePreferences::drawsDark(window()));
  EXPECT_EQ(root().theme(), (MacTheme{MacTheme::Mode::dark, MacTheme::Accent::amber}));
  EXPECT_EQ(tintOf(*detail()), (MacTheme{MacTheme::Mode::dark, MacTheme::Accent::amber}.palette(true).accent));
}

TEST_F(SettingsWindow, ScreenshotsOfEveryPageInLightAndDark) {
  for (const auto mode : {MacTheme::Mode::light, MacTheme::Mode::dark}) {
    storeTheme(mode);
    for (const Page page : mac_settings_page::allCases) {
      settings.show(page);
      QCoreApplication::processEvents();
      const std::string name = std::string("settings-window-") + std::string(mac_settings_page::rawValue(page)) +
                               (mode == MacTheme::Mode::dark ? "-dark" : "-light");
      EXPECT_TRUE(testing::grabToPng(window(), name)) << name;
    }
  }
  settings.show(Page::input);
  root().shell().toggleSidebar();
  QCoreApplication::processEvents();
  EXPECT_TRUE(testing::grabToPng(window(), "settings-window-sidebar-hidden"));
}

class RootView : public ::testing::Test, public testing::DeviceSyncModelHarness {
 protected:
  QApplication& application = testing::offscreenApplication();
  testing::TemporaryHome home;
};

TEST_F(RootView, ReloadsTheDeviceModelEachTimeItIsShownWhileItLasts) {
  DeviceSyncModel& devices = makeModel();
  MacSettingsNavigation navigation;
  auto view = std::make_unique<MacSettingsView>(navigation, devices, MacTheme{});
  view->show();
  EXPECT_EQ(session->count("info"), 0u);
  ASSERT_TRUE(until([&] { return session->count("info") == 1 && !devices.busy(); }));
  view->hide();
  view->show();
  ASSERT_TRUE(until([&] { return session->count("info") == 2 && !devices.busy(); }));

  // Shown and gone before the main queue ran: the reload is dropped.
  view->hide();
  view->show();
  view.reset();
  dispatch::MainQueue::shared().drain();
  EXPECT_FALSE(devices.busy());
  EXPECT_EQ(session->count("info"), 2u);
  // The navigation outlives the view and tells no one.
  navigation.setSelection(Page::help);
}

}  // namespace
}  // namespace quillix

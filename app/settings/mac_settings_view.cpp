#include "app/settings/mac_settings_view.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/frontend/themes/mac_theme_palette.h"
#include "app/frontend/themes/mac_theme_preferences.h"
#include "app/settings/archive/activity_archive_view.h"
#include "app/settings/devices/mac_device_sync_view.h"
#include "app/settings/learning/rows/list_rows.h"
#include "app/settings/panes/input_help_view.h"
#include "app/settings/panes/input_settings_view.h"
#include "app/settings/settings_navigation_stack.h"
#include "app/settings/symbol_icons.h"
#include "platform/dispatch/main_queue.h"
#include "platform/notify/notification_center.h"

namespace quillix {
namespace {

constexpr int pageRole = Qt::UserRole + 2;

QString labelOf(std::optional<MacSettingsPage> selection) {
  return QString::fromUtf8(selection ? mac_settings_page::label(*selection) : MacSettingsView::untitled);
}

}  // namespace

MacSettingsView::MacSettingsView(MacSettingsNavigation& navigation, DeviceSyncModel& model, MacTheme theme,
                                 QWidget* parent)
    : QWidget(parent), navigation_(navigation), model_(model), theme_(theme), sidebar_(new QListWidget()) {
  setObjectName("mac-settings-root");
  sidebar_->setObjectName("mac-settings-sidebar");
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
  sidebar_->setIconSize(QSize(18, 18));
  for (MacSettingsPage page : mac_settings_page::allCases) {
    auto* row = new QListWidgetItem(QString::fromUtf8(mac_settings_page::label(page)), sidebar_);
    row->setData(list_rows::identifierRole, QString::fromStdString(mac_settings_page::identifier(page)));
    row->setData(pageRole, static_cast<int>(page));
    row->setSizeHint(QSize(0, 30));
  }
  connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
    const auto chosen = sidebar_->selectedItems();
    navigation_.setSelection(chosen.isEmpty() ? std::nullopt
                                              : std::optional(static_cast<MacSettingsPage>(
                                                    chosen.front()->data(pageRole).toInt())));
  });

  const MacSettingsPage page = shownPage(navigation_.selection());
  shell_ = new MacSettingsShell(labelOf(navigation_.selection()), sidebar_, paneFor(page), this);
  paneShown_ = page;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(shell_);
  selectRow();

  navigationObserver_ = navigation_.addObserver([this] { followSelection(); });
  themeObserver_ = notify::NotificationCenter::defaultCenter().addObserver(
      std::string(MacThemePreferences::updated), dispatch::MainQueue::shared(), [this] {
        theme_ = MacThemePreferences::read(defaults::Defaults::standard());
        retint();
      });
  retint();
  drawIcons();
}

MacSettingsView::~MacSettingsView() {
  *alive_ = false;
  notify::NotificationCenter::defaultCenter().removeObserver(themeObserver_);
  navigation_.removeObserver(navigationObserver_);
}

MacSettingsPage MacSettingsView::shownPage(std::optional<MacSettingsPage> selection) {
  if (!selection) return MacSettingsPage::input;
  return *selection == MacSettingsPage::sharedText ? MacSettingsPage::devices : *selection;
}

QWidget* MacSettingsView::paneFor(MacSettingsPage page) {
  switch (page) {
    case MacSettingsPage::input:
      return new InputSettingsView(InputSettingsPane::input);
    case MacSettingsPage::appearance:
      return new InputSettingsView(InputSettingsPane::appearance);
    case MacSettingsPage::lexicon:
      // The only pane whose links open further pages inside the detail.
      return new SettingsNavigationStack(new InputSettingsView(InputSettingsPane::learning));
    case MacSettingsPage::sharedText:
    case MacSettingsPage::devices:
      return new MacDeviceSyncView(model_);
    case MacSettingsPage::archive:
      return new ActivityArchiveView(ActivityArchiveModel::shared());
    case MacSettingsPage::help:
      return new InputHelpView();
  }
  return new InputSettingsView(InputSettingsPane::input);
}

void MacSettingsView::followSelection() {
  shell_->setTitle(labelOf(navigation_.selection()));
  selectRow();
  const MacSettingsPage page = shownPage(navigation_.selection());
  if (paneShown_ == page) return;
  paneShown_ = page;
  shell_->setDetail(paneFor(page));
}

void MacSettingsView::selectRow() {
  const QSignalBlocker blocker(sidebar_);
  sidebar_->clearSelection();
  if (!navigation_.selection()) return;
  const MacSettingsPage page = shownPage(navigation_.selection());
  for (int row = 0; row < sidebar_->count(); ++row) {
    if (sidebar_->item(row)->data(pageRole).toInt() == static_cast<int>(page)) {
      sidebar_->setCurrentRow(row);
      sidebar_->item(row)->setSelected(true);
    }
  }
}

void MacSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  dispatch::MainQueue::shared().async([alive = std::weak_ptr<bool>(alive_), &model = model_] {
    const auto still = alive.lock();
    if (still && *still) model.reload();
  });
}

void MacSettingsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window's own palette decides light or dark, whichever of the two
  // observers of a theme change runs first.
  if (event->type() != QEvent::PaletteChange) return;
  retint();
  drawIcons();
}

void MacSettingsView::drawIcons() {
  for (int row = 0; row < sidebar_->count(); ++row) {
    QListWidgetItem* item = sidebar_->item(row);
    const auto page = static_cast<MacSettingsPage>(item->data(pageRole).toInt());
    item->setIcon(symbolIcon(mac_settings_page::symbol(page), palette()));
  }
}

void MacSettingsView::retint() {
  const QColor accent = theme_.palette(MacThemePreferences::drawsDark(*window())).accent;
  // Text on the tint stays readable: dark accents take white, light ones near black.
  const QColor onAccent = accent.lightnessF() > 0.55 ? QColor(0x1a, 0x1a, 0x1a) : QColor(Qt::white);
  const QPalette& now = palette();
  if (now.color(QPalette::Highlight) == accent && now.color(QPalette::Link) == accent &&
      now.color(QPalette::HighlightedText) == onAccent) {
    return;
  }
  QPalette tinted = now;
  tinted.setColor(QPalette::Highlight, accent);
  tinted.setColor(QPalette::Link, accent);
  tinted.setColor(QPalette::HighlightedText, onAccent);
  setPalette(tinted);
}

}  // namespace quillix

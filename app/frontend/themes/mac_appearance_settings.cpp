#include "app/frontend/themes/mac_appearance_settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include "app/frontend/themes/mac_theme_palette.h"
#include "app/frontend/themes/mac_theme_preferences.h"
#include "platform/dispatch/main_queue.h"
#include "platform/notify/notification_center.h"

namespace quillix {
namespace {

const char* modeLabel(MacTheme::Mode mode) {
  switch (mode) {
    case MacTheme::Mode::system:
      return "跟随系统";
    case MacTheme::Mode::light:
      return "浅色";
    case MacTheme::Mode::dark:
      return "深色";
  }
  return "";
}

const char* accentLabel(MacTheme::Accent accent) {
  switch (accent) {
    case MacTheme::Accent::rose:
      return "胭脂";
    case MacTheme::Accent::amber:
      return "琥珀";
    case MacTheme::Accent::violet:
      return "紫藤";
    case MacTheme::Accent::graphite:
      return "石墨";
  }
  return "";
}

QIcon filledCircle(const QColor& color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(2, 2, 12, 12));
  return QIcon(pixmap);
}

template <typename Choice, std::size_t count>
int position(Choice value, const std::array<Choice, count>& all) {
  for (std::size_t i = 0; i < count; ++i) {
    if (all[i] == value) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

MacAppearanceSettings::MacAppearanceSettings(QWidget* parent)
    : QGroupBox(QString::fromUtf8("外观"), parent), mode_(new QComboBox(this)), accent_(new QComboBox(this)) {
  mode_->setObjectName("mac-theme-mode");
  accent_->setObjectName("mac-theme-accent");
  for (MacTheme::Mode mode : MacTheme::allModes) mode_->addItem(QString::fromUtf8(modeLabel(mode)));
  for (MacTheme::Accent accent : MacTheme::allAccents) {
    // The light palette's accent is the accent's light colour.
    accent_->addItem(filledCircle(MacTheme{MacTheme::Mode::system, accent}.palette(false).accent),
                     QString::fromUtf8(accentLabel(accent)));
  }

  auto* form = new QFormLayout(this);
  form->addRow(QString::fromUtf8("明暗模式"), mode_);
  form->addRow(QString::fromUtf8("主题色"), accent_);

  reload();
  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    MacTheme theme = theme_;
    theme.mode = MacTheme::allModes[static_cast<std::size_t>(index)];
    choose(theme);
  });
  connect(accent_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    MacTheme theme = theme_;
    theme.accent = MacTheme::allAccents[static_cast<std::size_t>(index)];
    choose(theme);
  });
  observer_ = notify::NotificationCenter::defaultCenter().addObserver(
      std::string(MacThemePreferences::updated), dispatch::MainQueue::shared(), [this] { reload(); });
}

MacAppearanceSettings::~MacAppearanceSettings() { notify::NotificationCenter::defaultCenter().removeObserver(observer_); }

void MacAppearanceSettings::choose(const MacTheme& theme) {
  theme_ = theme;
  defaults::Defaults standard = defaults::Defaults::standard();
  MacThemePreferences::write(theme_, standard);
}

void MacAppearanceSettings::reload() {
  theme_ = MacThemePreferences::read(defaults::Defaults::standard());
  const QSignalBlocker modeBlocker(mode_);
  const QSignalBlocker accentBlocker(accent_);
  mode_->setCurrentIndex(position(theme_.mode, MacTheme::allModes));
  accent_->setCurrentIndex(position(theme_.accent, MacTheme::allAccents));
}

}  // namespace quillix

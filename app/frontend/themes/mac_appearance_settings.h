#pragma once

#include <QGroupBox>

#include "app/frontend/themes/mac_theme.h"
#include "platform/notify/observer_token.h"

class QComboBox;

namespace quillix {

// The appearance section of the settings window: the mode and the accent.
// A choice writes the whole theme; a change written elsewhere shows at once.
class MacAppearanceSettings : public QGroupBox {
 public:
  explicit MacAppearanceSettings(QWidget* parent = nullptr);
  ~MacAppearanceSettings() override;

  const MacTheme& theme() const { return theme_; }

 private:
  void choose(const MacTheme& theme);
  void reload();

  MacTheme theme_;
  QComboBox* mode_;
  QComboBox* accent_;
  notify::ObserverToken observer_;
};

}  // namespace quillix

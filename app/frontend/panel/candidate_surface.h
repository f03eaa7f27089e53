#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "app/frontend/panel/accessibility_display_options.h"
#include "app/frontend/themes/mac_theme_palette.h"

namespace quillix {

// The panel's rounded background: a plain fill, translucent unless the
// display options ask for an opaque surface. `content` holds the views.
class CandidateSurface : public QWidget {
 public:
  static constexpr double kCornerRadius = 8;
  static constexpr double kBorderWidth = 0.5;
  static constexpr double kTranslucentAlpha = 0.94;
  static constexpr double kOpaqueBorderAlpha = 0.7;
  static constexpr double kTranslucentBorderAlpha = 0.28;

  CandidateSurface(DisplayOptionsProvider displayOptions, QWidget* parent);

  QWidget& content() const { return *content_; }
  bool usesTranslucency() const { return translucent_; }
  double backgroundAlpha() const { return translucent_ ? kTranslucentAlpha : 1; }
  double borderAlpha() const { return translucent_ ? kTranslucentBorderAlpha : kOpaqueBorderAlpha; }
  const QColor& background() const { return background_; }

  // An absent override is read from the display options.
  void refreshColors(std::optional<bool> reduceTransparency = std::nullopt,
                     std::optional<bool> increaseContrast = std::nullopt);
  // Called after the appearance the surface draws in changed.
  void setAppearanceDidChange(std::function<void()> callback) { appearanceDidChange_ = std::move(callback); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  DisplayOptionsProvider displayOptions_;
  QWidget* content_;
  bool translucent_ = true;
  QColor background_;
  QColor border_;
  std::function<void()> appearanceDidChange_;
};

}  // namespace quillix

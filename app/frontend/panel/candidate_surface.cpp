#include "app/frontend/panel/candidate_surface.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/frontend/panel/candidate_colors.h"

namespace quillix {

CandidateSurface::CandidateSurface(DisplayOptionsProvider displayOptions, QWidget* parent)
    : QWidget(parent), displayOptions_(std::move(displayOptions)), content_(new QWidget(this)) {
  setObjectName("candidate-surface");
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  refreshColors();
}

void CandidateSurface::refreshColors(std::optional<bool> reduceTransparency, std::optional<bool> increaseContrast) {
  const AccessibilityDisplayOptions options = displayOptions_ ? displayOptions_() : defaultDisplayOptions();
  const bool reduce = reduceTransparency.value_or(options.reduceTransparency);
  const bool contrast = increaseContrast.value_or(options.increaseContrast);
  translucent_ = !reduce && !contrast;
  content_->setGeometry(rect());

  const MacThemePalette palette = candidatePalette(*this);
  background_ = palette.background;
  background_.setAlphaF(static_cast<float>(backgroundAlpha()));
  // The separator: the palette's secondary text at the border's strength.
  border_ = palette.secondaryText;
  border_.setAlphaF(static_cast<float>(borderAlpha()));
  update();
}

void CandidateSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double inset = kBorderWidth / 2;
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
  painter.fillPath(path, background_);
  painter.setPen(QPen(border_, kBorderWidth));
  painter.drawPath(path);
}

void CandidateSurface::resizeEvent(QResizeEvent*) { content_->setGeometry(rect()); }

void CandidateSurface::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  refreshColors();
  if (appearanceDidChange_) appearanceDidChange_();
}

}  // namespace quillix

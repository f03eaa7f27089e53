#include "app/settings/panes/link_button.h"

#include <QEvent>

namespace quillix {

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  followLinkColour();
}

void LinkButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) followLinkColour();
}

void LinkButton::followLinkColour() {
  const QColor link = palette().color(QPalette::Link);
  if (palette().color(QPalette::ButtonText) == link) return;
  QPalette linked = palette();
  linked.setColor(QPalette::ButtonText, link);
  setPalette(linked);
}

}  // namespace quillix

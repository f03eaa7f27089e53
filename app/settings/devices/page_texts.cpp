#include "app/settings/devices/page_texts.h"

namespace quillix::page_texts {

// Every text of the pages is shown as it is, never read as markup.
QLabel* plain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* headline(const QString& text, QWidget* parent) {
  QLabel* label = plain(text, parent);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* secondary(const QString& text, QWidget* parent) {
  QLabel* label = plain(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
  QLabel* label = secondary(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  return label;
}

}  // namespace quillix::page_texts

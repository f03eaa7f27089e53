#include "app/settings/learning/rows/list_rows.h"

#include <QLabel>
#include <QPalette>

namespace quillix::list_rows {

QListWidgetItem* add(QListWidget& list, const QString& identifier, QWidget* content) {
  auto* item = new QListWidgetItem(&list);
  item->setData(identifierRole, identifier);
  content->adjustSize();
  item->setSizeHint(content->sizeHint());
  list.setItemWidget(item, content);
  return item;
}

QWidget* secondaryLabel(const QString& text, bool caption) {
  auto* label = new QLabel(text);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  if (caption) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
  }
  return label;
}

QListWidgetItem* addText(QListWidget& list, const QString& identifier, const QString& text) {
  return add(list, identifier, secondaryLabel(text, false));
}

}  // namespace quillix::list_rows

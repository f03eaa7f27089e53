#pragma once

#include <QListWidget>
#include <QString>
#include <QWidget>

namespace quillix::list_rows {

// List rows are not widgets, so their identifiers live in this item role.
inline constexpr int identifierRole = Qt::UserRole + 1;

// Appends a row carrying `identifier` and showing `content` (owned by the list).
QListWidgetItem* add(QListWidget& list, const QString& identifier, QWidget* content);
// A row of one line of text in the secondary style.
QListWidgetItem* addText(QListWidget& list, const QString& identifier, const QString& text);
// Text in the secondary style, smaller for captions.
QWidget* secondaryLabel(const QString& text, bool caption);

}  // namespace quillix::list_rows

#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>

#include "app/settings/learning/rows/list_rows.h"
#include "platform/dispatch/main_queue.h"

namespace quillix::testing {

// Runs the main queue and the toolkit's events together until `done` holds,
// for at most `timeout`; whether it held.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration timeout = std::chrono::seconds(30)) {
  return dispatch::MainQueue::shared().runUntil(
      [&] {
        QCoreApplication::processEvents();
        return done();
      },
      timeout);
}

// The rows of `list` that carry `identifier`.
inline std::vector<QListWidgetItem*> rowsWithIdentifier(const QListWidget& list, const QString& identifier) {
  std::vector<QListWidgetItem*> rows;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->data(list_rows::identifierRole).toString() == identifier) rows.push_back(list.item(i));
  }
  return rows;
}

// The texts a row shows, in layout order.
inline QStringList textsOfRow(const QListWidget& list, QListWidgetItem* row) {
  QStringList texts;
  if (QWidget* content = list.itemWidget(row)) {
    for (const QLabel* label : content->findChildren<QLabel*>()) texts << label->text();
    if (const auto* label = qobject_cast<const QLabel*>(content)) texts << label->text();
  }
  return texts;
}

// Writes what `widget` shows to screenshots/<name>.png in the build tree,
// for a person to look at; whether it was written.
inline bool grabToPng(QWidget& widget, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(QUILLIX_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG");
}

}  // namespace quillix::testing

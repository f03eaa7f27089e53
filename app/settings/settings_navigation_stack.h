#pragma once

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>

namespace quillix {

// A stack of pages inside the detail column: the root page, and above it
// the pages its links pushed, with a back button while there are any. A
// page that is popped is deleted.
class SettingsNavigationStack final : public QWidget {
 public:
  static constexpr const char* backText = "返回";

  explicit SettingsNavigationStack(QWidget* root, QWidget* parent = nullptr);

  // The stack that holds `widget`, if any: where a link pushes its page.
  static SettingsNavigationStack* enclosing(QWidget* widget);

  void push(QWidget* page, const QString& title);
  void back();
  int depth() const { return pages_->count(); }
  QWidget* top() const { return pages_->currentWidget(); }
  QToolButton& backButton() const { return *back_; }

 private:
  void update();

  QWidget* bar_;
  QToolButton* back_;
  QLabel* title_;
  QStackedWidget* pages_;
};

}  // namespace quillix

#pragma once

#include <QPointer>
#include <QWidget>

namespace quillix {

// The panel's window: frameless, above other windows, and never active, so
// the keyboard stays with the field the user types in.
class CandidateWindow : public QWidget {
 public:
  static constexpr const char* kTitle = "墨舟输入法候选词";

  CandidateWindow();

  // Orders the window front. A platform that activates every window it
  // shows gets activation handed straight back to the window that had it.
  void orderFront();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QPointer<QWidget> returnActivationTo_;
};

}  // namespace quillix

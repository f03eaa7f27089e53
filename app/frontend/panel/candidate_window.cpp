#include "app/frontend/panel/candidate_window.h"

#include <QApplication>
#include <QEvent>

namespace quillix {

CandidateWindow::CandidateWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName("candidate-window");
  setWindowTitle(QString::fromUtf8(kTitle));
  setAccessibleName(QString::fromUtf8(kTitle));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void CandidateWindow::orderFront() {
  QWidget* active = QApplication::activeWindow();
  if (active != this) returnActivationTo_ = active;
  // Staying on top keeps it above the field; no raise is needed.
  show();
}

void CandidateWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && returnActivationTo_) {
    returnActivationTo_->activateWindow();
  }
}

}  // namespace quillix

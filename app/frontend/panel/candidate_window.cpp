#include "app/frontend/panel/candidate_window.h"

namespace quillix {

CandidateWindow::CandidateWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName("candidate-window");
  setWindowTitle(QString::fromUtf8(kTitle));
  setAccessibleName(QString::fromUtf8(kTitle));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

}  // namespace quillix

#pragma once

#include <QWidget>

namespace quillix {

// The panel's window: frameless, above other windows, and never active, so
// the keyboard stays with the field the user types in.
class CandidateWindow : public QWidget {
 public:
  static constexpr const char* kTitle = "墨舟输入法候选词";

  CandidateWindow();
};

}  // namespace quillix

#pragma once

#include <QObject>

#include "platform/pasteboard/pasteboard.h"

namespace quillix {

// The general pasteboard over the Qt clipboard (its clipboard mode), used
// on the GUI thread only. The change count is the number of changes this
// process has seen, its own writes counted before they return.
class QtPasteboard final : public QObject, public pasteboard::Pasteboard {
 public:
  // `writesNeedFocus`: the display server takes a new selection only from a
  // client with a focused window (Wayland's rule).
  explicit QtPasteboard(bool writesNeedFocus = writesNeedFocusOnThisPlatform());

  static bool writesNeedFocusOnThisPlatform();

  std::int64_t changeCount() const override { return changeCount_; }
  std::vector<std::string> types() const override;
  std::optional<std::string> plainText() const override;
  bool clearAndSet(const std::string& text) override;
  bool concealed() const override;

 private:
  bool writesNeedFocus_;
  std::int64_t changeCount_ = 0;
  int ownChanges_ = 0;  // notifications still to come for our own writes
};

}  // namespace quillix

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillix {

// The row menu of a candidate as the panel shows it: what each item says
// and does. The controller turns it into the toolkit's menu and closes that
// menu when the model asks to stop tracking.
class CandidateManagementMenu {
 public:
  struct Item {
    std::string title;
    std::optional<std::string> toolTip;
    bool enabled = true;
    std::function<void()> action;
  };

  static constexpr const char* pinTitle = "置顶";
  static constexpr const char* unpinTitle = "取消置顶";
  static constexpr const char* restoreTitle = "恢复默认词频";
  static constexpr const char* pinOutOfReachToolTip =
      "这个词在当前输入的候选中太靠后，置顶无法生效。请输入更完整的拼音后再置顶。";
  static constexpr const char* restoreToolTipWhenPinned =
      "恢复学习词频；保留手动置顶。可用“取消置顶”移除置顶。";

  explicit CandidateManagementMenu(std::vector<Item> items) : items_(std::move(items)) {}

  const std::vector<Item>& items() const { return items_; }
  // Runs the item's action; nothing for a position the menu no longer has.
  void choose(std::size_t position);

  // Set by whoever shows the menu.
  std::function<void()> onCancelTracking;
  // Closes the menu that shows this model and removes every item, so no
  // action can run any more.
  void cancelTrackingAndClear();

 private:
  std::vector<Item> items_;
};

}  // namespace quillix

#pragma once

#include <string>

namespace quillix::imk {

// One item of the input method's menu, as the host shows it; the host
// hands the identifier back when the user chooses the item.
struct MenuItem {
  std::string identifier;
  std::string title;
  // Shown with a check box, ticked when `checked`.
  bool checkable = false;
  bool checked = false;
  bool enabled = true;

  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

}  // namespace quillix::imk

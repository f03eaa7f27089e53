#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "app/frontend/menu/mac_settings_page.h"

namespace quillix {

// Which page the settings window shows; shared by every window the process
// opens, so the choice outlives each of them. Main thread only.
class MacSettingsNavigation {
 public:
  using Observer = std::function<void()>;
  using Token = std::uint64_t;

  // No value: no sidebar row is selected.
  const std::optional<MacSettingsPage>& selection() const { return selection_; }
  // Tells every observer when the value changes.
  void setSelection(std::optional<MacSettingsPage> selection);

  Token addObserver(Observer observer);
  void removeObserver(Token token);

 private:
  std::optional<MacSettingsPage> selection_ = MacSettingsPage::input;
  std::map<Token, Observer> observers_;
  Token nextToken_ = 1;
};

}  // namespace quillix

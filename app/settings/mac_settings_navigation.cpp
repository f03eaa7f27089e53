#include "app/settings/mac_settings_navigation.h"

#include <vector>

namespace quillix {

void MacSettingsNavigation::setSelection(std::optional<MacSettingsPage> selection) {
  if (selection == selection_) return;
  selection_ = selection;
  // Copied: an observer may remove itself or others while being told.
  std::vector<Token> tokens;
  for (const auto& [token, observer] : observers_) tokens.push_back(token);
  for (Token token : tokens) {
    const auto found = observers_.find(token);
    if (found != observers_.end()) {
      const Observer observer = found->second;
      observer();
    }
  }
}

MacSettingsNavigation::Token MacSettingsNavigation::addObserver(Observer observer) {
  const Token token = nextToken_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void MacSettingsNavigation::removeObserver(Token token) { observers_.erase(token); }

}  // namespace quillix

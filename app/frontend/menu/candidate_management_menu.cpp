#include "app/frontend/menu/candidate_management_menu.h"

namespace quillix {

void CandidateManagementMenu::choose(std::size_t position) {
  if (position >= items_.size()) return;
  const auto action = items_[position].action;
  if (action) action();
}

void CandidateManagementMenu::cancelTrackingAndClear() {
  if (onCancelTracking) onCancelTracking();
  items_.clear();
}

}  // namespace quillix

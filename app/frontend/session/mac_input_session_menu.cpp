// The pin menu of a candidate row.
#include <algorithm>

#include "app/frontend/session/mac_input_session.h"

namespace quillix {

bool MacInputSession::manageable(const InputCandidate& row) {
  return choices_ && row.generation && *row.generation == engine_->revision() && choices_->canManage(row);
}

std::shared_ptr<CandidateManagementMenu> MacInputSession::managementMenu(const InputCandidate& row,
                                                                         std::function<void()> onChange) {
  epochCheck();
  settleRows();
  if (!manageable(row)) return nullptr;
  const auto revision = engine_->revision();
  const auto rawInput = engine_->rawInput();
  const bool pinned = engine_->isPinned(row);
  const auto epoch = observedPersonalEpoch_;
  std::weak_ptr<MacInputSession> weak = weak_from_this();
  const auto action = [=](std::optional<bool> pin) {
    return [=] {
      if (const auto session = weak.lock()) session->runManagement(epoch, row, pin, revision, rawInput, onChange);
    };
  };
  std::vector<CandidateManagementMenu::Item> items;
  // A pin the bridge could not reach for this input is refused here, with
  // the reason, rather than kept and never seen.
  const bool reachable = pinned || NativeEngine::canPin(row);
  items.push_back({pinned ? CandidateManagementMenu::unpinTitle : CandidateManagementMenu::pinTitle,
                   reachable ? std::nullopt : std::optional<std::string>(CandidateManagementMenu::pinOutOfReachToolTip),
                   reachable, action(!pinned)});
  items.push_back({CandidateManagementMenu::restoreTitle,
                   pinned ? std::optional<std::string>(CandidateManagementMenu::restoreToolTipWhenPinned)
                          : std::nullopt,
                   true, action(std::nullopt)});
  auto menu = std::make_shared<CandidateManagementMenu>(std::move(items));
  std::erase_if(managementMenus_, [](const auto& open) { return open.expired(); });
  managementMenus_.push_back(menu);
  return menu;
}

// A change chosen after the composition moved on does nothing.
void MacInputSession::runManagement(const std::string& epoch, const InputCandidate& row, std::optional<bool> pinned,
                                    std::int64_t revision, const std::string& rawInput,
                                    const std::function<void()>& onChange) {
  epochCheck();
  if (epoch != observedPersonalEpoch_) return;
  settleRows();
  if (engine_->revision() != revision || engine_->rawInput() != rawInput || !manageable(row)) return;
  const bool shown = std::any_of(rows_.begin(), rows_.end(), [&](const InputCandidate& candidate) {
    return candidate.index == row.index && candidate.text == row.text && candidate.comment == row.comment;
  });
  if (!shown) return;
  forgetCorrection();
  if (!choices_->manage(row, pinned)) {
    if (beep_) beep_();
    return;
  }
  refreshRows();
  if (onChange) onChange();
}

}  // namespace quillix

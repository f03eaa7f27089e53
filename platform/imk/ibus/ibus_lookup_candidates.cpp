#include "platform/imk/ibus/ibus_lookup_candidates.h"

#include <algorithm>

namespace quillix::imk {
void IBusLookupCandidates::setEngine(IBusEngine* engine) {
  if (engine == engine_) return;
  engine_ = engine;
  visible_ = false;
  sent_.reset();
}

void IBusLookupCandidates::clicked(guint index) {
  // IBus counts the clicked row within the page it shows.
  const std::size_t row = cursor_ / pageSize_ * pageSize_ + index;
  if (index < pageSize_ && row < candidates_.size() && selected) selected(candidates_[row]);
}

void IBusLookupCandidates::setSelectionKeys(std::vector<std::int64_t> keyCodes) {
  pageSize_ = std::clamp<guint>(static_cast<guint>(keyCodes.size()), 1, 16);
}

void IBusLookupCandidates::update(std::vector<std::string> candidates) {
  candidates_ = std::move(candidates);
  cursor_ = 0;
  if (visible_) send();
}

void IBusLookupCandidates::show(Location) {
  visible_ = true;
  send();
}

void IBusLookupCandidates::hide() {
  const bool was = visible_;
  visible_ = false;
  if (was && engine_ != nullptr) ibus_engine_hide_lookup_table(engine_);
  if (sent_) sent_->visible = false;
}

std::optional<std::int64_t> IBusLookupCandidates::identifierOf(const std::string& text) const {
  const auto found = std::find(candidates_.begin(), candidates_.end(), text);
  if (found == candidates_.end()) return std::nullopt;
  return static_cast<std::int64_t>(found - candidates_.begin());
}

void IBusLookupCandidates::selectCandidate(std::int64_t identifier) {
  if (identifier < 0 || static_cast<std::size_t>(identifier) >= candidates_.size()) return;
  cursor_ = static_cast<guint>(identifier);
  if (visible_) send();
}

void IBusLookupCandidates::send() {
  if (engine_ == nullptr) return;
  Table shown{candidates_, cursor_, pageSize_, visible_};
  if (sent_ == shown) return;
  sent_ = std::move(shown);
  IBusLookupTable* table = ibus_lookup_table_new(pageSize_, cursor_, TRUE, FALSE);
  for (const auto& candidate : candidates_) {
    ibus_lookup_table_append_candidate(table, ibus_text_new_from_string(candidate.c_str()));
  }
  for (guint i = 0; i < pageSize_; ++i) {
    ibus_lookup_table_append_label(table, ibus_text_new_from_string(std::to_string(i + 1).c_str()));
  }
  ibus_engine_update_lookup_table(engine_, table, visible_ ? TRUE : FALSE);
}

}  // namespace quillix::imk

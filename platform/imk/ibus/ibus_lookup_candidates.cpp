#include "platform/imk/ibus/ibus_lookup_candidates.h"

#include <algorithm>

namespace quillix::imk {
namespace {

// IBus shows at most this many rows on a page.
constexpr guint pageLimit = 16;

}  // namespace

void IBusLookupCandidates::setEngine(IBusEngine* engine) {
  engine_ = engine;
  visible_ = false;
}

void IBusLookupCandidates::clicked(guint index) {
  if (index < candidates_.size() && selected) selected(candidates_[index]);
}

void IBusLookupCandidates::setSelectionKeys(std::vector<std::int64_t>) {}

void IBusLookupCandidates::update(std::vector<std::string> candidates) {
  candidates_ = std::move(candidates);
  if (candidates_.size() > pageLimit) candidates_.resize(pageLimit);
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
  const auto rows = static_cast<guint>(std::max<std::size_t>(candidates_.size(), 1));
  IBusLookupTable* table = ibus_lookup_table_new(rows, cursor_, TRUE, FALSE);
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    ibus_lookup_table_append_candidate(table, ibus_text_new_from_string(candidates_[i].c_str()));
    ibus_lookup_table_append_label(table, ibus_text_new_from_string(std::to_string(i + 1).c_str()));
  }
  ibus_engine_update_lookup_table(engine_, table, visible_ ? TRUE : FALSE);
}

}  // namespace quillix::imk

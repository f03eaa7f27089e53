#include "platform/imk/ibus/ibus_lookup_candidates.h"

#include <algorithm>

namespace quillix::imk {
void IBusLookupCandidates::setEngine(IBusEngine* engine) {
  if (engine == engine_) return;
  engine_ = engine;
  visible_ = false;
  sent_.reset();
}

std::size_t IBusLookupCandidates::pageStart() const { return cursor_ / pageSize_ * pageSize_; }

void IBusLookupCandidates::clicked(guint index) {
  // IBus counts the clicked row within the page it shows.
  const std::size_t row = pageStart() + index;
  if (index < pageSize_ && row < candidates_.size() && selected) selected(candidates_[row]);
}

void IBusLookupCandidates::pageUp() {
  if (cursor_ >= pageSize_) moveCursor(cursor_ - pageSize_);
}

void IBusLookupCandidates::pageDown() {
  if (pageStart() + pageSize_ < candidates_.size()) moveCursor(std::min(cursor_ + pageSize_, candidates_.size() - 1));
}

void IBusLookupCandidates::cursorUp() {
  if (cursor_ > 0) moveCursor(cursor_ - 1);
}

void IBusLookupCandidates::cursorDown() {
  if (cursor_ + 1 < candidates_.size()) moveCursor(cursor_ + 1);
}

void IBusLookupCandidates::moveCursor(std::size_t to) {
  cursor_ = to;
  if (visible_) send();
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
  moveCursor(static_cast<std::size_t>(identifier));
}

void IBusLookupCandidates::send() {
  if (engine_ == nullptr) return;
  const std::size_t start = std::min(pageStart(), candidates_.size());
  const std::size_t end = std::min(start + pageSize_, candidates_.size());
  Table shown{{candidates_.begin() + static_cast<std::ptrdiff_t>(start),
               candidates_.begin() + static_cast<std::ptrdiff_t>(end)},
              static_cast<guint>(cursor_ - start), pageSize_, visible_};
  if (sent_ == shown) return;
  sent_ = std::move(shown);
  IBusLookupTable* table = ibus_lookup_table_new(pageSize_, sent_->cursor, TRUE, FALSE);
  for (const auto& candidate : sent_->candidates) {
    ibus_lookup_table_append_candidate(table, ibus_text_new_from_string(candidate.c_str()));
  }
  for (guint i = 0; i < pageSize_; ++i) {
    ibus_lookup_table_append_label(table, ibus_text_new_from_string(std::to_string(i + 1).c_str()));
  }
  ibus_engine_update_lookup_table(engine_, table, visible_ ? TRUE : FALSE);
}

}  // namespace quillix::imk

#include "session/snapshot_refresh.h"

#include <algorithm>

#include "batch/candidate_list.h"
#include "batch/preference_order.h"
#include "filter/mainland_filter.h"
#include "runtime/bridge_state.h"

namespace quillix::bridge {
namespace {

// A refilled page stays short: it only has to give the user something to pick.
constexpr std::size_t refillRows = 7;

std::string textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

void resetDerivedState(Snapshot& s) {
  s.preedit.clear();
  s.pending_preedit.clear();
  s.selected_prefix.clear();
  s.page_texts.clear();
  s.page_indices.clear();
  s.batch.clear();
  s.front_rows.clear();
  s.stream.clear();
  s.repair_rows.clear();
  s.stream_ready = false;
  s.page_refilled = false;
  s.stream_exhausted = false;
  s.stream_cursor = 0;
  s.progress = BatchProgress{};
}

void forgetNineKeyState(Snapshot& s) {
  s.syllable_undo.clear();
  s.path_undo.clear();
  s.nine_path.clear();
  s.nine_path_prefix.clear();
  s.nine_path_valid = false;
}

bool rowAllowed(const StreamCandidate& row) {
  return mainland::candidate_reading_allowed(row.text, row.comment);
}

std::vector<StreamCandidate> refillFromStart(RimeApi* api, RimeSessionId session) {
  std::vector<StreamCandidate> kept;
  auto list = CandidateList::fromStart(api, session);
  StreamCandidate row;
  while (kept.size() < refillRows && list.next(row)) {
    if (rowAllowed(row)) kept.push_back(row);
  }
  return kept;
}

void orderByPreference(RimeApi* api, RimeSessionId session, const Snapshot& s, std::vector<StreamCandidate>& rows) {
  const auto weights = learnedWeights(s, textOrEmpty(api->get_input(session)));
  if (weights.empty()) return;
  orderRowsByKey(rows, [&](const StreamCandidate& row) { return weights.of(row.text); });
}

// Everything but what librime's context gives.
Snapshot* refreshInput(std::uint64_t session) {
  auto& st = state();
  Snapshot* s = st.api != nullptr ? storedSnapshot(session) : nullptr;
  if (s == nullptr) return nullptr;
  resetDerivedState(*s);
  s->page_unread = false;
  s->raw_input = textOrEmpty(st.api.load()->get_input(session));
  s->page_number = 0;
  s->has_next_page = false;
  s->syllables.clear();
  if (s->raw_input.empty()) forgetNineKeyState(*s);
  return s;
}

}  // namespace

void readUnreadPage(std::uint64_t session, Snapshot& s) {
  s.page_unread = false;
  RimeApi* api = state().api;
  if (api == nullptr) return;

  RIME_STRUCT(RimeContext, context);
  if (!api->get_context(session, &context)) return;
  s.preedit = textOrEmpty(context.composition.preedit);
  s.page_number = context.menu.page_no;
  s.has_next_page = !context.menu.is_last_page && context.menu.num_candidates > 0;

  std::vector<StreamCandidate> page;
  for (int i = 0; i < context.menu.num_candidates; ++i) {
    const RimeCandidate& c = context.menu.candidates[i];
    page.push_back({textOrEmpty(c.text), textOrEmpty(c.comment), i});
  }
  const auto start = static_cast<std::size_t>(std::max(context.composition.sel_start, 0));
  if (s.preedit.size() >= start) {
    s.pending_preedit = s.preedit.substr(start);
    s.selected_prefix = s.preedit.substr(0, start);
  }
  api->free_context(&context);

  std::vector<StreamCandidate> kept;
  std::copy_if(page.begin(), page.end(), std::back_inserter(kept), rowAllowed);
  if (!page.empty() && kept.empty()) {
    s.page_refilled = true;
    kept = refillFromStart(api, session);
  }
  orderByPreference(api, session, s, kept);
  for (const auto& row : kept) {
    s.page_texts.push_back(row.text);
    s.page_indices.push_back(static_cast<std::uint64_t>(row.index));
  }
}

void refresh(std::uint64_t session) {
  if (Snapshot* s = refreshInput(session)) readUnreadPage(session, *s);
}

void refreshProbe(std::uint64_t session) {
  if (Snapshot* s = refreshInput(session)) s->page_unread = true;
}

}  // namespace quillix::bridge

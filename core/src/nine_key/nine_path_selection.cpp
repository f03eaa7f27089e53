#include "nine_key/nine_path_selection.h"

#include <algorithm>
#include <string>

#include "batch/candidate_list.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/composition_positions.h"
#include "session/snapshot_refresh.h"
#include "text/byte_classes.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t pathUndoLimit = 128;

void forgetPath(Snapshot& s) {
  s.nine_path.clear();
  s.nine_path_valid = false;
}

// With no path in force, the path of librime's first candidate is the one
// the user is looking at.
void rememberFirstCandidatePath(std::uint64_t session, const Snapshot& s) {
  StreamCandidate first;
  {
    auto list = CandidateList::fromStart(state().api, session);
    if (!list.next(first)) return;
  }
  if (first.comment.empty()) return;
  const std::string raw = s.raw_input;
  const std::string prefix = s.selected_prefix;
  if (!first.text.empty() && qx_nine_remember_visible_candidate_path(session, raw.c_str(), prefix.c_str(),
                                                                     first.text.c_str(), first.comment.c_str(),
                                                                     nullptr) != 0)
    return;
  qx_nine_remember_mapped_candidate_path(session, raw.c_str(), prefix.c_str(), first.comment.c_str(), nullptr);
}

void pushPathUndo(Snapshot& s, PathSelectionUndo record) {
  if (s.path_undo.size() >= pathUndoLimit) s.path_undo.erase(s.path_undo.begin());
  s.path_undo.push_back(std::move(record));
}

bool composingByte(char c) { return lowerLetter(c) || c == '\'' || c == ' '; }

}  // namespace

bool select_with_nine_path(std::uint64_t session, std::uint64_t index, bool absolute) {
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr) return false;
  RimeApi* api = state().api;
  if (s->nine_key) {
    if (s->nine_path_prefix != s->selected_prefix) forgetPath(*s);
    s->nine_path.adapt(pending_nine_code(session));
    if (s->nine_path.reading.empty()) rememberFirstCandidatePath(session, *s);
  }
  const std::string oldPending = pending_nine_code(session);
  const std::string oldPrefix = s->selected_prefix;
  const pinyin::NinePath oldPath = s->nine_path;
  const std::string oldRaw = s->raw_input;

  const bool result = absolute ? api->select_candidate(session, index) : api->select_candidate_on_current_page(session, index);
  if (result) s->syllable_undo.clear();
  refresh(session);
  if (!result) return false;
  flush_unmatched_remainder(session);
  if (!s->nine_key || s->raw_input.empty()) return true;
  if (s->selected_prefix.size() <= oldPrefix.size() || !s->selected_prefix.starts_with(oldPrefix)) return true;

  const std::string newPending = pending_nine_code(session);
  if (newPending.empty() || newPending.size() >= oldPending.size() || !oldPending.ends_with(newPending)) {
    forgetPath(*s);
    return true;
  }
  pushPathUndo(*s, {oldRaw, oldPrefix, s->selected_prefix, oldPath});
  pinyin::NinePath advanced = oldPath;
  advanced.consume(oldPending.size() - newPending.size());
  advanced.adapt(newPending);
  s->nine_path = advanced;
  s->nine_path_prefix = s->selected_prefix;
  s->nine_path_valid = !advanced.reading.empty();
  return true;
}

bool flush_unmatched_remainder(std::uint64_t session) {
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || s->nine_key || s->raw_input.empty() || s->selected_prefix.empty()) return false;
  if (!s->page_indices.empty() || !s->page_texts.empty()) return false;
  if (s->preedit.size() <= s->selected_prefix.size() || !s->preedit.starts_with(s->selected_prefix)) return false;
  if (!std::all_of(s->preedit.begin() + static_cast<std::ptrdiff_t>(s->selected_prefix.size()), s->preedit.end(),
                   composingByte))
    return false;
  RimeApi* api = state().api;
  if (!RIME_API_AVAILABLE(api, get_caret_pos) || api->get_caret_pos(session) != s->raw_input.size()) return false;
  if (!api->commit_composition(session)) return false;
  refresh(session);
  return true;
}

}  // namespace quillix::bridge

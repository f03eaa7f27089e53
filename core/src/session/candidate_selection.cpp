#include "batch/candidate_list.h"
#include "filter/mainland_filter.h"
#include "nine_key/nine_path_selection.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/snapshot_refresh.h"

namespace quillix::bridge {
namespace {

constexpr std::uint64_t absoluteIndexLimit = 100000;

// Whether librime lists a candidate at exactly this index that the mainland
// filter lets through.
bool selectableAt(std::uint64_t session, std::uint64_t index) {
  auto list = CandidateList::fromIndex(state().api, session, index);
  if (!list.opened()) return false;
  StreamCandidate row;
  if (!list.next(row) || !list.hadText()) return false;
  return static_cast<std::int32_t>(row.index) == static_cast<std::int32_t>(index) &&
         mainland::candidate_reading_allowed(row.text, row.comment);
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" int qx_select_candidate(uint64_t session, uint64_t row) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || row >= s->page_indices.size()) return 0;
  return select_with_nine_path(session, s->page_indices[row], s->page_refilled);
}

extern "C" int qx_select_candidate_absolute(uint64_t session, uint64_t index) {
  auto lock = holdGate();
  if (liveSnapshot(session) == nullptr || index > absoluteIndexLimit) return 0;
  if (!selectableAt(session, index)) return 0;
  return select_with_nine_path(session, index, true);
}

extern "C" int qx_delete_candidate(uint64_t session, uint64_t row) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || row >= s->page_indices.size()) return 0;
  RimeApi* api = state().api;
  const std::uint64_t index = s->page_indices[row];
  const Bool deleted =
      s->page_refilled ? api->delete_candidate(session, index) : api->delete_candidate_on_current_page(session, index);
  refresh(session);
  return deleted;
}

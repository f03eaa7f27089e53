#include "batch/candidate_list.h"

namespace quillix::bridge {

CandidateList::CandidateList(RimeApi* api) : api_(api) {}

CandidateList CandidateList::fromStart(RimeApi* api, RimeSessionId session) {
  CandidateList list(api);
  list.opened_ = api->candidate_list_begin(session, &list.iterator_);
  return list;
}

CandidateList CandidateList::fromIndex(RimeApi* api, RimeSessionId session, std::uint64_t index) {
  CandidateList list(api);
  list.opened_ = api->candidate_list_from_index(session, &list.iterator_, static_cast<int>(index));
  return list;
}

CandidateList::CandidateList(CandidateList&& other) noexcept
    : api_(other.api_), iterator_(other.iterator_), opened_(other.opened_) {
  other.opened_ = false;
}

CandidateList::~CandidateList() {
  if (opened_) api_->candidate_list_end(&iterator_);
}

bool CandidateList::next(CandidateView& row) {
  if (!opened_ || !api_->candidate_list_next(&iterator_) || iterator_.index < 0) return false;
  row.text = iterator_.candidate.text != nullptr ? iterator_.candidate.text : "";
  row.comment = iterator_.candidate.comment != nullptr ? iterator_.candidate.comment : "";
  row.index = iterator_.index;
  return true;
}

bool CandidateList::next(StreamCandidate& row) {
  CandidateView view;
  if (!next(view)) return false;
  row.text = view.text;
  row.comment = view.comment;
  row.index = view.index;
  return true;
}

}  // namespace quillix::bridge

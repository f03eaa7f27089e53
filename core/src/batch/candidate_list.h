#pragma once

#include <rime_api.h>

#include <cstdint>
#include <string_view>

#include "session/snapshot.h"

namespace quillix::bridge {

// A row as librime's iterator holds it, valid until the iterator moves on:
// looked at before anything is copied.
struct CandidateView {
  std::string_view text;
  std::string_view comment;
  std::int64_t index = 0;

  StreamCandidate copy() const { return {std::string(text), std::string(comment), index}; }
};

// librime's full candidate list of a session, walked with an iterator that is
// always closed again.
class CandidateList {
 public:
  static CandidateList fromStart(RimeApi* api, RimeSessionId session);
  static CandidateList fromIndex(RimeApi* api, RimeSessionId session, std::uint64_t index);
  CandidateList(CandidateList&& other) noexcept;
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;
  CandidateList& operator=(CandidateList&&) = delete;
  ~CandidateList();

  bool opened() const { return opened_; }

  // The next row with its absolute index; false when the list ends or yields
  // a negative index. Null texts and comments become "".
  bool next(StreamCandidate& row);
  bool next(CandidateView& row);

  // Whether the row that next gave last had a text at all.
  bool hadText() const { return iterator_.candidate.text != nullptr; }
  bool hadComment() const { return iterator_.candidate.comment != nullptr; }

 private:
  explicit CandidateList(RimeApi* api);

  RimeApi* api_;
  RimeCandidateListIterator iterator_{};
  bool opened_ = false;
};

}  // namespace quillix::bridge

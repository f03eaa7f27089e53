#include "app/coordination/checkpoint/native_phase.h"

#include <vector>

#include "app/coordination/learning_sync_failure.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"

namespace quillix {

std::string NativePhaseStamp::text(std::string_view personalEpoch) const {
  return nonce.text() + "|" + std::string(personalEpoch) + "|" + static_cast<char>(phase);
}

NativePhaseStamp NativePhaseStamp::parse(std::string_view text, std::string_view personalEpoch) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t bar = text.find('|', start);
    pieces.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (pieces.size() != 3 || pieces[1] != personalEpoch || pieces[2].size() != 1) fail(LearningSyncFailure::busy);
  NativePhaseStamp stamp;
  try {
    stamp.nonce = encoding::Uuid::parse(pieces[0]);
  } catch (const Failure<encoding::EncodingError>&) {
    fail(LearningSyncFailure::busy);
  }
  switch (pieces[2][0]) {
    case 'S': stamp.phase = NativePhase::started; break;
    case 'D': stamp.phase = NativePhase::done; break;
    case 'R': stamp.phase = NativePhase::replayDone; break;
    default: fail(LearningSyncFailure::busy);
  }
  return stamp;
}

}  // namespace quillix

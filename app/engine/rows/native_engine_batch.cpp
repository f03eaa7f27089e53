#include <algorithm>
#include <limits>

#include "app/engine/native_engine.h"
#include "app/engine/rows/candidate_admission.h"
#include "app/engine/rows/candidate_slices.h"
#include "app/services/keyboard_runtime_diagnostics.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "platform/clock/clock.h"

namespace quillix {
namespace {

constexpr std::int64_t chunkRows = 64;
constexpr std::int64_t largestScanBudget = 256;

using Phase = KeyboardRuntimeDiagnostics::Phase;

// A choice memory reading: the comment without blanks and apostrophes.
std::string compactReading(const std::string& comment) {
  std::string compact;
  for (char c : comment)
    if (c != ' ' && c != '\'') compact += c;
  return compact;
}

}  // namespace

std::vector<InputCandidate> NativeEngine::candidateBatch(std::int64_t offset, std::int64_t limit, bool incremental,
                                                         std::int64_t maximumScannedRows) {
  const double started = Clock::system().uptime();
  candidateBatchCanContinue_ = false;
  candidateBatchWasDeferred_ = false;
  std::vector<InputCandidate> result;
  if (refreshResetBarrier() && offset >= 0 && limit >= 1) {
    if (visibilityRevision_ != composition_.revision || visibilityPredictionComplete_ != prediction_.predictionComplete) {
      visibilityRevision_ = composition_.revision;
      visibilityPredictionComplete_ = prediction_.predictionComplete;
      visibilityPage_ = {};
    }
    incrementalCandidateRead_ = incremental;
    candidateScanRemaining_ = std::clamp<std::int64_t>(maximumScannedRows, 0, largestScanBudget);
    nativeCandidateReadPending_ = false;

    auto page = visibilityPage_;
    std::int64_t wanted = 0;
    const bool overflows = __builtin_add_overflow(offset, limit, &wanted);
    if (!overflows) {
      std::int64_t chunksLeft = incremental ? 1 : std::numeric_limits<std::int64_t>::max();
      while (static_cast<std::int64_t>(page.rows.size()) < wanted && !page.exhausted && chunksLeft > 0) {
        --chunksLeft;
        const auto chunk = orderedCandidateBatch(page.sourceOffset, chunkRows);
        for (const auto& row : chunk)
          if (AppleCandidateAdmission::allows(bridge_, row, candidateIsDisplayable_)) page.rows.push_back(row);
        page.sourceOffset += static_cast<std::int64_t>(chunk.size());
        if (static_cast<std::int64_t>(chunk.size()) == chunkRows) continue;
        // A short chunk ends the source, unless a bounded read stopped at
        // its budget: then more rows may follow.
        if (!nativeCandidateReadPending_) {
          page.exhausted = true;
        } else if (chunk.empty()) {
          break;
        }
      }
    }
    auto slice = overflows ? std::vector<InputCandidate>() : candidate_slices::slice(page.rows, offset, limit);

    if (nativeCandidateReadPending_) {
      // The chunk is dropped: the next call reads it again, and every
      // derived source, with a fresh budget.
      markSourcesStale();
      candidateBatchCanContinue_ = true;
      candidateBatchWasDeferred_ = true;
      result = repeatedKeyOrder(candidate_slices::slice(visibilityPage_.rows, offset, limit));
    } else {
      visibilityPage_ = std::move(page);
      const auto shown = static_cast<std::int64_t>(slice.size());
      candidateBatchCanContinue_ =
          !visibilityPage_.exhausted || offset + shown < static_cast<std::int64_t>(visibilityPage_.rows.size());
      candidateBatchWasDeferred_ = incremental && !visibilityPage_.exhausted && shown < limit;
      if (offset == 0 && !slice.empty()) rememberPublishedNineCandidate(slice.front());
      result = repeatedKeyOrder(std::move(slice));
    }
  }
  incrementalCandidateRead_ = false;
  KeyboardRuntimeDiagnostics::recordSlow(Phase::candidateBatchSlow, started);
  return result;
}

void NativeEngine::markSourcesStale() {
  mixedRevision_ = -1;
  commonRevision_ = -1;
  prefixCompletionRevision_ = -1;
  preferenceNativeRevision_ = -1;
  pinyinRevision_ = -1;
  recoveryRevision_ = -1;
  initialsRevision_ = -1;
  rareCompletionRevision_ = -1;
}

std::vector<InputCandidate> NativeEngine::nativeBatch(std::int64_t offset, std::int64_t limit) {
  const double started = Clock::system().uptime();
  std::vector<InputCandidate> rows;
  std::int64_t loaded = 0;
  if (incrementalCandidateRead_) {
    if (nativeCandidateReadPending_) {
      KeyboardRuntimeDiagnostics::recordSlow(Phase::nativeBatchSlow, started);
      return rows;
    }
    loaded = bridge_.loadCandidateBatchBounded(composition_.session, offset, limit, candidateScanRemaining_);
    candidateScanRemaining_ = std::max<std::int64_t>(0, candidateScanRemaining_ - bridge_.candidateBatchScanned(composition_.session));
    nativeCandidateReadPending_ = bridge_.candidateBatchPending(composition_.session);
  } else {
    loaded = bridge_.loadCandidateBatch(composition_.session, offset, limit);
  }

  const std::vector<NineKeyChoiceMemory::Entry>* remembered = nullptr;
  if (loaded > 0 && !composition_.nineKeyInput && !composition_.privacyMode) {
    const auto code = NineKeySpelling::rawCode(bridge_.rawInput(composition_.session)).value_or("");
    if (auto found = choices_.memory().byCode().find(code); found != choices_.memory().byCode().end())
      remembered = &found->second;
  }
  rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(loaded, 0)));
  for (std::int64_t i = 0; i < loaded; ++i) {
    InputCandidate row(bridge_.batchCandidateText(composition_.session, i), bridge_.batchCandidateComment(composition_.session, i),
                       bridge_.batchCandidateIndex(composition_.session, i));
    row.generation = composition_.revision;
    if (remembered) {
      const auto reading = compactReading(row.comment);
      row.learnedPreference = std::any_of(remembered->begin(), remembered->end(), [&](const auto& entry) {
        return entry.text == row.text && entry.reading == reading;
      });
    }
    rows.push_back(std::move(row));
  }
  KeyboardRuntimeDiagnostics::recordSlow(Phase::nativeBatchSlow, started);
  return rows;
}

bool NativeEngine::refusedForRanking(const InputCandidate& candidate) const {
  // An applied pin's text stays where the pin put it, whatever its reading.
  return candidate.personalID || candidate.latinInput || candidate.supplementaryTrigger ||
         candidate.learnedPreference ||
         std::any_of(words_.appliedPins().begin(), words_.appliedPins().end(),
                     [&](const LearningEntry& pin) { return pin.text == candidate.text; });
}

bool NativeEngine::canContextRank(const InputCandidate& candidate) const {
  if (refusedForRanking(candidate) || candidate.comment.empty()) return false;
  const auto raw = rawInput();
  if (!composition_.privacyMode) {
    const auto code = NineKeySpelling::encode(raw).value_or("");
    if (choices_.memory().boost(code, candidate.comment, candidate.text, ownContext_) != 0) return false;
  }
  return PinyinInputMatch::covers(raw, candidate.comment, std::numeric_limits<int>::max());
}

bool NativeEngine::canSemanticRank(const InputCandidate& candidate) const {
  if (refusedForRanking(candidate) || candidate.partialCode) return false;
  if (candidate.pinyinRepair) return !candidate.pinyinRemainder;
  return canContextRank(candidate);
}

}  // namespace quillix

#include <algorithm>
#include <limits>

#include "app/engine/native_engine.h"
#include "app/engine/rows/candidate_admission.h"
#include "app/services/keyboard_runtime_diagnostics.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "platform/clock/clock.h"

namespace quillix {
namespace {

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
  pageReads_.clearOutcome();
  std::vector<InputCandidate> result;
  if (refreshResetBarrier() && offset >= 0 && limit >= 1) {
    auto read = pageReads_.read(
        offset, limit, incremental, maximumScannedRows, context_.prediction().predictionComplete,
        probes_.answering(), [&](std::int64_t next, std::int64_t chunk) { return orderedCandidateBatch(next, chunk); },
        [&](const InputCandidate& row) { return AppleCandidateAdmission::allows(bridge_, row, candidateIsDisplayable_); });
    if (read.deferred)
      markSourcesStale();
    else if (offset == 0 && !read.rows.empty())
      rememberPublishedNineCandidate(read.rows.front());
    result = repeatedKeyOrder(std::move(read.rows));
  }
  KeyboardRuntimeDiagnostics::recordSlow(Phase::candidateBatchSlow, started);
  return result;
}

NativeEngine::BoundedBatch NativeEngine::boundedCandidateBatch(std::int64_t offset, std::int64_t limit,
                                                              std::int64_t maximumScannedRows, std::int64_t probes) {
  probes_.limitDeferrable(probes);
  BoundedBatch batch{candidateBatch(offset, limit, false, maximumScannedRows), true};
  batch.complete = !probes_.skippedDeferrable();
  probes_.limitDeferrable(std::nullopt);
  if (!batch.complete) {
    markProbedSourcesStale();
    pageReads_.forget();
  }
  return batch;
}

bool NativeEngine::probeAhead(std::int64_t probes, std::chrono::steady_clock::time_point until) {
  if (!isUsable()) return true;
  probes_.limitDeferrable(probes, until);
  markProbedSourcesStale();
  // Repairs are scored once, in the slice that has read all they need.
  if (repair_.probePinyinSpellings(sourceReads())) pinyinRepairCandidates();
  // Recoveries stand in only where the bridge has no row.
  if (composition_.nineKeyInput && nativeBatch(0, 1).empty()) partialRecoveryCandidates();
  ninePrefixCompletions();
  const bool done = !probes_.skippedDeferrable();
  probes_.limitDeferrable(std::nullopt);
  // Rows built without every probe are built again; complete ones are kept.
  if (!done) markProbedSourcesStale();
  return done;
}

void NativeEngine::markSourcesStale() {
  mixedEnglish_.markStale();
  commonRows_.markStale();
  prefixCompletionRows_.markStale();
  preferenceNativeRows_.markStale();
  repair_.markReadsStale();
  initials_.markStale();
  rareCompletions_.markStale();
}

void NativeEngine::markProbedSourcesStale() {
  repair_.markStale();
  prefixCompletionRows_.markStale();
  // The common order is built over the repair rows.
  commonRows_.markStale();
}

std::vector<InputCandidate> NativeEngine::nativeBatch(std::int64_t offset, std::int64_t limit) {
  const double started = Clock::system().uptime();
  std::vector<InputCandidate> rows;
  const auto loaded = pageReads_.loadBridgeRows(offset, limit);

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
    if (choices_.memory().boost(code, candidate.comment, candidate.text, context_.ownContext()) != 0) return false;
  }
  return PinyinInputMatch::covers(raw, candidate.comment, std::numeric_limits<int>::max());
}

bool NativeEngine::canSemanticRank(const InputCandidate& candidate) const {
  if (refusedForRanking(candidate) || candidate.partialCode) return false;
  if (candidate.pinyinRepair) return !candidate.pinyinRemainder;
  return canContextRank(candidate);
}

}  // namespace quillix

#include <algorithm>
#include <utility>

#include "app/engine/native_engine.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"

namespace quillix {

void NativeEngine::schedulePersonalLexiconRefresh() {
  personal_.scheduleRefresh(whileAlive(), [this] { adoptPendingPersonalLexiconIfIdle(); });
}

void NativeEngine::adoptPendingPersonalLexiconIfIdle() {
  // Rows never change under a composition in progress.
  if (personal_.snapshot() && rawInput().empty() && preedit().empty()) personal_.adoptSnapshot();
}

WhileAlive NativeEngine::whileAlive() {
  return [weak = weak_from_this()](const std::function<void()>& work) {
    const auto engine = weak.lock();
    if (!engine) return false;
    work();
    return true;
  };
}

std::vector<InputCandidate> NativeEngine::personalCandidates() {
  if (composition_.englishInput) return {};
  const auto raw = rawInput();
  if (raw.empty()) return {};
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0 || static_cast<std::uint64_t>(start) > raw.size()) return {};
  std::vector<InputCandidate> rows;
  const auto matches = personal_.lexicon().matches(std::string_view(raw).substr(static_cast<std::size_t>(start)),
                                                   composition_.nineKeyInput);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const auto& entry = matches[i];
    InputCandidate row(entry.text, entry.trigger, candidate_band::personal - static_cast<std::int64_t>(i));
    row.sourceInput = raw;
    row.generation = composition_.revision;
    row.personalID = entry.id;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string NativeEngine::commitDirectly(const InputCandidate& candidate) {
  auto commit = trimmedSelectedPrefix() + candidate.text;
  bridge_.clear(composition_.session);
  observeCommit(commit);
  context_.dropReplacement();
  reload();
  return commit;
}

std::string NativeEngine::choosePersonal(const InputCandidate& candidate) {
  if (!sourceMatches(candidate) || composition_.englishInput) return {};
  const auto& id = *candidate.personalID;
  const auto held = std::find_if(personal_.lexicon().entries.begin(), personal_.lexicon().entries.end(),
                                 [&](const PersonalLexicon::Entry& entry) { return entry.id == id; });
  if (held == personal_.lexicon().entries.end() || held->text != candidate.text) return {};
  const auto rows = personalCandidates();
  if (std::none_of(rows.begin(), rows.end(), [&](const InputCandidate& row) { return row.personalID == id; }))
    return {};
  // The file has the last word: an entry edited or deleted since the rows
  // were built, or a store that cannot be read, commits nothing.
  if (!personal_.fileHolds(*held)) return {};
  return commitDirectly(candidate);
}

void NativeEngine::clearOwnedDataAfterConfirmedReset(EngineBridge& bridge, PersonalResetAccess& reset,
                                                     const std::optional<std::filesystem::path>& storage) {
  bridge.finalize();
  const auto epoch = reset.generation();
  auto& record = startRecord();
  record = StartRecord{};
  record.initializedEpoch = epoch;
  // Without the storage folder there is nothing of ours to delete, and no
  // other folder may stand in for it.
  if (!storage) fail(InputDataError::invalidRecord);
  reset.applyLocal(*storage, epoch, *storage);
}

}  // namespace quillix

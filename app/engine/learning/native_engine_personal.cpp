#include <algorithm>
#include <utility>

#include "app/engine/native_engine.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"

namespace quillix {

void NativeEngine::forgetPersonalLexicon() {
  personalLexiconLoading_ = false;
  personalLexicon_ = PersonalLexicon();
  personalLexiconSnapshot_.reset();
  ++personalLexiconRequest_;
}

void NativeEngine::schedulePersonalLexiconRefresh() {
  if (!personalStore_ || personalLexiconLoading_) return;
  personalLexiconLoading_ = true;
  const auto request = ++personalLexiconRequest_;
  learningRefreshQueue().async([weak = weak_from_this(), post = services_.postToMain, store = *personalStore_, request,
                                epoch = composition_.personalEpoch] {
    std::optional<PersonalLexiconSnapshot> snapshot;
    try {
      snapshot = store.loadSnapshot();
    } catch (const std::exception&) {
      // An unusable file counts as none: the engine falls back to the empty lexicon.
    }
    post([weak, request, epoch, url = store.url(), snapshot = std::move(snapshot)] {
      const auto engine = weak.lock();
      if (!engine) return;
      // A load that start, finish or a reset overtook is stale.
      if (request != engine->personalLexiconRequest_ || epoch != engine->composition_.personalEpoch) return;
      if (!engine->personalStore_ || engine->personalStore_->url() != url) return;
      engine->personalLexiconLoading_ = false;
      if (!snapshot) {
        engine->personalLexiconSnapshot_.reset();
        engine->personalLexicon_ = PersonalLexicon();
        return;
      }
      engine->personalLexiconSnapshot_ = snapshot;
      engine->adoptPendingPersonalLexiconIfIdle();
    });
  });
}

void NativeEngine::adoptPendingPersonalLexiconIfIdle() {
  // Rows never change under a composition in progress.
  if (personalLexiconSnapshot_ && rawInput().empty() && preedit().empty())
    personalLexicon_ = personalLexiconSnapshot_->value;
}

std::vector<InputCandidate> NativeEngine::personalCandidates() {
  if (composition_.englishInput) return {};
  const auto raw = rawInput();
  if (raw.empty()) return {};
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0 || static_cast<std::uint64_t>(start) > raw.size()) return {};
  std::vector<InputCandidate> rows;
  const auto matches = personalLexicon_.matches(std::string_view(raw).substr(static_cast<std::size_t>(start)),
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
  const auto held = std::find_if(personalLexicon_.entries.begin(), personalLexicon_.entries.end(),
                                 [&](const PersonalLexicon::Entry& entry) { return entry.id == id; });
  if (held == personalLexicon_.entries.end() || held->text != candidate.text) return {};
  const auto rows = personalCandidates();
  if (std::none_of(rows.begin(), rows.end(), [&](const InputCandidate& row) { return row.personalID == id; }))
    return {};
  // The file has the last word: an entry edited or deleted since the rows
  // were built, or a store that cannot be read, commits nothing.
  if (!personalStore_) return {};
  try {
    const auto stored = personalStore_->load();
    if (std::find(stored.entries.begin(), stored.entries.end(), *held) == stored.entries.end()) return {};
  } catch (const std::exception&) {
    return {};
  }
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

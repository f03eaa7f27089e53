// The coordinator's operations outside a native checkpoint: word management,
// the composition start, the intake of the shared recency and the end of
// hidden maintenance.
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/recency/recency_chains.h"
#include "app/coordination/refresh/learning_refresh_reader.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/folders.h"
#include "platform/json/json_error.h"

namespace quillix {

void LocalLearningCoordinator::changeWord(const std::function<void(RimeLearningCheckpoint&)>& change) {
  setAsideLinkedStateFiles();
  requireAuthorityWrite(std::nullopt);
  const ObservationFileVersion runtime = ObservationFileVersion::read(runtimeURL());
  const ObservationFileVersion legacy = ObservationFileVersion::read(stateURL());
  const LearningImportJournal journal = readJournal();
  if (journal.pending()) fail(LearningSyncFailure::busy);
  RimeLearningCheckpoint checkpoint = journal.checkpoint();
  change(checkpoint);
  if (recent_) {
    RecencyCoordinator recency = *recent_;
    recency.mergeLegacy(checkpoint.model().exported());
    recent_ = std::move(recency);
  }
  persist(LearningImportJournal(checkpoint), std::nullopt, runtime, legacy);
}

void LocalLearningCoordinator::forget(std::string_view reading, std::string_view text,
                                      std::uint64_t knownCloudGeneration) {
  changeWord([&](RimeLearningCheckpoint& checkpoint) {
    const std::uint64_t known = std::max(knownCloudGeneration, knownCloudGenerationFor(reading, text));
    checkpoint.forget(reading, text, known, device_);
  });
}

void LocalLearningCoordinator::manage(std::string_view reading, std::string_view text, std::optional<bool> pinned) {
  changeWord([&](RimeLearningCheckpoint& checkpoint) {
    if (pinned) {
      checkpoint.setPinned(reading, text, *pinned, device_);
    } else {
      checkpoint.resetFrequency(reading, text, knownCloudGenerationFor(reading, text));
    }
  });
}

std::uint64_t LocalLearningCoordinator::knownCloudGenerationFor(std::string_view reading, std::string_view text) const {
  const std::optional<AppleCloudLearningRankState> rank = rankState();
  return rank ? rank->projection.generation(reading, text) : 0;
}

void LocalLearningCoordinator::beginComposition() {
  if (!pendingObservationScore_) return;
  PendingScore pending = std::move(*pendingObservationScore_);
  pendingObservationScore_.reset();
  score_.storedScoreSnapshot = std::move(pending.snapshot);
  score_.cloudScoreActive = pending.active;
  score_.cloudScoreGroup = pending.group;
  score_.cloudScoreEpoch = pending.epoch;
}

void LocalLearningCoordinator::forgetPreviousRecencyObservation() {
  if (recent_) recent_->forgetPreviousObservation();
  rememberRecencyChain();
}

std::string LocalLearningCoordinator::recencyLearning() const { return base_.string() + '\n' + personalEpoch_; }

void LocalLearningCoordinator::rememberRecencyChain() const {
  RecencyChains::process().remember(recencyLearning(), recent_ ? recent_->chain() : std::nullopt);
}

void LocalLearningCoordinator::resumeRecencyChain() {
  if (!recent_) return;
  if (const std::optional<RecencyCoordinator::Chain> chain = RecencyChains::process().recalled(recencyLearning())) {
    recent_->resumeChain(*chain);
  }
}

// Without an authenticated anchor (a device in no group, or one whose sync
// has not vouched for the day) growth stays undated: the local clock can be
// set to any day, and recency dated by it would later merge into the group
// as if it were trusted. Such typing still counts as undated use.
void LocalLearningCoordinator::dropClock() {
  if (recent_) recent_->dropClock();
  score_.storedScoreSnapshot = RecencyCoordinator::Snapshot::empty();
}

void LocalLearningCoordinator::consumeSharedRecency(const RimeLearningCheckpoint& checkpoint) {
  // A moved personal epoch stops the work. A recency file that cannot be
  // read as a valid state counts as none, so that it never stops learning
  // for good; the sync session's next acceptance replaces it.
  recencyBridge_.requireCurrentEpoch();
  std::optional<AppleRecencyBridge::State> state;
  try {
    state = recencyBridge_.read();
  } catch (const Failure<InputDataError>&) {
    recencyBridge_.requireCurrentEpoch();
  } catch (const Failure<json::JsonError>&) {
  }
  if (!state || !state->anchor || state->anchor->boot != boot_) {
    dropClock();
    return;
  }
  if (recencyGroup_ && *recencyGroup_ != state->group) {
    RecencyCoordinator rebuilt(std::nullopt, LearningCapacityProfiles::expanded10000());
    rebuilt.mergeLegacy(checkpoint.model().exported());
    recent_ = std::move(rebuilt);
  }
  const RecentLearningPolicy policy = state->policy();
  RecentLearningClock clock(state->anchor->unixSeconds, state->anchor->uptime, state->anchor->boot);
  if (!clock.day(clock_->wallTime(), clock_->uptime(), boot_)) {
    dropClock();
    return;
  }
  if (recent_) {
    RecencyCoordinator recency = *recent_;
    recency.acceptAuthenticated(policy, clock, state->anchor->uptime + LearningRefreshReader::anchorLifetime);
    if (state->archive) recency.merge(*state->archive);
    recent_ = std::move(recency);
  }
  recencyGroup_ = state->group;
  recencyMembershipEpoch_ = state->epoch;
}

void LocalLearningCoordinator::completeHiddenNativeMaintenance() const {
  requireGuard();
  files::removeItem(base_ / hiddenMaintenanceFileName);
}

}  // namespace quillix

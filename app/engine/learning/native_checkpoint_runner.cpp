// A native checkpoint seen from the engine: the start checks, the hooks that
// lend the bridge to the coordination (the bridge exports and imports only
// while no session is open), and the completion that adopts the learned
// words and marks the gate clean.
#include "app/engine/learning/native_checkpoint_runner.h"

#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/refresh/learning_refresh_reader.h"
#include "app/services/keyboard_runtime_diagnostics.h"
#include "platform/failure.h"

namespace quillix {

struct NativeCheckpointRunner::Run {
  encoding::Uuid id;
  std::string epoch;
  std::shared_ptr<LearningCoordination> coordinator;
  std::shared_ptr<LearningCoordination> twin;
  // The engine's revision as the run last left it, so that its own reloads
  // do not count as a change.
  std::int64_t revision = 0;
  std::vector<LearningEntry> relearnIntents;
  std::optional<SnapshotPublisher> publication;
  Sync sync;
  // Every step that comes back to the runner goes through it.
  WhileAlive whileAlive;
};

namespace {

using Phase = KeyboardRuntimeDiagnostics::Phase;

// The bridge's answer to a count reset while a session is open.
constexpr int sessionsOpen = -2;

std::exception_ptr failure(LearningSyncFailure error) { return std::make_exception_ptr(Failure(error)); }

}  // namespace

NativeCheckpointRunner::NativeCheckpointRunner(const CompositionState& composition, EngineBridge& bridge,
                                               LearnedWords& words, const Clock& clock,
                                               const std::optional<std::filesystem::path>& isolatedStorage,
                                               dispatch::SerialQueue& queue,
                                               std::function<void(std::function<void()>)> postToMain, Host host)
    : composition_(composition),
      bridge_(bridge),
      words_(words),
      clock_(clock),
      isolatedStorage_(isolatedStorage),
      queue_(queue),
      postToMain_(std::move(postToMain)),
      host_(std::move(host)) {}

void NativeCheckpointRunner::synchronize(Sync sync, const WhileAlive& whileAlive) {
  const auto& preparation = sync.preparation;
  const bool startable = !runID_ && host_.usable() && words_.coordinator() && host_.nothingComposed() &&
                         sync.mayCommit() && sync.maintenancePermitted() &&
                         identityIsCurrent(preparation, sync.publish) && stillValid(preparation);
  if (!startable) return sync.completion(failure(LearningSyncFailure::busy));

  auto run = std::make_shared<Run>();
  run->id = encoding::Uuid::random();
  runID_ = run->id;
  lastCompleted_.reset();
  run->epoch = composition_.personalEpoch;
  run->coordinator = words_.coordinator();
  run->revision = composition_.revision;
  for (const auto& [id, intent] : words_.pendingRelearnIntents()) run->relearnIntents.push_back(intent);
  if (!composition_.privacyMode) run->publication = sync.publish;
  const bool allowDatedLearning = !composition_.privacyMode;
  run->twin = words_.coordinator()->backgroundTwin();
  run->twin->setMaintenancePermitted(sync.maintenancePermitted);
  run->sync = std::move(sync);
  run->whileAlive = whileAlive;

  // The coordination calls back after this returns: the runner is touched
  // only inside the run's guard.
  NativeCheckpointCallbacks callbacks;
  callbacks.mayCommit = [this, run] {
    bool current = false;
    run->whileAlive([&] { current = isCurrent(*run); });
    return current;
  };
  // The stages only feed diagnostics this platform does not keep.
  callbacks.stage = [](NativeCheckpointStage) {};
  callbacks.exportNative = [this, run](const std::filesystem::path& file) {
    if (!run->whileAlive([&] { exportNative(*run, file); })) fail(LearningSyncFailure::busy);
  };
  callbacks.applyNative = [this, run](const PreparedNativeCheckpoint& prepared, const std::function<void()>& begin,
                                      const std::function<void()>& complete) {
    if (!run->whileAlive([&] { applyNative(*run, prepared, begin, complete); })) fail(LearningSyncFailure::busy);
  };
  callbacks.completion = [this, run](NativeCheckpointResult result) {
    run->whileAlive([&] { completeRun(run, std::move(result)); });
  };
  const auto twin = run->twin;
  twin->synchronizeNativeCheckpoint(queue_, allowDatedLearning, run->relearnIntents, std::move(callbacks));
}

bool NativeCheckpointRunner::isCurrent(const Run& run) const {
  const auto& sync = run.sync;
  return sync.maintenancePermitted() && runID_ == run.id && host_.usable() && composition_.personalEpoch == run.epoch &&
         host_.currentEpoch() == run.epoch && host_.nothingComposed() && composition_.revision == run.revision &&
         sync.mayCommit() && identityIsCurrent(sync.preparation, sync.publish) && stillValid(sync.preparation);
}

bool NativeCheckpointRunner::beginStep(Run& run) {
  if (!isCurrent(run) || !run.sync.nativeWillBegin()) return false;
  host_.releasePredictionProbe();
  if (bridge_.activeSessionCount() != 1) {
    run.sync.nativeDidEnd();
    return false;
  }
  return true;
}

void NativeCheckpointRunner::exportNative(Run& run, const std::filesystem::path& file) {
  if (!beginStep(run)) fail(LearningSyncFailure::busy);
  const double started = clock_.uptime();
  host_.closeSession();
  const bool exported = bridge_.exportLearning(file.string()) >= 0;
  if (exported) KeyboardRuntimeDiagnostics::recordSlow(Phase::checkpointSlow, started);
  restoreSession(run);
  run.sync.nativeDidEnd();
  if (!exported) fail(LearningSyncFailure::exportFailed);
}

void NativeCheckpointRunner::applyNative(Run& run, const PreparedNativeCheckpoint& prepared,
                                         const std::function<void()>& begin, const std::function<void()>& complete) {
  if (!beginStep(run)) fail(LearningSyncFailure::busy);
  const double started = clock_.uptime();
  host_.closeSession();
  std::exception_ptr error;
  try {
    begin();
    gate_.invalidate();
    // A reset librime refuses (a word its dictionary has no entry for) is
    // left as the import leaves it: the run goes on, and its commit records
    // the word as received, so it is not asked again. Open sessions are a
    // passing refusal and fail the run, to be tried again.
    for (const auto& entry : prepared.resets)
      if (bridge_.resetWordFrequency(entry.reading, entry.text, entry.frequency()) == sessionsOpen)
        fail(LearningSyncFailure::importFailed);
    if (prepared.requiresImport && bridge_.importLearning(prepared.importFile.string()) < 0)
      fail(LearningSyncFailure::importFailed);
    words_.replacePins(prepared.pins);
    if (bridge_.exportLearning(prepared.actualFile.string()) < 0) fail(LearningSyncFailure::exportFailed);
    complete();
    KeyboardRuntimeDiagnostics::recordSlow(Phase::checkpointSlow, started);
  } catch (...) {
    error = std::current_exception();
  }
  restoreSession(run);
  run.sync.nativeDidEnd();
  if (error) std::rethrow_exception(error);
}

void NativeCheckpointRunner::restoreSession(Run& run) {
  host_.reopenSession();
  run.revision = composition_.revision;
}

void NativeCheckpointRunner::failRun(const std::shared_ptr<Run>& run, std::exception_ptr error) {
  runID_.reset();
  gate_.invalidate();
  run->sync.completion(error);
}

void NativeCheckpointRunner::completeRun(const std::shared_ptr<Run>& run, NativeCheckpointResult result) {
  if (runID_ != run->id) return run->sync.completion(failure(LearningSyncFailure::busy));
  if (!run->sync.maintenancePermitted()) return failRun(run, failure(LearningSyncFailure::busy));
  if (const auto* error = std::get_if<std::exception_ptr>(&result)) return failRun(run, *error);
  const auto& completed = std::get<CompletedNativeCheckpoint>(result);

  bool committed = false;
  if (words_.coordinator() == run->coordinator && composition_.personalEpoch == run->epoch) {
    bool adopted = false;
    try {
      adopted = words_.coordinator()->adoptCompletedNative(completed);
    } catch (...) {
      return failRun(run, std::current_exception());
    }
    if (adopted) {
      words_.settleRelearnIntents(run->relearnIntents, completed);
      pendingMetadata_ = PendingMetadata{completed.entries, run->epoch};
      if (composition_.revision == run->revision && host_.nothingComposed()) adoptPendingMetadataIfIdle();
      committed = identityIsCurrent(run->sync.preparation, run->sync.publish) && run->sync.mayCommit();
    }
  }
  if (committed) words_.noteCheckpointCommitted();

  auto fresh = request(run->sync.publish);
  queue_.async([this, post = postToMain_, clock = &clock_, run, completed, committed, fresh] {
    std::exception_ptr error;
    try {
      run->twin->completeHiddenNativeMaintenance();
      if (committed) run->twin->publishCompletedNative(completed, run->publication);
    } catch (...) {
      error = std::current_exception();
    }
    auto after = LearningRefreshReader::evaluate(fresh, *clock);
    post([this, run, committed, fresh, after = std::move(after), error] {
      run->whileAlive([&] { finishRun(run, committed, fresh, after, error); });
    });
  });
}

void NativeCheckpointRunner::finishRun(const std::shared_ptr<Run>& run, bool committed,
                                       const LearningRefreshRequest& fresh, const LearningRefreshPreparation& after,
                                       std::exception_ptr error) {
  runID_.reset();
  if (error) {
    gate_.invalidate();
    return run->sync.completion(error);
  }
  const auto& given = run->sync.preparation;
  const bool clean = committed && identityIsCurrent(after, run->sync.publish) && stillValid(after) && !after.pending &&
                     given.externalFingerprint && after.externalFingerprint &&
                     *given.externalFingerprint == *after.externalFingerprint;
  if (clean) {
    lastCompleted_ = after;
    if (gate_.validationGeneration == fresh.validationGeneration) {
      if (gate_.mutation == fresh.generation && after.fingerprint) {
        gate_.clean = LearningCheckpointGate::CleanMark{fresh.generation, *after.fingerprint};
      } else {
        gate_.validationGeneration = fresh.validationGeneration + 1;
        gate_.clean.reset();
      }
    }
  }
  run->sync.completion(clean);
}

}  // namespace quillix

// A native checkpoint seen from the engine: the start checks, the hooks that
// lend the bridge to the coordination (the bridge exports and imports only
// while no session is open), and the completion that adopts the learned
// words and marks the gate clean.
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/refresh/learning_refresh_reader.h"
#include "app/engine/native_engine.h"
#include "app/services/keyboard_runtime_diagnostics.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/failure.h"

namespace quillix {

struct NativeEngine::LearningRun {
  encoding::Uuid id;
  std::string epoch;
  std::shared_ptr<LearningCoordination> coordinator;
  std::shared_ptr<LearningCoordination> twin;
  // The engine's revision as the run last left it, so that its own reloads
  // do not count as a change.
  std::int64_t revision = 0;
  std::vector<LearningEntry> relearnIntents;
  std::optional<SnapshotPublisher> publication;
  LearningSync sync;
};

namespace {

using Phase = KeyboardRuntimeDiagnostics::Phase;

std::exception_ptr failure(LearningSyncFailure error) { return std::make_exception_ptr(Failure(error)); }

}  // namespace

void NativeEngine::synchronizeLearningInBackground(LearningSync sync) {
  const auto& preparation = sync.preparation;
  const bool startable = !fullLearningPreparationID_ && runtimeReady() &&
                         composition_.personalEpoch == startRecord().initializedEpoch && words_.coordinator() &&
                         bridge_.rawInput(composition_.session).empty() && preedit().empty() && sync.mayCommit() &&
                         sync.maintenancePermitted() && learningRefreshIdentityIsCurrent(preparation, sync.publish) &&
                         preparationStillValid(preparation);
  if (!startable) return sync.completion(failure(LearningSyncFailure::busy));

  auto run = std::make_shared<LearningRun>();
  run->id = encoding::Uuid::random();
  fullLearningPreparationID_ = run->id;
  lastCompletedLearningPreparation_.reset();
  run->epoch = composition_.personalEpoch;
  run->coordinator = words_.coordinator();
  run->revision = composition_.revision;
  for (const auto& [id, intent] : words_.pendingRelearnIntents()) run->relearnIntents.push_back(intent);
  if (!composition_.privacyMode) run->publication = sync.publish;
  const bool allowDatedLearning = !composition_.privacyMode;
  run->twin = words_.coordinator()->backgroundTwin();
  run->twin->setMaintenancePermitted(sync.maintenancePermitted);
  run->sync = std::move(sync);

  const std::weak_ptr<NativeEngine> weak = weak_from_this();
  NativeCheckpointCallbacks callbacks;
  callbacks.mayCommit = [weak, run] {
    const auto engine = weak.lock();
    return engine && engine->learningRunIsCurrent(*run);
  };
  // The stages only feed diagnostics this platform does not keep.
  callbacks.stage = [](NativeCheckpointStage) {};
  callbacks.exportNative = [weak, run](const std::filesystem::path& file) {
    const auto engine = weak.lock();
    if (!engine) fail(LearningSyncFailure::busy);
    engine->exportNative(*run, file);
  };
  callbacks.applyNative = [weak, run](const PreparedNativeCheckpoint& prepared, const std::function<void()>& begin,
                                      const std::function<void()>& complete) {
    const auto engine = weak.lock();
    if (!engine) fail(LearningSyncFailure::busy);
    engine->applyNative(*run, prepared, begin, complete);
  };
  callbacks.completion = [weak, run](NativeCheckpointResult result) {
    if (const auto engine = weak.lock()) engine->completeLearningRun(run, std::move(result));
  };
  const auto twin = run->twin;
  twin->synchronizeNativeCheckpoint(learningRefreshQueue(), allowDatedLearning, run->relearnIntents,
                                    std::move(callbacks));
}

bool NativeEngine::learningRunIsCurrent(const LearningRun& run) const {
  const auto& sync = run.sync;
  return sync.maintenancePermitted() && fullLearningPreparationID_ == run.id && runtimeReady() &&
         composition_.personalEpoch == startRecord().initializedEpoch && composition_.personalEpoch == run.epoch &&
         currentPersonalEpoch() == run.epoch && bridge_.rawInput(composition_.session).empty() && preedit().empty() &&
         composition_.revision == run.revision && sync.mayCommit() && learningRefreshIdentityIsCurrent(sync.preparation, sync.publish) &&
         preparationStillValid(sync.preparation);
}

bool NativeEngine::beginNativeStep(LearningRun& run) {
  if (!learningRunIsCurrent(run) || !run.sync.nativeWillBegin()) return false;
  releasePredictionProbe();
  if (bridge_.activeSessionCount() != 1) {
    run.sync.nativeDidEnd();
    return false;
  }
  return true;
}

void NativeEngine::exportNative(LearningRun& run, const std::filesystem::path& file) {
  if (!beginNativeStep(run)) fail(LearningSyncFailure::busy);
  const double started = uptime();
  bridge_.destroySession(composition_.session);
  composition_.session = 0;
  const bool exported = bridge_.exportLearning(file.string()) >= 0;
  if (exported) KeyboardRuntimeDiagnostics::recordSlow(Phase::checkpointSlow, started);
  restoreSession(run);
  run.sync.nativeDidEnd();
  if (!exported) fail(LearningSyncFailure::exportFailed);
}

void NativeEngine::applyNative(LearningRun& run, const PreparedNativeCheckpoint& prepared,
                               const std::function<void()>& begin, const std::function<void()>& complete) {
  if (!beginNativeStep(run)) fail(LearningSyncFailure::busy);
  const double started = uptime();
  bridge_.destroySession(composition_.session);
  composition_.session = 0;
  std::exception_ptr error;
  try {
    begin();
    learningCheckpointGate_.invalidate();
    for (const auto& entry : prepared.resets)
      if (bridge_.resetWordFrequency(entry.reading, entry.text, entry.frequency()) < 0)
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

void NativeEngine::restoreSession(LearningRun& run) {
  composition_.session = bridge_.createSession();
  runtimeReady.set(composition_.session != 0);
  if (runtimeReady() && composition_.personalEpoch == startRecord().initializedEpoch) {
    restoreModes();
    reload();
  }
  run.revision = composition_.revision;
}

void NativeEngine::failLearningRun(const std::shared_ptr<LearningRun>& run, std::exception_ptr error) {
  fullLearningPreparationID_.reset();
  learningCheckpointGate_.invalidate();
  run->sync.completion(error);
}

void NativeEngine::completeLearningRun(const std::shared_ptr<LearningRun>& run, NativeCheckpointResult result) {
  if (fullLearningPreparationID_ != run->id) return run->sync.completion(failure(LearningSyncFailure::busy));
  if (!run->sync.maintenancePermitted()) return failLearningRun(run, failure(LearningSyncFailure::busy));
  if (const auto* error = std::get_if<std::exception_ptr>(&result)) return failLearningRun(run, *error);
  const auto& completed = std::get<CompletedNativeCheckpoint>(result);

  bool committed = false;
  if (words_.coordinator() == run->coordinator && composition_.personalEpoch == run->epoch) {
    bool adopted = false;
    try {
      adopted = words_.coordinator()->adoptCompletedNative(completed);
    } catch (...) {
      return failLearningRun(run, std::current_exception());
    }
    if (adopted) {
      words_.settleRelearnIntents(run->relearnIntents, completed);
      pendingLearningMetadata_ = PendingLearningMetadata{completed.entries, run->epoch};
      if (composition_.revision == run->revision && bridge_.rawInput(composition_.session).empty() && preedit().empty())
        adoptPendingLearningMetadataIfIdle();
      committed = learningRefreshIdentityIsCurrent(run->sync.preparation, run->sync.publish) && run->sync.mayCommit();
    }
  }
  if (committed) words_.noteCheckpointCommitted();

  auto fresh = learningRefreshRequest(run->sync.publish);
  learningRefreshQueue().async([weak = weak_from_this(), post = services_.postToMain, clock = &clock(), run, completed,
                                committed, fresh] {
    std::exception_ptr error;
    try {
      run->twin->completeHiddenNativeMaintenance();
      if (committed) run->twin->publishCompletedNative(completed, run->publication);
    } catch (...) {
      error = std::current_exception();
    }
    auto after = LearningRefreshReader::evaluate(fresh, *clock);
    post([weak, run, committed, fresh, after = std::move(after), error] {
      if (const auto engine = weak.lock()) engine->finishLearningRun(run, committed, fresh, after, error);
    });
  });
}

void NativeEngine::finishLearningRun(const std::shared_ptr<LearningRun>& run, bool committed,
                                     const LearningRefreshRequest& fresh, const LearningRefreshPreparation& after,
                                     std::exception_ptr error) {
  fullLearningPreparationID_.reset();
  if (error) {
    learningCheckpointGate_.invalidate();
    return run->sync.completion(error);
  }
  const auto& given = run->sync.preparation;
  const bool clean = committed && learningRefreshIdentityIsCurrent(after, run->sync.publish) &&
                     preparationStillValid(after) && !after.pending && given.externalFingerprint &&
                     after.externalFingerprint && *given.externalFingerprint == *after.externalFingerprint;
  if (clean) {
    lastCompletedLearningPreparation_ = after;
    if (learningCheckpointGate_.validationGeneration == fresh.validationGeneration) {
      if (learningCheckpointGate_.mutation == fresh.generation && after.fingerprint) {
        learningCheckpointGate_.clean = LearningCheckpointGate::CleanMark{fresh.generation, *after.fingerprint};
      } else {
        learningCheckpointGate_.validationGeneration = fresh.validationGeneration + 1;
        learningCheckpointGate_.clean.reset();
      }
    }
  }
  run->sync.completion(clean);
}

}  // namespace quillix

// One native checkpoint from the engine's export to the commit: file work
// on the caller's queue, engine steps and every report on the main queue.
#include "app/coordination/checkpoint/native_pipeline.h"

#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "kit/learning/input_data_error.h"
#include "platform/dispatch/main_queue.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/json/json_error.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

struct NativeRun {
  std::shared_ptr<LocalLearningCoordinator> coordinator;
  dispatch::DispatchQueue* queue;
  bool allowDatedLearning;
  std::vector<LearningEntry> relearnIntents;
  NativeCheckpointCallbacks callbacks;
  fs::path folder;
  NativeCheckpointMetrics metrics;
  // Held while the run lives, so no other checkpoint takes its folder for abandoned.
  std::optional<files::FileLock> folderLock;
};

using Run = std::shared_ptr<NativeRun>;

// Adds the time until it goes out of scope to one of the run's metrics.
class StepTimer {
 public:
  StepTimer(const Run& run, double NativeCheckpointMetrics::*seconds)
      : clock_(run->coordinator->clock()), into_(run->metrics.*seconds), start_(clock_.uptime()) {}
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;
  ~StepTimer() { into_ += clock_.uptime() - start_; }

 private:
  const Clock& clock_;
  double& into_;
  double start_;
};

void onMain(dispatch::Work work) { dispatch::MainQueue::shared().async(std::move(work)); }

// The metrics are the coordinator's before the caller hears of the end.
void complete(const Run& run, NativeCheckpointResult result) {
  run->coordinator->recordCheckpointMetrics(run->metrics);
  run->callbacks.completion(std::move(result));
}

void finishWith(const Run& run, NativeCheckpointResult result) {
  onMain([run, result = std::move(result)]() mutable { complete(run, std::move(result)); });
}

void removeFolderThenFail(const Run& run, std::exception_ptr error) {
  run->queue->async([run, error] {
    try {
      files::removeItem(run->folder);
    } catch (const std::exception&) {
    }
    finishWith(run, error);
  });
}

void discardThenFail(const Run& run, const PreparedNativeCheckpoint& prepared, std::exception_ptr error) {
  run->queue->async([run, prepared, error] {
    try {
      prepared.owner->discardPreparedNative(prepared);
    } catch (const std::exception&) {
    }
    finishWith(run, error);
  });
}

// Runs `body` under the authority lock after the guard, on the main thread.
void underLock(const Run& run, const std::function<void()>& body) {
  LocalLearningCoordinator& coordinator = *run->coordinator;
  LocalLearningCoordinator::withAuthorityLock(coordinator.base(), false, [&] {
    coordinator.requireMaintenanceGuard();
    body();
  });
}

void finish(const Run& run, const PreparedNativeCheckpoint& prepared) {
  run->queue->async([run, prepared] {
    NativeCheckpointResult result;
    try {
      const StepTimer timer(run, &NativeCheckpointMetrics::finishSeconds);
      result = prepared.owner->finishPreparedNative(prepared);
    } catch (...) {
      result = std::current_exception();
    }
    onMain([run, result = std::move(result)]() mutable {
      if (std::holds_alternative<CompletedNativeCheckpoint>(result)) {
        run->callbacks.stage(NativeCheckpointStage::committed);
      }
      complete(run, std::move(result));
    });
  });
}

void applyPrepared(const Run& run, const PreparedNativeCheckpoint& prepared) {
  onMain([run, prepared] {
    run->callbacks.stage(NativeCheckpointStage::prepared);
    if (prepared.alreadyDone || prepared.alreadyCommitted) return finish(run, prepared);
    if (!run->callbacks.mayCommit()) return discardThenFail(run, prepared, std::make_exception_ptr(Failure(LearningSyncFailure::busy)));
    run->callbacks.stage(NativeCheckpointStage::applying);
    LocalLearningCoordinator& owner = *prepared.owner;
    try {
      underLock(run, [&] {
        const StepTimer timer(run, &NativeCheckpointMetrics::applySeconds);
        run->callbacks.applyNative(prepared, [&] { owner.beginPreparedNative(prepared); },
                                   [&] { owner.completePreparedNative(prepared); });
      });
    } catch (...) {
      return discardThenFail(run, prepared, std::current_exception());
    }
    finish(run, prepared);
  });
}

void prepareFromExport(const Run& run) {
  run->queue->async([run] {
    run->callbacks.stage(NativeCheckpointStage::preparing);
    PreparedNativeCheckpoint prepared;
    try {
      const StepTimer timer(run, &NativeCheckpointMetrics::preparationSeconds);
      const Bytes exported = files::read(run->folder / "engine.tsv", static_cast<std::size_t>(LearningCapacityProfiles::expanded10000().nativeTsvBytes()));
      prepared = run->coordinator->prepareNativeCheckpoint(exported, run->folder, run->allowDatedLearning,
                                                           run->relearnIntents);
    } catch (...) {
      return removeFolderThenFail(run, std::current_exception());
    }
    if (prepared.directory != run->folder) {
      try {
        files::removeItem(run->folder);
      } catch (const std::exception&) {
      }
    }
    applyPrepared(run, prepared);
  });
}

void exportOnMain(const Run& run) {
  onMain([run] {
    if (!run->callbacks.mayCommit()) return removeFolderThenFail(run, std::make_exception_ptr(Failure(LearningSyncFailure::busy)));
    try {
      underLock(run, [&] {
        const StepTimer timer(run, &NativeCheckpointMetrics::exportSeconds);
        run->callbacks.exportNative(run->folder / "engine.tsv");
      });
    } catch (...) {
      return removeFolderThenFail(run, std::current_exception());
    }
    prepareFromExport(run);
  });
}

void start(const Run& run) {
  LocalLearningCoordinator& coordinator = *run->coordinator;
  std::optional<NativePhaseStamp> stamp;
  try {
    coordinator.requireMaintenanceGuard();
    stamp = coordinator.recordedNativeCheckpoint();
  } catch (...) {
    return finishWith(run, std::current_exception());
  }
  coordinator.removeAbandonedCheckpointFolders(stamp);
  if (stamp && stamp->phase != NativePhase::started) {
    run->callbacks.stage(NativeCheckpointStage::preparing);
    try {
      PreparedNativeCheckpoint prepared;
      {
        const StepTimer timer(run, &NativeCheckpointMetrics::preparationSeconds);
        prepared = coordinator.prepareNativeCheckpoint(std::nullopt, run->folder, run->allowDatedLearning,
                                                       run->relearnIntents);
      }
      applyPrepared(run, prepared);
    } catch (...) {
      finishWith(run, std::current_exception());
    }
    return;
  }
  try {
    run->folderLock = files::FileLock::createLockedFolder(run->folder);
  } catch (...) {
    return finishWith(run, std::current_exception());
  }
  exportOnMain(run);
}

}  // namespace

void LocalLearningCoordinator::synchronizeNativeCheckpoint(dispatch::DispatchQueue& queue, bool allowDatedLearning,
                                                           std::vector<LearningEntry> relearnIntents,
                                                           NativeCheckpointCallbacks callbacks) {
  const Run run = std::make_shared<NativeRun>(NativeRun{shared_from_this(), &queue, allowDatedLearning,
                                                        std::move(relearnIntents), std::move(callbacks),
                                                        checkpointFolder(base_, encoding::Uuid::random()), {}, std::nullopt});
  queue.async([run] { start(run); });
}

}  // namespace quillix

#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/coordination/learning_coordination.h"
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "platform/dispatch/main_queue.h"
#include "platform/failure.h"

namespace quillix::testing {

// Learning coordination that records what the engine asks of it and hands
// out the journal the test gives (none: reading it fails). Word management
// changes that journal. A native checkpoint runs as the real one does: file
// work on the given queue, the engine's export and apply on the main queue
// under the storage folder's real authority lock, the stages, one completion.
class ScriptedCoordination final : public LearningCoordination,
                                   public std::enable_shared_from_this<ScriptedCoordination> {
 public:
  // One checkpoint as the engine started it, and the steps it reached:
  // "begin" and "complete" of the apply, then "finished" or "failed".
  struct Run {
    bool allowDatedLearning = false;
    std::vector<LearningEntry> relearnIntents;
    std::vector<std::string> steps;
  };

  std::filesystem::path storageFolder;
  std::optional<std::filesystem::path> rankingPreferencesFile;
  std::optional<LearningImportJournal> journal;
  int compositionsBegun = 0;
  int recencyObservationsForgotten = 0;
  RecencyCoordinator::Snapshot snapshot;

  // Word management as "reading|text|pin", "…|unpin", "…|reset" and
  // "reading|text|forget"; a refusal throws busy before anything changes.
  std::vector<std::string> managed;
  bool refuseManagement = false;

  // Refresh sources, and what the next checkpoint prepares: the frequency
  // resets management recorded (and any the test adds), pins, an import of
  // `importText`. `duringPreparation` runs on the queue between the export
  // and the apply, as another process's change would.
  std::vector<LearningRefreshSource> sources;
  std::vector<LearningEntry> resets;
  std::vector<LearningEntry> pins;
  bool requiresImport = false;
  std::string importText;
  std::function<void()> duringPreparation;
  // Runs on the main queue right before the completion is told.
  std::function<void()> beforeCompletion;
  // How it ends: the learned words (none: the journal's), whether the relearn
  // intents were applied, or a failure of the finish.
  std::optional<std::vector<LearningEntry>> completedEntries;
  bool relearnIntentsProcessed = true;
  std::optional<LearningSyncFailure> finishFailure;
  // Adoption's answer or failure, and what publication was given.
  bool adoptionAnswer = true;
  std::optional<LearningSyncFailure> adoptionFailure;
  int adoptions = 0;
  std::vector<std::optional<SnapshotPublisher>> published;
  std::function<bool()> maintenancePermitted = [] { return true; };
  std::vector<Run> runs;
  mutable int twinsMade = 0;
  mutable std::atomic<int> hiddenMaintenanceCompleted = 0;

  std::filesystem::path checkpointFolder() const { return storageFolder / "Checkpoint"; }

  void beginComposition() override { ++compositionsBegun; }
  LearningImportJournal readJournal() override {
    if (!journal) throw std::runtime_error("no journal");
    return *journal;
  }
  void forgetPreviousRecencyObservation() override { ++recencyObservationsForgotten; }
  RecencyCoordinator::Snapshot scoreSnapshot() const override { return snapshot; }

  void manage(std::string_view reading, std::string_view text, std::optional<bool> pinned) override {
    if (refuseManagement) fail(LearningSyncFailure::busy);
    const std::string word = std::string(reading) + "|" + std::string(text);
    managed.push_back(word + (!pinned ? "|reset" : *pinned ? "|pin" : "|unpin"));
    change([&](RimeLearningCheckpoint& checkpoint) {
      if (pinned)
        checkpoint.setPinned(reading, text, *pinned, "device");
      else
        checkpoint.resetFrequency(reading, text, 0);
    });
    if (!pinned) resets.push_back(LearningEntry::fresh(reading, text));
  }
  void forget(std::string_view reading, std::string_view text, std::uint64_t) override {
    if (refuseManagement) fail(LearningSyncFailure::busy);
    managed.push_back(std::string(reading) + "|" + std::string(text) + "|forget");
    change([&](RimeLearningCheckpoint& checkpoint) { checkpoint.forget(reading, text, 0); });
  }

  std::vector<LearningRefreshSource> learningRefreshSources() const override { return sources; }
  std::shared_ptr<LearningCoordination> backgroundTwin() const override {
    ++twinsMade;
    return std::const_pointer_cast<ScriptedCoordination>(shared_from_this());
  }
  void setMaintenancePermitted(std::function<bool()> permitted) override {
    maintenancePermitted = std::move(permitted);
  }
  bool adoptCompletedNative(const CompletedNativeCheckpoint&) override {
    ++adoptions;
    if (adoptionFailure) fail(*adoptionFailure);
    return adoptionAnswer;
  }
  void publishCompletedNative(const CompletedNativeCheckpoint&, const std::optional<SnapshotPublisher>& by) override {
    published.push_back(by);
  }
  void completeHiddenNativeMaintenance() const override { ++hiddenMaintenanceCompleted; }

  void synchronizeNativeCheckpoint(dispatch::DispatchQueue& queue, bool allowDatedLearning,
                                   std::vector<LearningEntry> relearnIntents,
                                   NativeCheckpointCallbacks callbacks) override {
    runs.push_back({allowDatedLearning, std::move(relearnIntents), {}});
    auto checkpoint = std::make_shared<Checkpoint>(Checkpoint{shared_from_this(), &queue, std::move(callbacks),
                                                              runs.size() - 1});
    queue.async([checkpoint] {
      std::filesystem::create_directories(checkpoint->self->checkpointFolder());
      onMain([checkpoint] { checkpoint->exportStep(); });
    });
  }

 private:
  struct Checkpoint {
    std::shared_ptr<ScriptedCoordination> self;
    dispatch::DispatchQueue* queue;
    NativeCheckpointCallbacks callbacks;
    std::size_t run;

    void end(NativeCheckpointResult result) {
      onMain([checkpoint = std::make_shared<Checkpoint>(*this), result = std::move(result)]() mutable {
        checkpoint->self->runs[checkpoint->run].steps.push_back("failed");
        checkpoint->callbacks.completion(std::move(result));
      });
    }
    void endWith(LearningSyncFailure failure) { end(std::make_exception_ptr(Failure(failure))); }
    bool mayGoOn() { return self->maintenancePermitted() && callbacks.mayCommit(); }
    void underLock(const std::function<void()>& body) {
      LocalLearningCoordinator::withAuthorityLock(self->storageFolder, false, body);
    }

    void exportStep() {
      callbacks.stage(NativeCheckpointStage::preparing);
      if (!mayGoOn()) return endWith(LearningSyncFailure::busy);
      try {
        underLock([&] { callbacks.exportNative(self->checkpointFolder() / "engine.tsv"); });
      } catch (...) {
        return end(std::current_exception());
      }
      queue->async([checkpoint = std::make_shared<Checkpoint>(*this)] { checkpoint->prepareStep(); });
    }
    void prepareStep() {
      if (self->duringPreparation) self->duringPreparation();
      PreparedNativeCheckpoint prepared;
      prepared.directory = self->checkpointFolder();
      prepared.importFile = prepared.directory / PreparedNativeCheckpoint::importFileName;
      prepared.actualFile = prepared.directory / PreparedNativeCheckpoint::actualFileName;
      prepared.resets = std::exchange(self->resets, {});
      prepared.pins = self->pins;
      prepared.requiresImport = self->requiresImport;
      std::ofstream(prepared.importFile, std::ios::binary) << self->importText;
      onMain([checkpoint = std::make_shared<Checkpoint>(*this), prepared] { checkpoint->applyStep(prepared); });
    }
    void applyStep(const PreparedNativeCheckpoint& prepared) {
      callbacks.stage(NativeCheckpointStage::prepared);
      if (!mayGoOn()) return endWith(LearningSyncFailure::busy);
      callbacks.stage(NativeCheckpointStage::applying);
      auto& steps = self->runs[run].steps;
      try {
        underLock([&] {
          callbacks.applyNative(prepared, [&] { steps.push_back("begin"); }, [&] { steps.push_back("complete"); });
        });
      } catch (...) {
        return end(std::current_exception());
      }
      queue->async([checkpoint = std::make_shared<Checkpoint>(*this)] { checkpoint->finishStep(); });
    }
    void finishStep() {
      if (self->finishFailure) return endWith(*self->finishFailure);
      CompletedNativeCheckpoint completed;
      if (self->completedEntries) {
        completed.entries = *self->completedEntries;
      } else if (self->journal) {
        for (const auto& [id, entry] : self->journal->checkpoint().model().entries()) completed.entries.push_back(entry);
      }
      completed.relearnIntentsProcessed = self->relearnIntentsProcessed;
      onMain([checkpoint = std::make_shared<Checkpoint>(*this), completed] {
        checkpoint->self->runs[checkpoint->run].steps.push_back("finished");
        if (checkpoint->self->beforeCompletion) checkpoint->self->beforeCompletion();
        checkpoint->callbacks.stage(NativeCheckpointStage::committed);
        checkpoint->callbacks.completion(completed);
      });
    }
  };

  static void onMain(dispatch::Work work) { dispatch::MainQueue::shared().async(std::move(work)); }

  void change(const std::function<void(RimeLearningCheckpoint&)>& apply) {
    RimeLearningCheckpoint checkpoint =
        journal ? journal->checkpoint() : RimeLearningCheckpoint(LearningCapacityProfiles::expanded10000());
    apply(checkpoint);
    journal.emplace(checkpoint);
  }
};

// Makes scripted coordinations and keeps each one it made, newest last; it
// refuses while `refuse` is set.
struct ScriptedCoordinationFactory {
  std::vector<std::shared_ptr<ScriptedCoordination>> made;
  std::optional<LearningImportJournal> journal;
  bool refuse = false;

  LearningCoordinationFactory factory() {
    return [this](const std::filesystem::path& storage,
                  std::optional<defaults::Defaults> rankingPreferences) -> std::shared_ptr<LearningCoordination> {
      if (refuse) throw std::runtime_error("coordination refused");
      auto coordination = std::make_shared<ScriptedCoordination>();
      coordination->storageFolder = storage;
      if (rankingPreferences) coordination->rankingPreferencesFile = rankingPreferences->file();
      coordination->journal = journal;
      made.push_back(coordination);
      return coordination;
    };
  }
};

}  // namespace quillix::testing

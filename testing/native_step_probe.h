#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/coordination/learning_coordination.h"

namespace quillix::testing {

// The learning coordination of a storage folder, with a hook that runs
// inside each checkpoint's import step, while the engine's bridge session
// is closed.
class NativeStepProbe final : public LearningCoordination {
 public:
  using Hook = std::shared_ptr<std::function<void()>>;

  NativeStepProbe(std::shared_ptr<LearningCoordination> inner, Hook insideImport)
      : inner_(std::move(inner)), insideImport_(std::move(insideImport)) {}

  // Wraps every coordination `make` opens.
  static LearningCoordinationFactory factory(LearningCoordinationFactory make, Hook insideImport) {
    return [make = std::move(make), insideImport](const std::filesystem::path& folder,
                                                  std::optional<defaults::Defaults> preferences) {
      return std::make_shared<NativeStepProbe>(make(folder, std::move(preferences)), insideImport);
    };
  }

  void beginComposition() override { inner_->beginComposition(); }
  LearningImportJournal readJournal() override { return inner_->readJournal(); }
  void forgetPreviousRecencyObservation() override { inner_->forgetPreviousRecencyObservation(); }
  RecencyCoordinator::Snapshot scoreSnapshot() const override { return inner_->scoreSnapshot(); }
  void manage(std::string_view reading, std::string_view text, std::optional<bool> pinned) override {
    inner_->manage(reading, text, pinned);
  }
  void forget(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration) override {
    inner_->forget(reading, text, knownCloudGeneration);
  }
  std::vector<LearningRefreshSource> learningRefreshSources() const override {
    return inner_->learningRefreshSources();
  }
  std::shared_ptr<LearningCoordination> backgroundTwin() const override {
    return std::make_shared<NativeStepProbe>(inner_->backgroundTwin(), insideImport_);
  }
  void setMaintenancePermitted(std::function<bool()> permitted) override {
    inner_->setMaintenancePermitted(std::move(permitted));
  }
  void synchronizeNativeCheckpoint(dispatch::DispatchQueue& queue, bool allowDatedLearning,
                                   std::vector<LearningEntry> relearnIntents,
                                   NativeCheckpointCallbacks callbacks) override {
    callbacks.applyNative = [apply = std::move(callbacks.applyNative), hook = insideImport_](
                                const PreparedNativeCheckpoint& prepared, const std::function<void()>& begin,
                                const std::function<void()>& complete) {
      apply(prepared, [&] {
        if (*hook) (*hook)();
        begin();
      }, complete);
    };
    inner_->synchronizeNativeCheckpoint(queue, allowDatedLearning, std::move(relearnIntents), std::move(callbacks));
  }
  bool adoptCompletedNative(const CompletedNativeCheckpoint& completed) override {
    return inner_->adoptCompletedNative(completed);
  }
  void publishCompletedNative(const CompletedNativeCheckpoint& completed,
                              const std::optional<SnapshotPublisher>& by) override {
    inner_->publishCompletedNative(completed, by);
  }
  void completeHiddenNativeMaintenance() const override { inner_->completeHiddenNativeMaintenance(); }

 private:
  std::shared_ptr<LearningCoordination> inner_;
  Hook insideImport_;
};

}  // namespace quillix::testing

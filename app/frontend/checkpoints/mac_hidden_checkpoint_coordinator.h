#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordination/refresh/learning_refresh_preparation.h"
#include "app/engine/native_engine.h"
#include "app/frontend/checkpoints/focus_checkpoints.h"
#include "app/frontend/checkpoints/mac_hidden_checkpoint_gate.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/scheduled_work.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix {

// Runs one native checkpoint through a maintenance engine of its own once
// no client has had focus for the cooldown, so that what the focus engines
// learned reaches the learning files while nobody types. Focus or real
// input stops a run at its next check, except inside the engine's native
// step, which always finishes. Main thread only.
class MacHiddenCheckpointCoordinator final : public FocusCheckpoints,
                                             public std::enable_shared_from_this<MacHiddenCheckpointCoordinator> {
 public:
  // The settings a completed run was made under; a change means a new run.
  struct Policy {
    std::string epoch;
    bool remember = true;
    bool sharing = false;
    // Whole UTC days since 1970.
    std::int64_t day = 0;
    friend bool operator==(const Policy&, const Policy&) = default;
  };

  struct Environment {
    // Makes the maintenance engine; empty: the process's live engine.
    std::function<std::shared_ptr<NativeEngine>(EngineOptions)> makeEngine;
    // Null: the main queue.
    dispatch::DispatchQueue* mainQueue = nullptr;
    // Null: the system's.
    const Clock* clock = nullptr;
    // Whether the focused field wants secure input; empty: off.
    std::function<bool()> secureEventInput;
    // Open bridge sessions of the process; empty: the bridge's count.
    std::function<std::int64_t()> openSessions;
  };

  // The process's one coordinator, on the live engine, the main queue and
  // the system clock.
  static MacHiddenCheckpointCoordinator& shared();
  static std::shared_ptr<MacHiddenCheckpointCoordinator> make(Environment environment);
  ~MacHiddenCheckpointCoordinator() override;
  MacHiddenCheckpointCoordinator(const MacHiddenCheckpointCoordinator&) = delete;
  MacHiddenCheckpointCoordinator& operator=(const MacHiddenCheckpointCoordinator&) = delete;

  void activate(const std::string& owner) override;
  void deactivate(const std::string& owner) override;
  void beforeRealInput() override;
  void markLearningChanged() override { ++gate_.dirty; }
  bool nativeRunning() const override { return gate_.nativeRunning; }

  // Hosts ask it of the field that has focus; set once at start.
  void setSecureEventInput(std::function<bool()> query) { environment_.secureEventInput = std::move(query); }

  Policy policy() const;
  static std::optional<SnapshotPublisher> publication(const Policy& policy);

  // Read by tests.
  const MacHiddenCheckpointGate& gate() const { return gate_; }
  const std::shared_ptr<NativeEngine>& engine() const { return engine_; }
  bool scheduled() const { return scheduled_.has_value(); }
  // The learning files of the last completed run are being re-read.
  bool preparing() const { return preparing_; }

 private:
  using Ticket = MacHiddenCheckpointGate::Ticket;
  struct Run;

  explicit MacHiddenCheckpointCoordinator(Environment environment);
  dispatch::DispatchQueue& mainQueue() const;
  const Clock& clock() const;
  bool secureEventInput() const;
  std::int64_t openSessions() const;
  void cancelScheduled();
  // Finishes the maintenance engine unless it is inside its native step.
  void finishEngine(const std::shared_ptr<NativeEngine>& only = nullptr);

  bool guardHolds(const Ticket& ticket) const;
  bool stillFor(const Ticket& ticket) const;
  void prepare(const Ticket& ticket);
  void startMaintenance(const Ticket& ticket, const Policy& policy);
  void preparationArrived(const std::shared_ptr<Run>& run, const LearningRefreshPreparation& preparation);
  bool preparationHolds(const NativeEngine& engine, const Run& run, const LearningRefreshPreparation& preparation) const;
  void runCompleted(const std::shared_ptr<Run>& run, const NativeEngine::LearningSyncResult& result);

  Environment environment_;
  MacHiddenCheckpointGate gate_;
  std::optional<dispatch::ScheduledWork> scheduled_;
  std::shared_ptr<NativeEngine> engine_;
  dispatch::SerialQueue sourceReader_;
  std::optional<LearningRefreshRequest> completedRequest_;
  std::optional<Policy> completedPolicy_;
  bool preparing_ = false;
};

}  // namespace quillix

#include "app/frontend/checkpoints/mac_hidden_checkpoint_coordinator.h"

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/coordination/refresh/learning_refresh_reader.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/engine/live/live_engine_services.h"
#include "app/services/keyboard_preferences.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/main_queue.h"
#include "quillix/bridge.h"

namespace quillix {
namespace {

constexpr std::int64_t secondsPerDay = 86'400;

// The maintenance engine only carries learning: no re-ranker, no lexicon.
EngineOptions maintenanceOptions() {
  EngineOptions options;
  options.useSemantic = false;
  options.useLexicon = false;
  options.expandedShortRecall = true;
  options.expandedSentenceRecall = true;
  options.cachePredictionQueries = true;
  options.retainPredictionProbe = false;
  return options;
}

}  // namespace

struct MacHiddenCheckpointCoordinator::Run {
  Ticket ticket;
  Policy policy;
  std::optional<SnapshotPublisher> publish;
  std::weak_ptr<NativeEngine> engine;
};

MacHiddenCheckpointCoordinator& MacHiddenCheckpointCoordinator::shared() {
  // Lives as long as the process: controllers still tell it about focus
  // while the process ends.
  static auto* coordinator = new std::shared_ptr<MacHiddenCheckpointCoordinator>(make({}));
  return **coordinator;
}

std::shared_ptr<MacHiddenCheckpointCoordinator> MacHiddenCheckpointCoordinator::make(Environment environment) {
  return std::shared_ptr<MacHiddenCheckpointCoordinator>(new MacHiddenCheckpointCoordinator(std::move(environment)));
}

MacHiddenCheckpointCoordinator::MacHiddenCheckpointCoordinator(Environment environment)
    : environment_(std::move(environment)), sourceReader_(dispatch::queueLabel(".mac-focus-preflight")) {
  if (!environment_.makeEngine) {
    environment_.makeEngine = [](EngineOptions options) {
      return NativeEngine::make(std::move(options), liveEngineServices(localLearningCoordinationFactory()));
    };
  }
}

MacHiddenCheckpointCoordinator::~MacHiddenCheckpointCoordinator() {
  cancelScheduled();
  if (engine_ && !gate_.nativeRunning) engine_->finish();
}

dispatch::DispatchQueue& MacHiddenCheckpointCoordinator::mainQueue() const {
  return environment_.mainQueue ? *environment_.mainQueue : dispatch::MainQueue::shared();
}

const Clock& MacHiddenCheckpointCoordinator::clock() const {
  return environment_.clock ? *environment_.clock : Clock::system();
}

bool MacHiddenCheckpointCoordinator::secureEventInput() const {
  return environment_.secureEventInput && environment_.secureEventInput();
}

std::int64_t MacHiddenCheckpointCoordinator::openSessions() const {
  return environment_.openSessions ? environment_.openSessions()
                                   : static_cast<std::int64_t>(qx_active_session_count());
}

MacHiddenCheckpointCoordinator::Policy MacHiddenCheckpointCoordinator::policy() const {
  return Policy{PersonalDataReset::generation(), KeyboardPreferences::rememberWords(),
                defaults::Defaults::appGroup().boolean("learning-sharing-enabled").value_or(false),
                static_cast<std::int64_t>(clock().now()) / secondsPerDay};
}

std::optional<SnapshotPublisher> MacHiddenCheckpointCoordinator::publication(const Policy& policy) {
  if (!policy.remember) return std::nullopt;
  return policy.sharing ? SnapshotPublisher::containingApp() : SnapshotPublisher::containingAppLocal();
}

void MacHiddenCheckpointCoordinator::cancelScheduled() {
  if (scheduled_) scheduled_->cancel();
  scheduled_.reset();
}

void MacHiddenCheckpointCoordinator::finishEngine(const std::shared_ptr<NativeEngine>& only) {
  if (gate_.nativeRunning || !engine_ || (only && engine_ != only)) return;
  // Kept until finished: the engine may be the caller of this very step.
  const auto engine = std::move(engine_);
  engine->finish();
}

void MacHiddenCheckpointCoordinator::activate(const std::string& owner) {
  gate_.activeOwners.insert(owner);
  ++gate_.generation;
  gate_.hiddenSince.reset();
  cancelScheduled();
  mainQueue().async([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->finishEngine();
  });
}

void MacHiddenCheckpointCoordinator::deactivate(const std::string& owner) {
  const double now = clock().uptime();
  gate_.activeOwners.erase(owner);
  ++gate_.generation;
  if (gate_.activeOwners.empty()) gate_.hiddenSince = now;
  cancelScheduled();
  if (!gate_.activeOwners.empty()) return;
  scheduled_ = mainQueue().after(dispatch::seconds(gate_.cooldown), [weak = weak_from_this(), ticket = gate_.ticket()] {
    const auto self = weak.lock();
    if (!self) return;
    // The timer has fired: a refused run is not tried again on its own.
    self->scheduled_.reset();
    self->prepare(ticket);
  });
}

void MacHiddenCheckpointCoordinator::beforeRealInput() {
  cancelScheduled();
  finishEngine();
}

bool MacHiddenCheckpointCoordinator::stillFor(const Ticket& ticket) const {
  return gate_.activeOwners.empty() && gate_.generation == ticket.generation;
}

bool MacHiddenCheckpointCoordinator::guardHolds(const Ticket& ticket) const {
  const double now = clock().uptime();
  return stillFor(ticket) && !gate_.nativeRunning && openSessions() == 0 && gate_.hiddenSince &&
         *gate_.hiddenSince <= now && now - *gate_.hiddenSince >= gate_.cooldown;
}

void MacHiddenCheckpointCoordinator::prepare(const Ticket& ticket) {
  if (!guardHolds(ticket) || secureEventInput()) return;
  const auto current = policy();
  if (gate_.dirty != gate_.completedDirty || completedPolicy_ != current || !completedRequest_) {
    return startMaintenance(ticket, current);
  }
  preparing_ = true;
  // The answer comes back through the process's main queue, the one queue
  // that takes work from any thread.
  sourceReader_.async([weak = weak_from_this(), clock = &clock(), request = *completedRequest_, ticket, current] {
    auto evaluation = LearningRefreshReader::evaluate(request, *clock);
    dispatch::MainQueue::shared().async([weak, ticket, current, evaluation = std::move(evaluation)] {
      const auto self = weak.lock();
      if (!self) return;
      self->preparing_ = false;
      if (!self->guardHolds(ticket) || self->policy() != current || self->secureEventInput()) return;
      const auto& gate = self->gate_;
      const bool unchanged = !evaluation.pending && evaluation.externalFingerprint &&
                             gate.completedDirty >= gate.dirty && gate.externalFingerprint &&
                             *gate.externalFingerprint == *evaluation.externalFingerprint;
      if (!unchanged) self->startMaintenance(ticket, current);
    });
  });
}

void MacHiddenCheckpointCoordinator::startMaintenance(const Ticket& ticket, const Policy& given) {
  if (!guardHolds(ticket) || policy() != given) return;
  auto engine = environment_.makeEngine(maintenanceOptions());
  finishEngine();
  engine_ = engine;
  if (!engine) return;
  const bool ready = engine->runtimeReady() && engine->personalEpoch() == NativeEngine::startRecord().initializedEpoch &&
                     openSessions() == 1;
  if (!ready) return finishEngine(engine);

  auto run = std::make_shared<Run>(Run{ticket, given, publication(given), engine});
  engine->privacy(!given.remember);
  engine->prepareLearningRefresh(run->publish, [] { return true; },
                                 [weak = weak_from_this(), run](LearningRefreshPreparation preparation) {
                                   if (const auto self = weak.lock()) self->preparationArrived(run, preparation);
                                 });
}

bool MacHiddenCheckpointCoordinator::preparationHolds(const NativeEngine& engine, const Run& run,
                                                      const LearningRefreshPreparation& preparation) const {
  return engine.learningRefreshIdentityIsCurrent(preparation, run.publish) &&
         preparation.request.validationGeneration == engine.learningCheckpointGate().validationGeneration &&
         !(preparation.validUntilUptime && *preparation.validUntilUptime < clock().uptime()) &&
         !(preparation.stamps && !LearningRefreshReader::unchangedFiles(preparation));
}

void MacHiddenCheckpointCoordinator::preparationArrived(const std::shared_ptr<Run>& run,
                                                        const LearningRefreshPreparation& preparation) {
  const auto engine = run->engine.lock();
  if (!engine) return;
  const bool current = engine == engine_ && stillFor(run->ticket) && policy() == run->policy && !secureEventInput() &&
                       preparationHolds(*engine, *run, preparation);
  if (!current) return finishEngine(engine);

  const auto& gate = gate_;
  const bool work = preparation.pending || !preparation.externalFingerprint || gate.completedDirty < gate.dirty ||
                    !gate.externalFingerprint || *gate.externalFingerprint != *preparation.externalFingerprint;
  if (!work) return finishEngine(engine);

  const std::weak_ptr<MacHiddenCheckpointCoordinator> weak = weak_from_this();
  NativeEngine::LearningSync sync;
  sync.publish = run->publish;
  sync.preparation = preparation;
  sync.maintenancePermitted = [] { return true; };
  sync.mayCommit = [weak, run] {
    const auto self = weak.lock();
    const auto engine = run->engine.lock();
    return self && engine && engine == self->engine_ && self->stillFor(run->ticket) &&
           self->policy() == run->policy && !self->secureEventInput();
  };
  sync.nativeWillBegin = [weak, run] {
    const auto self = weak.lock();
    const auto engine = run->engine.lock();
    if (!self || !engine || engine != self->engine_ || !self->stillFor(run->ticket) || self->gate_.nativeRunning ||
        self->openSessions() != 1)
      return false;
    self->gate_.nativeRunning = true;
    return true;
  };
  sync.nativeDidEnd = [weak] {
    if (const auto self = weak.lock()) self->gate_.nativeRunning = false;
  };
  sync.completion = [weak, run](NativeEngine::LearningSyncResult result) {
    if (const auto self = weak.lock()) self->runCompleted(run, result);
  };
  engine->synchronizeLearningInBackground(std::move(sync));
}

void MacHiddenCheckpointCoordinator::runCompleted(const std::shared_ptr<Run>& run,
                                                  const NativeEngine::LearningSyncResult& result) {
  const auto engine = run->engine.lock();
  if (!engine) return;
  const auto* succeeded = std::get_if<bool>(&result);
  if (succeeded && *succeeded && engine == engine_ && stillFor(run->ticket) && policy() == run->policy) {
    const auto& completed = engine->lastCompletedLearningPreparation();
    if (completed && preparationHolds(*engine, *run, *completed) && !completed->pending) {
      if (!gate_.nativeRunning && completed->externalFingerprint) {
        gate_.completedDirty = std::max(gate_.completedDirty, run->ticket.dirty);
        gate_.externalFingerprint = completed->externalFingerprint;
      }
      completedRequest_ = completed->request;
      completedPolicy_ = run->policy;
    }
  }
  finishEngine(engine);
}

}  // namespace quillix

#include "kit/archive/activity_error.h"
#include "kit/archive/queue/activity_local_event_queue.h"

namespace quillix {
namespace {

constexpr std::int64_t maxObservations = 100'000;
constexpr std::uint64_t lastUsableSequence = 9'223'372'036'854'775'807ULL;
constexpr std::string_view diagnosticProvider = "ime.diagnostic.v1";

// Input diagnostics may fill three quarters of the queue, every other
// provider all of it.
void checkQuotas(const ActivityConfiguration& settings, const ActivityQueueStatus& status, std::string_view provider,
                 std::int64_t size) {
  const std::int64_t total = status.pending + status.held + status.acknowledged;
  if (total >= settings.maxQueueEvents || settings.maxQueueBytes - size < status.payloadBytes) {
    fail(ActivityError::quotaExceeded);
  }
  if (provider == diagnosticProvider && (total >= settings.maxQueueEvents * 3 / 4 ||
                                         settings.maxQueueBytes * 3 / 4 - size < status.payloadBytes)) {
    fail(ActivityError::quotaExceeded);
  }
}

}  // namespace

ActivityEvent ActivityLocalEventQueue::capture(const ActivityEventDraft& draft, ActivityFieldSafety safety,
                                               const ActivityAuthorizationLease& lease) {
  if (safety != ActivityFieldSafety::safe) fail(ActivityError::unsafeField);
  std::lock_guard guard(lock_);
  std::optional<CountedRows> afterInsert;
  auto captured = db_->transaction([&]() -> ActivityEvent {
    const auto current = checkLease(lease);
    const auto& settings = current.configuration;
    if (!settings.providers.contains(draft.providerID)) fail(ActivityError::providerDisabled);
    if (draft.sourceApp && settings.excludedSourceApps.contains(*draft.sourceApp)) {
      fail(ActivityError::excludedSource);
    }
    const auto& observation = draft.observationID;
    if (observation) {
      if (observation->empty() || observation->size() > 1024) fail(ActivityError::invalidEvent);
      const auto stored = db_->firstValue("SELECT payload FROM activity_events WHERE provider=? AND observation=?",
                                          {draft.providerID, *observation});
      if (stored) {
        auto event = ActivityEvent::decoded(*stored);
        if (event.content().text != draft.text || event.eventType() != draft.eventType) {
          fail(ActivityError::invalidEvent);
        }
        return event;
      }
      if (db_->firstValue("SELECT 1 FROM activity_observations WHERE provider=? AND observation=?",
                          {draft.providerID, *observation})) {
        fail(ActivityError::alreadyObserved);
      }
      auto count = db_->prepare("SELECT COUNT(*) FROM activity_observations");
      if (!count.step() || count.integer(0) >= maxObservations) {
        fail(ActivityError::quotaExceeded);
      }
    }
    const auto stored = storedSequence();
    if (!stored || *stored >= lastUsableSequence) fail(ActivityError::sequenceExhausted);
    const auto last = *stored;
    const auto state = status();
    const auto sequence = last + 1;
    ActivityEvent event(draft, group_, device_, state.installationID, sequence, settings.consentVersion);
    const auto payload = event.encoded();
    checkQuotas(settings, state, draft.providerID, static_cast<std::int64_t>(payload.size()));
    db_->run("INSERT INTO activity_events(event_id,seq,provider,observation,generation,payload) VALUES(?,?,?,?,?,?)",
             {event.eventID().text(), static_cast<std::int64_t>(sequence), draft.providerID,
              observation ? ActivityBinding(*observation) : ActivityBinding(nullptr), lease.generation.text(),
              Bytes(payload.begin(), payload.end())});
    if (observation) {
      db_->run("INSERT INTO activity_observations(provider,observation,event_id) VALUES(?,?,?)",
               {draft.providerID, *observation, event.eventID().text()});
    }
    setMetadata("sequence", std::to_string(sequence));
    // No other connection can commit while this one writes, so the stamp
    // taken here still holds after the commit.
    afterInsert = CountedRows{.stamp = db_->changeStamp(),
                              .pending = state.pending + 1,
                              .held = state.held,
                              .acknowledged = state.acknowledged,
                              .payloadBytes = state.payloadBytes + static_cast<std::int64_t>(payload.size())};
    return event;
  });
  if (afterInsert) counted_ = afterInsert;
  return captured;
}

}  // namespace quillix

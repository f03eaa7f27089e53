#include <algorithm>
#include <limits>

#include "kit/archive/activity_error.h"
#include "kit/archive/queue/activity_local_event_queue.h"
#include "kit/archive/queue/upload_rejection.h"
#include "platform/crypto/random.h"

namespace quillix {
namespace {

constexpr std::int64_t maxAttempts = 1'000'000;

std::int64_t saturatingSum(std::uint64_t now, std::int64_t delay) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t start = std::min(now, largest);
  return static_cast<std::int64_t>(largest - start < static_cast<std::uint64_t>(delay) ? largest
                                                                                       : start + delay);
}

// 2 s doubling per attempt up to an hour, plus 0 to 3 s so that devices
// that failed together do not retry together.
std::int64_t backOffSeconds(std::int64_t attempts) {
  const std::int64_t exponent = std::clamp<std::int64_t>(attempts, 0, 11);
  std::uint8_t spread = 0;
  crypto::fillRandom(std::span(&spread, 1));
  return std::min<std::int64_t>(std::int64_t{2} << exponent, 3600) + spread % 4;
}

std::set<encoding::Uuid> identities(const ActivityBatch& batch) {
  std::set<encoding::Uuid> out;
  for (const auto& event : batch.events) out.insert(event.eventID());
  return out;
}

}  // namespace

bool ActivityLocalEventQueue::storedExactly(const ActivityEvent& event, const ActivityAuthorizationLease& lease,
                                            const encoding::Uuid& batch) {
  const auto stored = db_->firstValue(
      "SELECT payload FROM activity_events WHERE state=0 AND generation=? AND batch_id=? AND event_id=?",
      {lease.generation.text(), batch.text(), event.eventID().text()});
  return stored && *stored == event.encoded();
}

std::optional<ActivityBatch> ActivityLocalEventQueue::nextBatch(const ActivityAuthorizationLease& lease,
                                                                std::uint64_t now, std::int64_t limit) {
  std::lock_guard guard(lock_);
  return db_->transaction([&]() -> std::optional<ActivityBatch> {
    checkLease(lease);
    const auto generation = lease.generation.text();
    const auto reserved = db_->firstValue(
        "SELECT batch_id FROM activity_events WHERE state=0 AND generation=? AND batch_id IS NOT NULL ORDER BY seq "
        "LIMIT 1",
        {generation});
    ActivityBatch batch;
    bool waiting = false;
    const auto moment = std::get<std::int64_t>(boundTime(now));
    if (reserved) {
      auto rows = db_->prepare(
          "SELECT payload,next_attempt FROM activity_events WHERE state=0 AND generation=? AND batch_id=? ORDER BY "
          "seq",
          {generation, *reserved});
      while (rows.step()) {
        waiting = waiting || rows.integer(1) > moment;
        batch.events.push_back(ActivityEvent::decoded(rows.text(0)));
      }
    } else {
      const auto count = std::clamp<std::int64_t>(limit, 1, maxBatchEvents);
      // Named index: left to itself the planner takes the time range and sorts
      // every pending payload to return the first few.
      auto rows = db_->prepare(
          "SELECT payload,next_attempt FROM activity_events INDEXED BY activity_free WHERE state=0 AND generation=? "
          "AND batch_id IS NULL AND next_attempt<=? ORDER BY seq LIMIT ?",
          {generation, moment, count});
      std::size_t bytes = 0;
      while (rows.step()) {
        waiting = waiting || rows.integer(1) > moment;
        const auto payload = rows.text(0);
        // A row that does not fit waits for a later batch; smaller ones behind it still go.
        if (bytes + payload.size() > maxBatchPayloadBytes) continue;
        bytes += payload.size();
        batch.events.push_back(ActivityEvent::decoded(payload));
      }
    }
    if (waiting || batch.events.empty()) return std::nullopt;
    batch.batchID = reserved ? encoding::Uuid::parse(*reserved) : encoding::Uuid::random();
    batch.encoded();
    if (!reserved) {
      for (const auto& event : batch.events) {
        db_->run("UPDATE activity_events SET batch_id=? WHERE event_id=? AND state=0",
                 {batch.batchID.text(), event.eventID().text()});
      }
    }
    return batch;
  });
}

void ActivityLocalEventQueue::acknowledge(const ActivityBatch& batch, const std::set<encoding::Uuid>& eventIDs,
                                          const ActivityAuthorizationLease& lease, std::uint64_t now) {
  std::lock_guard guard(lock_);
  db_->transaction([&] {
    checkLease(lease);
    if (eventIDs.empty() || identities(batch) != eventIDs) fail(ActivityError::invalidAcknowledgement);
    for (const auto& event : batch.events) {
      if (event.deviceGroup() != group_ || event.deviceID() != device_ || !storedExactly(event, lease, batch.batchID)) {
        fail(ActivityError::invalidAcknowledgement);
      }
      const auto changed = db_->run(
          "UPDATE activity_events SET state=2,ack_at=? WHERE event_id=? AND state=0 AND generation=? AND batch_id=?",
          {boundTime(now), event.eventID().text(), lease.generation.text(), batch.batchID.text()});
      if (changed != 1) fail(ActivityError::invalidAcknowledgement);
    }
  });
}

void ActivityLocalEventQueue::isolateRejected(const ActivityBatch& batch, const ActivityAuthorizationLease& lease,
                                              std::uint64_t now, const std::string& reason) {
  std::lock_guard guard(lock_);
  db_->transaction([&] {
    checkLease(lease);
    const auto generation = lease.generation.text();
    const auto count =
        db_->firstValue("SELECT COUNT(*) FROM activity_events WHERE state=0 AND generation=? AND batch_id=?",
                        {generation, batch.batchID.text()});
    if (batch.events.empty() || identities(batch).size() != batch.events.size() ||
        count != std::to_string(batch.events.size())) {
      fail(ActivityError::invalidAcknowledgement);
    }
    for (const auto& event : batch.events) {
      if (!storedExactly(event, lease, batch.batchID)) fail(ActivityError::invalidAcknowledgement);
    }
    if (batch.events.size() == 1) {
      db_->run(
          "UPDATE activity_events SET state=1,batch_id=NULL,next_attempt=? WHERE state=0 AND generation=? AND "
          "batch_id=?",
          {boundTime(now), generation, batch.batchID.text()});
      setMetadata(UploadRejection::key(batch.events.front().eventID()),
                  UploadRejection{reason, batch.batchID, lease.generation}.encoded());
      return;
    }
    // Halving until the refused event stands alone.
    const encoding::Uuid halves[] = {encoding::Uuid::random(), encoding::Uuid::random()};
    const std::size_t firstHalf = batch.events.size() / 2;
    for (std::size_t i = 0; i < batch.events.size(); ++i) {
      db_->run(
          "UPDATE activity_events SET batch_id=?,next_attempt=?,attempts=0 WHERE state=0 AND generation=? AND "
          "batch_id=? AND event_id=?",
          {halves[i < firstHalf ? 0 : 1].text(), boundTime(now), generation, batch.batchID.text(),
           batch.events[i].eventID().text()});
    }
  });
}

void ActivityLocalEventQueue::recordFailure(const ActivityBatch& batch, const ActivityAuthorizationLease& lease,
                                            std::uint64_t now) {
  std::lock_guard guard(lock_);
  db_->transaction([&] {
    checkLease(lease);
    auto attempts = db_->prepare("SELECT MAX(attempts) FROM activity_events WHERE batch_id=? AND state=0",
                                 {batch.batchID.text()});
    const std::int64_t made = attempts.step() && !attempts.isNull(0) ? attempts.integer(0) : 0;
    const auto next = saturatingSum(now, backOffSeconds(made));
    db_->run(
        "UPDATE activity_events SET attempts=MIN(attempts+1," + std::to_string(maxAttempts) +
            "),next_attempt=? WHERE state=0 AND generation=? AND batch_id=?",
        {next, lease.generation.text(), batch.batchID.text()});
  });
}

std::int64_t ActivityLocalEventQueue::retryRejectedUploads(const ActivityAuthorizationLease& lease, std::uint64_t now) {
  std::lock_guard guard(lock_);
  return db_->transaction([&] {
    checkLease(lease);
    const auto generation = lease.generation.text();
    std::vector<std::string> held;
    {
      auto rows = db_->prepare("SELECT event_id FROM activity_events WHERE state=1 AND generation=?", {generation});
      while (rows.step()) held.push_back(rows.text(0));
    }
    std::int64_t released = 0;
    for (const auto& id : held) {
      const std::string key = "upload-rejection:" + id;
      if (const auto record = db_->firstValue("SELECT value FROM activity_meta WHERE key=?", {key})) {
        const auto rejection = UploadRejection::decoded(*record);
        if (!rejection || rejection->generation != lease.generation) continue;
      }
      const auto payload = db_->firstValue(
          "SELECT payload FROM activity_events WHERE event_id=? AND state=1 AND generation=?", {id, generation});
      if (!payload) continue;
      std::optional<ActivityEvent> event;
      try {
        event = ActivityEvent::decoded(*payload);
      } catch (const std::exception&) {
        continue;
      }
      if (event->deviceGroup() != group_ || event->deviceID() != device_ ||
          event->consentVersion() != lease.configuration.consentVersion ||
          !lease.configuration.providers.contains(event->providerID())) {
        continue;
      }
      released += db_->run(
          "UPDATE activity_events SET state=0,batch_id=NULL,attempts=0,next_attempt=? WHERE state=1 AND generation=? "
          "AND event_id=?",
          {boundTime(now), generation, id});
      db_->run("DELETE FROM activity_meta WHERE key=?", {key});
    }
    return released;
  });
}

void ActivityLocalEventQueue::discardHeldRecords() {
  std::lock_guard guard(lock_);
  db_->transaction([&] {
    db_->execute(
        "DELETE FROM activity_meta WHERE key IN (SELECT 'upload-rejection:' || event_id FROM activity_events WHERE "
        "state=1); DELETE FROM activity_events WHERE state=1");
  });
  db_->execute("PRAGMA wal_checkpoint(PASSIVE)");
}

void ActivityLocalEventQueue::pruneAcknowledged(std::uint64_t before) {
  std::lock_guard guard(lock_);
  db_->run("DELETE FROM activity_events WHERE state=2 AND ack_at<?", {boundTime(before)});
  db_->execute("PRAGMA wal_checkpoint(PASSIVE)");
}

void ActivityLocalEventQueue::purgeForConfirmedDeparture() {
  std::lock_guard guard(lock_);
  db_->transaction([&] {
    auto settings = withdrawnSettings();
    settings.providers.clear();
    settings.endpoint.reset();
    storeAuthorization(settings);
    db_->execute(
        "DELETE FROM activity_events; DELETE FROM activity_observations; DELETE FROM activity_meta WHERE key LIKE "
        "'upload-rejection:%'");
  });
  db_->execute("PRAGMA wal_checkpoint(TRUNCATE); VACUUM");
}

}  // namespace quillix

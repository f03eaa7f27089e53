#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "kit/archive/configuration/activity_configuration.h"
#include "kit/archive/queue/activity_batch.h"
#include "kit/archive/queue/activity_queue_database.h"
#include "kit/archive/records/activity_event.h"
#include "kit/archive/records/activity_event_draft.h"
#include "kit/archive/records/activity_vocabulary.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The generation and settings under which a caller began its work; every
// write that depends on authorization checks it is still current.
struct ActivityAuthorizationLease {
  encoding::Uuid generation;
  ActivityConfiguration configuration;
  friend bool operator==(const ActivityAuthorizationLease&, const ActivityAuthorizationLease&) = default;
};

struct ActivityQueueStatus {
  std::int64_t pending = 0;
  std::int64_t held = 0;
  std::int64_t acknowledged = 0;
  std::int64_t payloadBytes = 0;  // of every row, in every state
  encoding::Uuid installationID;
  std::uint64_t lastSequence = 0;  // 0 before the first event
  friend bool operator==(const ActivityQueueStatus&, const ActivityQueueStatus&) = default;
};

// The archive's local store for one device of one group: its settings, the
// authorization generation, the installation's sequence counter and every
// event until the server acknowledged it. Safe to share between threads;
// every operation runs whole under one recursive lock, and every write
// transaction takes the database's write lock at its start.
class ActivityLocalEventQueue {
 public:
  static constexpr std::size_t maxConfigurationBytes = 65'536;
  static constexpr std::size_t maxBatchEvents = 128;
  static constexpr std::size_t maxBatchPayloadBytes = 480'000;

  // Opens or creates `file`, making its folder 0700. A database of another
  // group or device is refused with `storageFailure` and left untouched.
  ActivityLocalEventQueue(const std::filesystem::path& file, const encoding::Uuid& group,
                          const encoding::Uuid& device);

  const encoding::Uuid& group() const { return group_; }
  const encoding::Uuid& device() const { return device_; }

  ActivityConfiguration configuration();
  // New settings give a new generation and hold every pending row; equal
  // ones change nothing. An error means nothing was stored.
  ActivityAuthorizationLease configure(const ActivityConfiguration& settings);
  ActivityAuthorizationLease authorizationLease(bool requireEnabled);
  // `disabled` while not collecting, `staleAuthorization` for an old lease.
  void validate(const ActivityAuthorizationLease& lease);
  // Collection off, consent 0, a new generation, pending rows held.
  void invalidateAuthorization();
  ActivityQueueStatus status();
  // The connection's "max_page_count": the byte quota plus 4 MiB, in pages.
  std::int64_t pageCap();

  ActivityEvent capture(const ActivityEventDraft& draft, ActivityFieldSafety safety,
                        const ActivityAuthorizationLease& lease);
  std::optional<ActivityBatch> nextBatch(const ActivityAuthorizationLease& lease, std::uint64_t now,
                                         std::int64_t limit);
  void acknowledge(const ActivityBatch& batch, const std::set<encoding::Uuid>& eventIDs,
                   const ActivityAuthorizationLease& lease, std::uint64_t now);
  void isolateRejected(const ActivityBatch& batch, const ActivityAuthorizationLease& lease, std::uint64_t now,
                       const std::string& reason);
  void recordFailure(const ActivityBatch& batch, const ActivityAuthorizationLease& lease, std::uint64_t now);
  std::int64_t retryRejectedUploads(const ActivityAuthorizationLease& lease, std::uint64_t now);
  void discardHeldRecords();
  void pruneAcknowledged(std::uint64_t before);
  void purgeForConfirmedDeparture();

 private:
  void setUp();
  std::string textMetadata(const std::string& key);
  void setMetadata(const std::string& key, const std::string& value);
  // The settings with a new generation: every earlier lease is stale.
  void storeAuthorization(const ActivityConfiguration& settings);
  // The stored settings with collection off and consent 0.
  ActivityConfiguration withdrawnSettings();
  void holdPendingRows();
  void capDatabase(std::int64_t maxQueueBytes);
  // Inside a transaction: the current lease, which must equal `lease`.
  ActivityAuthorizationLease checkLease(const ActivityAuthorizationLease& lease);
  // Absent when the stored counter is no unsigned decimal number.
  std::optional<std::uint64_t> storedSequence();
  // Whether the stored row of the batch's reserved event holds its exact encoding.
  bool storedExactly(const ActivityEvent& event, const ActivityAuthorizationLease& lease,
                     const encoding::Uuid& batch);

  // The rows by state and their payload bytes, as last counted: counting
  // reads every payload, so the count is kept until the rows change. Asked
  // only outside a transaction or before its first write, so a kept count
  // never holds rows a rollback takes back.
  struct CountedRows {
    ActivityQueueDatabase::ChangeStamp stamp;
    std::int64_t pending = 0;
    std::int64_t held = 0;
    std::int64_t acknowledged = 0;
    std::int64_t payloadBytes = 0;
  };
  CountedRows countedRows();

  encoding::Uuid group_;
  encoding::Uuid device_;
  std::optional<CountedRows> counted_;
  std::recursive_mutex lock_;
  std::unique_ptr<ActivityQueueDatabase> db_;
};

}  // namespace quillix

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "kit/archive/client/activity_archive_client.h"
#include "kit/archive/queue/activity_local_event_queue.h"
#include "kit/archive/request/activity_request_signer.h"
#include "kit/identity/device_identity.h"
#include "platform/http/http_exchange.h"

namespace quillix {

struct ActivitySyncPassResult {
  std::int64_t acknowledged = 0;  // events the server acknowledged during the pass
  std::int64_t pending = 0;       // pending rows left at its end

  friend bool operator==(const ActivitySyncPassResult&, const ActivitySyncPassResult&) = default;
};

// One upload pass over one device's queue: the server's status, then up to
// a bounded number of batches, each acknowledged, isolated after a permanent
// rejection or given a back-off. Every request is fenced by the queue's
// authorization lease: a change of settings while it is on the wire cancels
// it, and nothing from it is written.
class ActivityArchiveWorker {
 public:
  static constexpr std::int64_t maxBatchesPerPass = 16;
  static constexpr std::int64_t maxEventsPerBatch = 64;
  static constexpr std::uint64_t acknowledgedRetentionSeconds = 86'400;
  static constexpr std::chrono::milliseconds leaseWatchInterval{50};

  ActivityArchiveWorker(std::shared_ptr<ActivityLocalEventQueue> queue, ActivityArchiveClient client);

  // A blocking pass on the caller's worker thread. A second pass while one
  // runs fails at once with `staleAuthorization`. The caller's token cancels
  // the request in flight and ends the pass with the cancellation error.
  ActivitySyncPassResult flush(const ActivityRequestSigner& signer, std::uint64_t membershipRevision,
                               std::uint64_t now, std::int64_t maxBatches, bool retryRejected,
                               const http::CancellationToken* cancellation = nullptr);
  ActivitySyncPassResult flush(const DeviceIdentity& identity, std::uint64_t membershipRevision, std::uint64_t now,
                               std::int64_t maxBatches, bool retryRejected,
                               const http::CancellationToken* cancellation = nullptr);

 private:
  ActivitySyncPassResult pass(const ActivityRequestSigner& signer, std::uint64_t membershipRevision,
                              std::uint64_t now, std::int64_t maxBatches, bool retryRejected,
                              const http::CancellationToken* cancellation);
  // Runs `call` under the lease (checked before, every 50 ms during and
  // after it); a failed check cancels the call and is what is thrown.
  template <typename Result>
  Result fenced(const ActivityAuthorizationLease& lease, const http::CancellationToken* cancellation,
                const std::function<Result(const http::CancellationToken*)>& call);

  std::shared_ptr<ActivityLocalEventQueue> queue_;
  ActivityArchiveClient client_;
  std::mutex stateLock_;
  bool running_ = false;
};

}  // namespace quillix

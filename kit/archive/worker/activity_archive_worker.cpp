#include "kit/archive/worker/activity_archive_worker.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <optional>
#include <thread>

#include "kit/archive/activity_error.h"
#include "platform/http/http_error.h"

namespace quillix {
namespace {

void throwIfCancelled(const http::CancellationToken* cancellation) {
  if (cancellation != nullptr && cancellation->cancelled()) throw http::HttpFailure(http::HttpError::cancelled, 0);
}

}  // namespace

ActivityArchiveWorker::ActivityArchiveWorker(std::shared_ptr<ActivityLocalEventQueue> queue,
                                             ActivityArchiveClient client)
    : queue_(std::move(queue)), client_(std::move(client)) {}

ActivitySyncPassResult ActivityArchiveWorker::flush(const DeviceIdentity& identity, std::uint64_t membershipRevision,
                                                    std::uint64_t now, std::int64_t maxBatches, bool retryRejected,
                                                    const http::CancellationToken* cancellation) {
  return flush(ActivityRequestSigner(identity), membershipRevision, now, maxBatches, retryRejected, cancellation);
}

ActivitySyncPassResult ActivityArchiveWorker::flush(const ActivityRequestSigner& signer,
                                                    std::uint64_t membershipRevision, std::uint64_t now,
                                                    std::int64_t maxBatches, bool retryRejected,
                                                    const http::CancellationToken* cancellation) {
  {
    std::lock_guard guard(stateLock_);
    if (running_) fail(ActivityError::staleAuthorization);
    running_ = true;
  }
  struct Finished {
    ActivityArchiveWorker& worker;
    ~Finished() {
      std::lock_guard guard(worker.stateLock_);
      worker.running_ = false;
    }
  } finished{*this};
  return pass(signer, membershipRevision, now, maxBatches, retryRejected, cancellation);
}

template <typename Result>
Result ActivityArchiveWorker::fenced(const ActivityAuthorizationLease& lease,
                                     const http::CancellationToken* cancellation,
                                     const std::function<Result(const http::CancellationToken*)>& call) {
  queue_->validate(lease);
  http::CancellationToken token;
  if (cancellation != nullptr && cancellation->cancelled()) token.cancel();
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr watchFailure;
  // The watch holds no queue lock while it waits; it has ended before this returns.
  std::thread watch([&] {
    std::unique_lock guard(lock);
    while (!ended.wait_for(guard, leaseWatchInterval, [&] { return done; })) {
      guard.unlock();
      try {
        queue_->validate(lease);
        if (cancellation != nullptr && cancellation->cancelled()) token.cancel();
      } catch (...) {
        watchFailure = std::current_exception();
        token.cancel();
        return;
      }
      guard.lock();
    }
  });
  std::optional<Result> result;
  std::exception_ptr callFailure;
  try {
    queue_->validate(lease);
    result.emplace(call(&token));
  } catch (...) {
    callFailure = std::current_exception();
  }
  {
    std::lock_guard guard(lock);
    done = true;
  }
  ended.notify_all();
  watch.join();
  if (watchFailure) std::rethrow_exception(watchFailure);
  if (callFailure) std::rethrow_exception(callFailure);
  queue_->validate(lease);
  return std::move(*result);
}

ActivitySyncPassResult ActivityArchiveWorker::pass(const ActivityRequestSigner& signer,
                                                   std::uint64_t membershipRevision, std::uint64_t now,
                                                   std::int64_t maxBatches, bool retryRejected,
                                                   const http::CancellationToken* cancellation) {
  if (signer.device != queue_->device()) fail(ActivityError::invalidConfiguration);
  const ActivityAuthorizationLease lease = queue_->authorizationLease(true);
  if (client_.endpoint() && client_.endpoint() != lease.configuration.endpoint) fail(ActivityError::invalidEndpoint);
  if (now > acknowledgedRetentionSeconds) queue_->pruneAcknowledged(now - acknowledgedRetentionSeconds);

  const encoding::Uuid& group = queue_->group();
  const ActivityServerStatus status = fenced<ActivityServerStatus>(
      lease, cancellation, [&](const http::CancellationToken* token) { return client_.status(group, signer, now, token); });
  if (!status.enabled) {
    queue_->invalidateAuthorization();
    fail(ActivityError::serverDisabled);
  }
  // The delegate's uploads may run behind a membership the server already knows.
  const bool revisionCurrent = signer.scope == ActivityRequestSigner::Scope::deviceIdentity
                                   ? status.membershipRevision == membershipRevision
                                   : status.membershipRevision >= membershipRevision;
  if (!revisionCurrent) fail(ActivityError::staleAuthorization);
  const auto& consent = status.consent;
  if (!consent || !consent->enabled || consent->version != lease.configuration.consentVersion ||
      std::set<std::string>(consent->providers.begin(), consent->providers.end()) != lease.configuration.providers) {
    queue_->invalidateAuthorization();
    fail(ActivityError::consentMismatch);
  }
  if (retryRejected) queue_->retryRejectedUploads(lease, now);

  const std::int64_t batches = std::clamp<std::int64_t>(maxBatches, 1, maxBatchesPerPass);
  const std::int64_t limit = std::min(status.limits.maxBatchEvents, maxEventsPerBatch);
  std::int64_t acknowledged = 0;
  std::exception_ptr rejection;
  for (std::int64_t number = 1; number <= batches; ++number) {
    throwIfCancelled(cancellation);
    queue_->validate(lease);
    const std::optional<ActivityBatch> batch = queue_->nextBatch(lease, now, limit);
    if (!batch) break;
    try {
      const ActivityIngestReceipt receipt = fenced<ActivityIngestReceipt>(
          lease, cancellation,
          [&](const http::CancellationToken* token) { return client_.ingest(*batch, group, signer, now, token); });
      std::set<encoding::Uuid> answered(receipt.acceptedEventIDs.begin(), receipt.acceptedEventIDs.end());
      answered.insert(receipt.duplicateEventIDs.begin(), receipt.duplicateEventIDs.end());
      queue_->acknowledge(*batch, answered, lease, now);
      acknowledged += static_cast<std::int64_t>(batch->events.size());
    } catch (const Failure<ActivityError>& failure) {
      if (!isPermanentUploadFailure(failure)) {
        queue_->recordFailure(*batch, lease, now);
        throw;
      }
      queue_->isolateRejected(*batch, lease, now, uploadRejectionReason(failure));
      rejection = std::current_exception();
    } catch (...) {
      queue_->recordFailure(*batch, lease, now);
      throw;
    }
  }
  if (rejection) std::rethrow_exception(rejection);
  return {acknowledged, queue_->status().pending};
}

}  // namespace quillix

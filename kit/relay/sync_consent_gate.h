#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/sync_consent.h"
#include "platform/encoding/uuid.h"
#include "platform/failure.h"

namespace quillix {

// Ties every write of a sync round to the consent in force when the round
// began: a round takes a lease, and each later step runs only while nobody
// has changed the consent since. An update invalidates every lease at once.
//
// One non-recursive lock serialises all three operations, so a body under a
// lease and an update never overlap. A body and a `persist` must be short,
// must never wait on the network and must never call the same gate again:
// the lock is not re-entrant. A step that waits on the network checks its
// lease, releases the gate, waits, then checks again before it writes.
class SyncConsentGate {
 public:
  // The gate's revision when the lease was taken; valid while it stays so.
  struct Lease {
    encoding::Uuid revision;
  };

  explicit SyncConsentGate(SyncConsent consent) : revision_(encoding::Uuid::random()), consent_(consent) {}
  SyncConsentGate(const SyncConsentGate&) = delete;
  SyncConsentGate& operator=(const SyncConsentGate&) = delete;

  Lease lease() const {
    std::lock_guard guard(lock_);
    return {revision_};
  }

  // Runs `body(consent)` under the lock while `lease` is current and some
  // sharing is on; otherwise `ReplicaStoreError::sharingDisabled`.
  template <typename Body>
  auto withLease(const Lease& lease, Body&& body) const -> decltype(body(std::declval<const SyncConsent&>())) {
    std::lock_guard guard(lock_);
    if (lease.revision != revision_ || (!consent_.learning && !consent_.clipboard)) {
      fail(ReplicaStoreError::sharingDisabled);
    }
    return std::forward<Body>(body)(consent_);
  }

  // Runs `persist` under the lock; only when it succeeds does the consent
  // change and the revision move on, even to an equal consent.
  void update(SyncConsent consent, const std::function<void()>& persist) {
    std::lock_guard guard(lock_);
    persist();
    consent_ = consent;
    revision_ = encoding::Uuid::random();
  }

 private:
  mutable std::mutex lock_;
  encoding::Uuid revision_;
  SyncConsent consent_;
};

}  // namespace quillix

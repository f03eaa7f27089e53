#pragma once

#include <cstdint>

#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/cloud/replica/cloud_learning_replica_store.h"
#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "kit/identity/device_identity.h"

namespace quillix {

// What one pass did.
struct CloudLearningSyncResult {
  std::int64_t uploadedEvents = 0;       // events of the batches whose receipts were applied
  std::int64_t pulledPages = 0;          // pull requests made, at least 1
  std::uint64_t stagedModelVersion = 0;  // the stored replica's model version at the end
  bool hasMore = false;                  // the last page said that more follow
};

// One bounded pass of event-based cloud learning over a replica kept in a
// store: uploads pending events in batches of 128, applying each receipt in
// its own transaction, then pulls pages and stages each in its own
// transaction. A pass that fails keeps every transaction it committed.
struct CloudLearningSyncPass {
  static constexpr std::int64_t kMostUploadBatches = 4;
  static constexpr std::int64_t kMostPullPages = 8;

  // `maxUploadBatches` 0…4 and `maxPullPages` 1…8, else `invalid` before
  // anything is read or sent. A stored replica of another device than the
  // identity's is `staleModel`; every other error passes on unchanged.
  // Blocks the calling thread for each request.
  static CloudLearningSyncResult run(const CloudLearningReplicaStore& store, const CloudLearningClient& client,
                                     const CloudLearningTextPolicy& policy, const DeviceIdentity& identity,
                                     std::uint64_t now, std::int64_t maxUploadBatches, std::int64_t maxPullPages);
};

}  // namespace quillix

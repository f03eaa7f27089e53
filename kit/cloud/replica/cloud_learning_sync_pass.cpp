#include "kit/cloud/replica/cloud_learning_sync_pass.h"

#include "kit/cloud/rpc/cloud_learning_error.h"

namespace quillix {
namespace {

CloudLearningReplica readOwnReplica(const CloudLearningReplicaStore& store, const DeviceIdentity& identity) {
  CloudLearningReplica replica = store.read();
  if (replica.device() != identity.device()) fail(CloudLearningError::staleModel);
  return replica;
}

}  // namespace

CloudLearningSyncResult CloudLearningSyncPass::run(const CloudLearningReplicaStore& store,
                                                   const CloudLearningClient& client,
                                                   const CloudLearningTextPolicy& policy,
                                                   const DeviceIdentity& identity, std::uint64_t now,
                                                   std::int64_t maxUploadBatches, std::int64_t maxPullPages) {
  if (maxUploadBatches < 0 || maxUploadBatches > kMostUploadBatches || maxPullPages < 1 ||
      maxPullPages > kMostPullPages) {
    fail(CloudLearningError::invalid);
  }
  CloudLearningSyncResult result;

  for (std::int64_t batches = 0; batches < maxUploadBatches; ++batches) {
    const CloudLearningReplica replica = readOwnReplica(store, identity);
    const std::vector<CloudLearningEvent> batch = replica.pendingUpload(CloudLearningReplica::kLargestBatch);
    if (batch.empty()) break;
    const CloudLearningReceipt receipt = client.ingest(batch, replica.generation(), replica.consentVersion(),
                                                       replica.installation(), policy, replica.group(), identity, now);
    store.transaction([&](CloudLearningReplica& stored) { stored.receive(receipt, batch); });
    result.uploadedEvents += std::int64_t(batch.size());
  }

  for (result.pulledPages = 1;; ++result.pulledPages) {
    const CloudLearningReplica replica = readOwnReplica(store, identity);
    const CloudLearningDelta page =
        client.pull(replica.generation(), replica.modelVersion(), replica.group(), identity, now);
    store.transaction([&](CloudLearningReplica& stored) { stored.stage(page, policy); });
    result.hasMore = page.hasMore;
    if (!page.hasMore || result.pulledPages == maxPullPages) break;
  }

  result.stagedModelVersion = store.read().modelVersion();
  return result;
}

}  // namespace quillix

#include "kit/cloud/rpc/cloud_learning_algorithm.h"
#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/learning/capacity/learning_capacity_profile.h"

namespace quillix {
namespace {

constexpr std::size_t kModelHashLength = 64;

// The page answers the request and fits the model's limits; the replica
// checks the rest against its own state.
void requirePageOf(const CloudLearningDelta& page, std::uint64_t generation, std::uint64_t fromVersion) {
  const LearningCapacityProfile& limits = LearningCapacityProfiles::expanded10000();
  if (page.generation != generation) fail(CloudLearningError::invalid);
  if (page.fromVersion != fromVersion || page.toVersion < page.fromVersion) fail(CloudLearningError::invalid);
  if (!isKnownCloudLearningAlgorithm(page.algorithmVersion)) fail(CloudLearningError::invalid);
  if (page.upserts.size() > std::size_t(limits.modelTermRows()) ||
      page.tombstones.size() > std::size_t(limits.modelTombstoneRows())) {
    fail(CloudLearningError::invalid);
  }
  if (page.modelSHA256.size() != kModelHashLength) fail(CloudLearningError::invalid);
}

}  // namespace

CloudLearningDelta CloudLearningClient::pull(std::uint64_t generation, std::uint64_t fromVersion,
                                             const encoding::Uuid& group, const DeviceIdentity& identity,
                                             std::uint64_t now, const http::CancellationToken* cancellation) const {
  const json::Value body = {{"generation", generation}, {"from_version", fromVersion}, {"limit", kPageLimit}};
  CloudLearningDelta page = rpc<CloudLearningDelta>(5, body, group, identity, now, cancellation);
  requirePageOf(page, generation, fromVersion);
  return page;
}

}  // namespace quillix

#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/capacity/learning_capacity_profile.h"

namespace quillix {
namespace {

constexpr std::size_t kDigestLength = 64;

void requirePublishable(const CloudLearningComponentPublication& publication) {
  if (publication.records.size() > CloudLearningClient::kLargestBatch) fail(CloudLearningError::invalid);
  if (publication.generation == 0) fail(CloudLearningError::invalid);
  if (publication.historyMode != kHistoricalUndated && publication.historyMode != kIncremental) {
    fail(CloudLearningError::invalid);
  }
  const std::string producer = publication.producerID.text();
  for (const LearningEntry& record : publication.records) {
    record.validate();
    if (record.counts.size() != 1 || record.counts.begin()->first != producer) fail(CloudLearningError::invalid);
  }
}

void requireReceiptOf(const CloudLearningComponentReceipt& receipt,
                      const CloudLearningComponentPublication& publication) {
  if (receipt.acceptedPublicationID != publication.publicationID) fail(CloudLearningError::invalid);
  if (receipt.producerID != publication.producerID || receipt.generation != publication.generation ||
      receipt.consentVersion != publication.consentVersion) {
    fail(CloudLearningError::invalid);
  }
  if (receipt.changedRecords < 0 || std::uint64_t(receipt.changedRecords) > publication.records.size()) {
    fail(CloudLearningError::invalid);
  }
  if (receipt.componentDigest.size() != kDigestLength) fail(CloudLearningError::invalid);
}

void requireSnapshotOf(const CloudLearningComponentSnapshot& snapshot, const encoding::Uuid& producer) {
  const auto rows = LearningCapacityProfiles::expanded10000().producerTermRows();
  if (snapshot.producerID != producer) fail(CloudLearningError::badHash);
  if (snapshot.records.size() > std::size_t(rows)) fail(CloudLearningError::badHash);
  if (snapshot.exists ? snapshot.producerRevision == 0 : snapshot.producerRevision != 0 || !snapshot.records.empty()) {
    fail(CloudLearningError::badHash);
  }
  if (CloudLearningComponents::digest(producer, snapshot.records) != snapshot.componentDigest) {
    fail(CloudLearningError::badHash);
  }
}

}  // namespace

CloudLearningComponentReceipt CloudLearningClient::publishComponents(
    const CloudLearningComponentPublication& publication, const encoding::Uuid& group, const DeviceIdentity& identity,
    std::uint64_t now, const http::CancellationToken* cancellation) const {
  requirePublishable(publication);
  CloudLearningComponentReceipt receipt =
      rpc<CloudLearningComponentReceipt>(6, toJson(publication), group, identity, now, cancellation);
  requireReceiptOf(receipt, publication);
  return receipt;
}

CloudLearningComponentSnapshot CloudLearningClient::componentSnapshot(
    const encoding::Uuid& producer, std::uint64_t generation, std::uint64_t consentVersion,
    const encoding::Uuid& installation, const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
    const http::CancellationToken* cancellation) const {
  const json::Value body = {{"generation", generation},
                            {"consent_version", consentVersion},
                            {"installation_id", installation.text()},
                            {"producer_id", producer.text()}};
  CloudLearningComponentSnapshot snapshot =
      rpc<CloudLearningComponentSnapshot>(7, body, group, identity, now, cancellation);
  requireSnapshotOf(snapshot, producer);
  return snapshot;
}

}  // namespace quillix

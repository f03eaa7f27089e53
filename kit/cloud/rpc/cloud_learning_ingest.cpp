#include <algorithm>
#include <set>

#include "kit/cloud/rpc/cloud_learning_client.h"

namespace quillix {
namespace {

void requireUploadable(const std::vector<CloudLearningEvent>& events, std::uint64_t generation,
                       std::uint64_t consentVersion, const CloudLearningTextPolicy& policy) {
  if (generation == 0 || consentVersion == 0) fail(CloudLearningError::invalid);
  if (events.empty() || events.size() > CloudLearningClient::kLargestBatch) fail(CloudLearningError::invalid);
  std::set<encoding::Uuid> ids;
  for (const CloudLearningEvent& event : events) {
    if (!ids.insert(event.eventID()).second) fail(CloudLearningError::invalid);
  }
  // No filtering: one event that may not be shared fails the batch.
  for (const CloudLearningEvent& event : events) {
    event.validate();
    if (!policy.allowsTerm(event.text())) fail(CloudLearningError::invalid);
  }
}

// Echoes the upload's generation and consent version, answers every event
// exactly once, and holds at least the batch's largest sequence.
void requireReceiptOf(const CloudLearningReceipt& receipt, const std::vector<CloudLearningEvent>& events,
                      std::uint64_t generation, std::uint64_t consentVersion) {
  if (receipt.generation != generation || receipt.consentVersion != consentVersion) fail(CloudLearningError::invalid);
  std::vector<encoding::Uuid> answered = receipt.acceptedEventIDs;
  if (receipt.rejectedEventIDs) {
    for (const auto& rejection : *receipt.rejectedEventIDs) answered.push_back(rejection.eventID);
  }
  std::vector<encoding::Uuid> sent;
  for (const CloudLearningEvent& event : events) sent.push_back(event.eventID());
  std::sort(answered.begin(), answered.end());
  std::sort(sent.begin(), sent.end());
  if (answered != sent) fail(CloudLearningError::invalid);
  const auto largest = std::max_element(events.begin(), events.end(), [](const auto& a, const auto& b) {
    return a.deviceSeq() < b.deviceSeq();
  });
  if (receipt.receivedDeviceSeq < largest->deviceSeq()) fail(CloudLearningError::invalid);
}

}  // namespace

CloudLearningReceipt CloudLearningClient::ingest(const std::vector<CloudLearningEvent>& events,
                                                 std::uint64_t generation, std::uint64_t consentVersion,
                                                 const encoding::Uuid& installation,
                                                 const CloudLearningTextPolicy& policy, const encoding::Uuid& group,
                                                 const DeviceIdentity& identity, std::uint64_t now,
                                                 const http::CancellationToken* cancellation) const {
  requireUploadable(events, generation, consentVersion, policy);
  json::Value list = json::Value::array();
  for (const CloudLearningEvent& event : events) list.push_back(event.toJson());
  const json::Value body = {{"consent_version", consentVersion},
                            {"events", std::move(list)},
                            {"generation", generation},
                            {"installation_id", installation.text()}};
  CloudLearningReceipt receipt = rpc<CloudLearningReceipt>(4, body, group, identity, now, cancellation);
  requireReceiptOf(receipt, events, generation, consentVersion);
  return receipt;
}

}  // namespace quillix

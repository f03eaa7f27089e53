#include "kit/cloud/rpc/cloud_learning_receipt.h"

#include "kit/cloud/rpc/wire_json.h"

namespace quillix {

CloudLearningReceipt::Rejection CloudLearningReceipt::Rejection::fromJson(const json::Value& value) {
  return Rejection{json::read<encoding::Uuid>(value, "event_id"), json::read<std::string>(value, "reason")};
}

CloudLearningReceipt CloudLearningReceipt::fromJson(const json::Value& value) {
  CloudLearningReceipt receipt;
  receipt.acceptedEventIDs =
      cloudwire::readList(json::member(value, "accepted_event_ids"),
                          [](const json::Value& id) { return json::read<encoding::Uuid>(id); });
  receipt.rejectedEventIDs = cloudwire::readOptional(value, "rejected_event_ids", [](const json::Value& list) {
    return cloudwire::readList(list, Rejection::fromJson);
  });
  receipt.receivedDeviceSeq = json::read<std::uint64_t>(value, "received_device_seq");
  receipt.generation = json::read<std::uint64_t>(value, "generation");
  receipt.consentVersion = json::read<std::uint64_t>(value, "consent_version");
  receipt.termGenerations = cloudwire::readOptional(value, "term_generations", [](const json::Value& list) {
    return cloudwire::readList(list, CloudLearningTombstone::fromJson);
  });
  return receipt;
}

}  // namespace quillix

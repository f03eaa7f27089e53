#include "kit/cloud/rpc/cloud_learning_status.h"

#include "kit/cloud/rpc/wire_json.h"

namespace quillix {

CloudLearningConsent CloudLearningConsent::fromJson(const json::Value& value) {
  CloudLearningConsent consent;
  consent.version = json::read<std::uint64_t>(value, "version");
  consent.enabled = json::read<bool>(value, "enabled");
  consent.installationID = json::read<encoding::Uuid>(value, "installation_id");
  return consent;
}

json::Value toJson(const CloudLearningConsent& consent) {
  return {{"version", consent.version}, {"enabled", consent.enabled},
          {"installation_id", consent.installationID.text()}};
}

CloudLearningStatus CloudLearningStatus::fromJson(const json::Value& value) {
  CloudLearningStatus status;
  status.enabled = json::read<bool>(value, "enabled");
  status.consent = cloudwire::readOptional(value, "consent", CloudLearningConsent::fromJson);
  status.generation = json::read<std::uint64_t>(value, "generation");
  status.policyVersion = json::read<std::uint64_t>(value, "policy_version");
  status.modelVersion = json::read<std::uint64_t>(value, "model_version");
  status.algorithmVersion = json::read<std::string>(value, "algorithm_version");
  return status;
}

}  // namespace quillix

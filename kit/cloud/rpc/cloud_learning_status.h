#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// One installation's consent to cloud learning, as the service records it.
struct CloudLearningConsent {
  std::uint64_t version = 0;
  bool enabled = false;
  encoding::Uuid installationID;

  // Readers fail with the JSON layer's own error; unknown keys are ignored.
  static CloudLearningConsent fromJson(const json::Value& value);
  static const json::Kept readMembers[3];
};
json::Value toJson(const CloudLearningConsent& consent);

// The service's view of the group and of the asking installation.
struct CloudLearningStatus {
  bool enabled = false;
  std::uint64_t policyVersion = 0;
  std::uint64_t generation = 0;
  std::uint64_t modelVersion = 0;
  std::string algorithmVersion;
  std::optional<CloudLearningConsent> consent;  // absent when the service holds none

  static CloudLearningStatus fromJson(const json::Value& value);
  static const json::Kept readMembers[6];
};

inline constexpr json::Kept CloudLearningConsent::readMembers[3] = {{"version"}, {"enabled"}, {"installation_id"}};
inline constexpr json::Kept CloudLearningStatus::readMembers[6] = {
    {"enabled"},        {"consent", json::Kept::object, CloudLearningConsent::readMembers},
    {"generation"},     {"policy_version"},
    {"model_version"},  {"algorithm_version"}};

}  // namespace quillix

#include "kit/learning/capacity/learning_capacity_reference.h"

#include "platform/json/json_read.h"

namespace quillix {

LearningCapacityReference::LearningCapacityReference(std::string id, std::int64_t version)
    : profileID(std::move(id)), profileVersion(version) {}

LearningCapacityReference::LearningCapacityReference(const LearningCapacityProfile& profile)
    : profileID(profile.id()), profileVersion(profile.version()) {}

const LearningCapacityProfile& LearningCapacityReference::resolved() const {
  return LearningCapacityProfiles::require(profileID, profileVersion);
}

json::Value LearningCapacityReference::toJson() const {
  return {{"profile_id", profileID}, {"profile_version", profileVersion}};
}

LearningCapacityReference LearningCapacityReference::fromJson(const json::Value& value) {
  // The identifier first, then the version, as the streaming reader meets them.
  auto id = json::read<std::string>(value, "profile_id");
  LearningCapacityReference reference(std::move(id), json::read<std::int64_t>(value, "profile_version"));
  reference.resolved();
  return reference;
}

}  // namespace quillix

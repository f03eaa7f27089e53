#include "kit/learning/learning_capacity_reference.h"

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

}  // namespace quillix

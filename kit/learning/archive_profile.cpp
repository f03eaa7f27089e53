#include "kit/learning/archive_profile.h"

#include "kit/learning/input_data_error.h"
#include "kit/learning/learning_capacity_reference.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr const char* referenceKey = "capacity_profile";

bool isLegacy(const LearningCapacityProfile& profile) { return profile == LearningCapacityProfiles::legacy5000(); }

}  // namespace

std::int64_t ArchiveProfileVersions::versionFor(const LearningCapacityProfile& profile) const {
  return isLegacy(profile) ? legacy : profiled;
}

void ArchiveProfileVersions::write(json::Value& archive, std::int64_t version,
                                   const LearningCapacityProfile& profile) const {
  const auto& known = LearningCapacityProfiles::require(profile.id(), profile.version());
  if (version != versionFor(known)) fail(InputDataError::incompatibleSchema);
  if (!isLegacy(known)) archive[referenceKey] = LearningCapacityReference(known).toJson();
}

const LearningCapacityProfile& ArchiveProfileVersions::read(const json::Value& archive, std::int64_t version) const {
  if (version == profiled) {
    const auto& profile = LearningCapacityReference::fromJson(json::member(archive, referenceKey)).resolved();
    if (profile != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
    return profile;
  }
  if (version != legacy || json::findMember(archive, referenceKey) != nullptr) fail(InputDataError::incompatibleSchema);
  return LearningCapacityProfiles::legacy5000();
}

}  // namespace quillix

#include "kit/learning/capacity/archive_profile.h"

#include "kit/learning/capacity/learning_capacity_reference.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"

namespace quillix {
namespace {

constexpr const char* referenceKey = "capacity_profile";

bool isLegacy(const LearningCapacityProfile& profile) { return profile == LearningCapacityProfiles::legacy5000(); }

}  // namespace

std::int64_t ArchiveProfileVersions::versionFor(const LearningCapacityProfile& profile) const {
  return isLegacy(profile) ? legacy : profiled;
}

const LearningCapacityProfile& ArchiveProfileVersions::writable(std::int64_t version,
                                                                const LearningCapacityProfile& profile) const {
  const auto& known = LearningCapacityProfiles::require(profile.id(), profile.version());
  if (version != versionFor(known)) fail(InputDataError::incompatibleSchema);
  return known;
}

void ArchiveProfileVersions::write(json::Value& archive, std::int64_t version,
                                   const LearningCapacityProfile& profile) const {
  const auto& known = writable(version, profile);
  if (!isLegacy(known)) archive[referenceKey] = LearningCapacityReference(known).toJson();
}

const LearningCapacityProfile& ArchiveProfileVersions::resolve(std::int64_t version,
                                                               const LearningCapacityReference* reference) const {
  if (version == profiled && reference != nullptr) {
    const auto& profile = reference->resolved();
    if (profile != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
    return profile;
  }
  if (version != legacy || reference != nullptr) fail(InputDataError::incompatibleSchema);
  return LearningCapacityProfiles::legacy5000();
}

}  // namespace quillix

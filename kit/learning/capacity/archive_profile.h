#pragma once

#include <cstdint>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/capacity/learning_capacity_reference.h"
#include "platform/json/json.h"

namespace quillix {

// How a versioned archive names its capacity profile: the legacy version
// carries no "capacity_profile" and means "legacy-5000"; the profiled
// version carries one, which must name "expanded-10000".
struct ArchiveProfileVersions {
  std::int64_t legacy;
  std::int64_t profiled;

  std::int64_t versionFor(const LearningCapacityProfile& profile) const;
  // Throws unknownProfile for an unknown profile, incompatibleSchema when
  // `version` is not the profile's; adds the reference to a profiled archive.
  void write(json::Value& archive, std::int64_t version, const LearningCapacityProfile& profile) const;
  // The known profile an archive of `version` is written under: throws
  // unknownProfile, or incompatibleSchema when `version` is not the profile's.
  const LearningCapacityProfile& writable(std::int64_t version, const LearningCapacityProfile& profile) const;
  // The profile of an archive of `version` with this reference, null when
  // it has none (a profiled archive's reader reports the missing member
  // itself): incompatibleSchema for another version or pairing.
  const LearningCapacityProfile& resolve(std::int64_t version, const LearningCapacityReference* reference) const;
};

}  // namespace quillix

#pragma once

#include <cstdint>

#include "kit/learning/learning_capacity_profile.h"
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
  // Throws incompatibleSchema for another version or pairing, unknownProfile
  // and the JSON reader's errors for a bad reference.
  const LearningCapacityProfile& read(const json::Value& archive, std::int64_t version) const;
};

}  // namespace quillix

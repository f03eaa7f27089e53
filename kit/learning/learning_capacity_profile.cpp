#include "kit/learning/learning_capacity_profile.h"

#include <algorithm>

#include "platform/failure.h"

namespace quillix {

const LearningCapacityProfile& LearningCapacityProfiles::legacy5000() {
  static const LearningCapacityProfile profile = [] {
    LearningCapacityProfile p;
    p.id_ = "legacy-5000";
    p.version_ = 1;
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) p.field##_ = legacy;
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
    return p;
  }();
  return profile;
}

const LearningCapacityProfile& LearningCapacityProfiles::expanded10000() {
  static const LearningCapacityProfile profile = [] {
    LearningCapacityProfile p;
    p.id_ = "expanded-10000";
    p.version_ = 2;
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) p.field##_ = expanded;
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
    return p;
  }();
  return profile;
}

const LearningCapacityProfile& LearningCapacityProfiles::require(const std::string& id,
                                                                 std::int64_t version) {
  if (id == "legacy-5000" && version == 1) return legacy5000();
  if (id == "expanded-10000" && version == 2) return expanded10000();
  fail(LearningCapacityProfileError::unknownProfile);
}

std::int64_t LearningCapacityProfiles::largest(std::int64_t (LearningCapacityProfile::*limit)() const) {
  return std::max((legacy5000().*limit)(), (expanded10000().*limit)());
}

}  // namespace quillix

#include "kit/learning/capacity/learning_capacity_profile.h"

#include <algorithm>
#include <utility>

#include "platform/failure.h"

namespace quillix {

LearningCapacityProfile::LearningCapacityProfile(std::string id, std::int64_t version, bool expandedColumn)
    : id_(std::move(id)), version_(version) {
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) field##_ = expandedColumn ? (expanded) : (legacy);
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
}

const LearningCapacityProfile& LearningCapacityProfiles::legacy5000() {
  static const LearningCapacityProfile profile("legacy-5000", 1, false);
  return profile;
}

const LearningCapacityProfile& LearningCapacityProfiles::expanded10000() {
  static const LearningCapacityProfile profile("expanded-10000", 2, true);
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

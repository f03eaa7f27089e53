#pragma once

#include <cstdint>
#include <string>

namespace quillix {

enum class LearningCapacityProfileError { unknownProfile };

// A named, versioned set of the limits that bound every learning file,
// message, table and batch. Immutable; compared field by field.
class LearningCapacityProfile {
 public:
  const std::string& id() const { return id_; }
  std::int64_t version() const { return version_; }
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) \
  std::int64_t field() const { return field##_; }
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT

  bool operator==(const LearningCapacityProfile&) const = default;

 private:
  friend struct LearningCapacityProfiles;
  // Takes every limit from one column of the shared table.
  LearningCapacityProfile(std::string id, std::int64_t version, bool expandedColumn);

  std::string id_;
  std::int64_t version_ = 0;
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) std::int64_t field##_ = 0;
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
};

// The only two profiles there are.
struct LearningCapacityProfiles {
  static const LearningCapacityProfile& legacy5000();
  static const LearningCapacityProfile& expanded10000();
  // Exact match on id and version; anything else throws
  // Failure<LearningCapacityProfileError>(unknownProfile).
  static const LearningCapacityProfile& require(const std::string& id, std::int64_t version);
  // The larger value of one limit over both profiles: the cap for reading a
  // record before the profile it names is known.
  static std::int64_t largest(std::int64_t (LearningCapacityProfile::*limit)() const);
};

}  // namespace quillix

#pragma once

#include <cstdint>
#include <string>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "platform/json/json.h"

namespace quillix {

// A capacity profile named by id and version: how records carry a profile.
struct LearningCapacityReference {
  std::string profileID;
  std::int64_t profileVersion = 0;

  LearningCapacityReference(std::string id, std::int64_t version);
  explicit LearningCapacityReference(const LearningCapacityProfile& profile);

  // The referenced profile, or Failure<LearningCapacityProfileError>(unknownProfile).
  const LearningCapacityProfile& resolved() const;

  json::Value toJson() const;
  // Resolves the reference at once, so an unknown profile fails to read.
  static LearningCapacityReference fromJson(const json::Value& value);

  friend bool operator==(const LearningCapacityReference&, const LearningCapacityReference&) = default;
};

}  // namespace quillix

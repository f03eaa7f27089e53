#pragma once

#include <cstdint>

namespace quillix {

// The window of days that counts for recency: the reference day ("today" as
// the recency service states it) and the number of days ending with it.
class RecentLearningPolicy {
 public:
  static constexpr std::int64_t smallestReferenceDay = 90;
  static constexpr std::int64_t largestReferenceDay = 3'000'000;
  static constexpr std::int64_t largestWindowDays = 90;

  // Throws Failure<InputDataError>(invalidRecord) outside the bounds above.
  RecentLearningPolicy(std::int64_t referenceDay, std::int64_t windowDays);

  std::int64_t referenceDay() const { return referenceDay_; }
  std::int64_t windowDays() const { return windowDays_; }

  // True for the windowDays days ending with the reference day.
  bool accepts(std::int64_t day) const { return referenceDay_ - windowDays_ < day && day <= referenceDay_; }

  friend bool operator==(const RecentLearningPolicy&, const RecentLearningPolicy&) = default;

 private:
  std::int64_t referenceDay_;
  std::int64_t windowDays_;
};

}  // namespace quillix

#include "kit/learning/recency/recent_learning_policy.h"

#include "kit/learning/input_data_error.h"
#include "platform/failure.h"

namespace quillix {

RecentLearningPolicy::RecentLearningPolicy(std::int64_t referenceDay, std::int64_t windowDays)
    : referenceDay_(referenceDay), windowDays_(windowDays) {
  if (referenceDay < smallestReferenceDay || referenceDay > largestReferenceDay || windowDays < 1 ||
      windowDays > largestWindowDays) {
    fail(InputDataError::invalidRecord);
  }
}

}  // namespace quillix

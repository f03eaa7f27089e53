#pragma once

#include "app/coordination/refresh/learning_refresh_preparation.h"
#include "app/coordination/refresh/learning_refresh_request.h"
#include "platform/clock/clock.h"

namespace quillix {

// Fingerprints the watched learning files without any lock, so that a
// checkpoint runs only when something changed, and tells later whether a
// preparation's files are still exactly as they were. Stateless; never
// fails: whatever goes wrong gives the unknown preparation.
class LearningRefreshReader {
 public:
  static constexpr double anchorLifetime = 604'800.0;

  static LearningRefreshPreparation evaluate(const LearningRefreshRequest& request,
                                             const Clock& clock = Clock::system());
  static bool unchangedFiles(const LearningRefreshPreparation& preparation);
};

}  // namespace quillix

#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/coordination/refresh/learning_refresh_request.h"
#include "app/coordination/refresh/learning_refresh_stamp.h"

namespace quillix {

// The state of the watched learning files as one evaluation found it.
struct LearningRefreshPreparation {
  LearningRefreshRequest request;
  // 64 lower-case hexadecimal digits over every source; absent when the
  // evaluation failed.
  std::optional<std::string> fingerprint;
  // The same over the sources other than the coordinator's own state files.
  std::optional<std::string> externalFingerprint;
  // One per source, in source order; absent when the evaluation failed.
  std::optional<std::vector<LearningRefreshStamp>> stamps;
  // An import is unfinished, or the state is unknown.
  bool pending = true;
  // The uptime after which the preparation must not be used; only while the
  // shared recency clock was current.
  std::optional<double> validUntilUptime;

  // What a failed evaluation gives: nothing known, a checkpoint pending.
  static LearningRefreshPreparation unknown(LearningRefreshRequest request) {
    LearningRefreshPreparation preparation;
    preparation.request = std::move(request);
    return preparation;
  }

  friend bool operator==(const LearningRefreshPreparation&, const LearningRefreshPreparation&) = default;
};

}  // namespace quillix

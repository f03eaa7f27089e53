#pragma once

#include <cstdint>

#include "platform/failure.h"

namespace quillix {

// The failures of the recency exchange, in their fixed order.
enum class RecentLearningSyncError {
  httpStatus,    // the service answered a status other than 200 and 404
  invalidWire,   // a request or envelope breaks a format rule, or an answer breaks its rules
  unsupported,   // 404: the endpoint offers no recency service
  notReady,      // raised by callers only
  wrongContext,  // another group, device, request, epoch or revision; or a bad version, missing or ready
  invalidTime,   // expired, issued too far ahead, the server clock, or too long an exchange
  oversized,     // an answer above 4,194,304 bytes
};

// `httpStatus` together with the status the service answered.
class RecentLearningSyncStatusFailure : public Failure<RecentLearningSyncError> {
 public:
  explicit RecentLearningSyncStatusFailure(std::int64_t status) noexcept
      : Failure(RecentLearningSyncError::httpStatus), status_(status) {}
  std::int64_t status() const noexcept { return status_; }

 private:
  std::int64_t status_;
};

}  // namespace quillix

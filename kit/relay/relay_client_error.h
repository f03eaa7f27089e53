#pragma once

#include "platform/failure.h"

namespace quillix {

// The relay client's failures, in their fixed order.
enum class RelayClientError { httpStatus, invalidEndpoint, responseTooLarge, invalidResponse, rotationRequired };

// The failure with the relay's status code for `httpStatus` (0 otherwise).
class RelayClientFailure : public Failure<RelayClientError> {
 public:
  explicit RelayClientFailure(RelayClientError error, int status = 0) noexcept
      : Failure<RelayClientError>(error), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

}  // namespace quillix

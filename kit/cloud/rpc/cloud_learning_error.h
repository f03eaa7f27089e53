#pragma once

#include <cstdint>
#include <string>

#include "platform/failure.h"

namespace quillix {

// The error of every cloud learning component, cases in their fixed order.
// Cases without payload are thrown as Failure<CloudLearningError>; `remote`
// and `http` as the two failure types below.
enum class CloudLearningError {
  remote,                  // the service refused with a well-formed failure body
  http,                    // any other status but 200 and 404
  invalid,                 // a value, an argument or an answer breaks its rules
  unsupported,             // the service offers no cloud learning
  staleModel,              // a page or stored replica of another model or scope
  localStateBehindServer,  // the service holds events up to or beyond the next local one
  badHash,                 // a digest computed here differs from the one received
  oversized,               // an answer or a state beyond its limits
};

// `remote` with the service's error code and the answer's status.
class CloudLearningRemoteFailure : public Failure<CloudLearningError> {
 public:
  CloudLearningRemoteFailure(std::string code, std::int64_t status)
      : Failure(CloudLearningError::remote), code_(std::move(code)), status_(status) {}
  const std::string& code() const noexcept { return code_; }
  std::int64_t status() const noexcept { return status_; }

 private:
  std::string code_;
  std::int64_t status_;
};

// `http` with the answer's status.
class CloudLearningHttpFailure : public Failure<CloudLearningError> {
 public:
  explicit CloudLearningHttpFailure(std::int64_t status) noexcept
      : Failure(CloudLearningError::http), status_(status) {}
  std::int64_t status() const noexcept { return status_; }

 private:
  std::int64_t status_;
};

}  // namespace quillix

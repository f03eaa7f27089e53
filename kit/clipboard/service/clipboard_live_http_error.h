#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/failure.h"

namespace quillix {

// An answer of the clipboard service other than 200 and 404.
enum class ClipboardLiveHTTPError { status };

// The failure with the answer's status and the service's error code
// ("request_failed" when the answer carries no usable one).
class ClipboardLiveHTTPFailure : public Failure<ClipboardLiveHTTPError> {
 public:
  ClipboardLiveHTTPFailure(std::int64_t status, std::string code)
      : Failure(ClipboardLiveHTTPError::status), status_(status), code_(std::move(code)) {}
  std::int64_t status() const noexcept { return status_; }
  const std::string& code() const noexcept { return code_; }

 private:
  std::int64_t status_;
  std::string code_;
};

}  // namespace quillix

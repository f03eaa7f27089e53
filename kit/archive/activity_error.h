#pragma once

#include <string>

#include "platform/failure.h"

namespace quillix {

// The one error type of the activity archive.
enum class ActivityError {
  httpStatus,              // an HTTP status without a usable error body
  remote,                  // a server error code on its own
  remoteStatus,            // an HTTP status with the server's error code
  invalidConfiguration,    // settings that fail their check or cannot serve the operation
  disabled,                // the archive is not collecting
  unsafeField,             // the text came from a field not known to be safe
  excludedSource,          // the source application is excluded
  providerDisabled,        // the provider is not selected
  invalidEvent,            // an event or request failed its check
  eventTooLarge,           // an event, batch or body is over its byte limit
  quotaExceeded,           // the local queue is full
  storageFailure,          // the local store failed
  sequenceExhausted,       // the device sequence cannot advance
  alreadyObserved,         // the observation was recorded before
  staleAuthorization,      // the lease or the connection is no longer current
  invalidAcknowledgement,  // a receipt does not match the batch sent
  invalidResponse,         // a server reply is malformed or does not match
  responseTooLarge,        // a server reply is over its byte limit
  invalidEndpoint,         // the server address breaks the endpoint rule
  serverDisabled,          // the server has archiving switched off
  consentMismatch,         // the server's consent differs from the local one
};

// `httpStatus` with the status.
class ActivityHttpStatusFailure : public Failure<ActivityError> {
 public:
  explicit ActivityHttpStatusFailure(int status) noexcept : Failure(ActivityError::httpStatus), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// `remote` with the server's code.
class ActivityRemoteFailure : public Failure<ActivityError> {
 public:
  explicit ActivityRemoteFailure(std::string code) : Failure(ActivityError::remote), code_(std::move(code)) {}
  const std::string& code() const noexcept { return code_; }

 private:
  std::string code_;
};

// `remoteStatus` with the status and the server's code.
class ActivityRemoteStatusFailure : public Failure<ActivityError> {
 public:
  ActivityRemoteStatusFailure(int status, std::string code)
      : Failure(ActivityError::remoteStatus), status_(status), code_(std::move(code)) {}
  int status() const noexcept { return status_; }
  const std::string& code() const noexcept { return code_; }

 private:
  int status_;
  std::string code_;
};

// Whether a rejected upload can never succeed, so its batch is set aside
// instead of retried.
bool isPermanentUploadFailure(const Failure<ActivityError>& failure);

// The reason recorded for a rejected upload: the server's code, else a local one.
std::string uploadRejectionReason(const Failure<ActivityError>& failure);

}  // namespace quillix

#pragma once

namespace quillix {

// The one error type of the activity archive, cases in their fixed order.
// `httpStatus`, `remote` and `remoteStatus` carry a status and/or the
// server's error code where the archive raises them.
enum class ActivityError {
  httpStatus,
  remote,
  remoteStatus,
  invalidConfiguration,
  disabled,
  unsafeField,
  excludedSource,
  providerDisabled,
  invalidEvent,
  eventTooLarge,
  quotaExceeded,
  storageFailure,
  sequenceExhausted,
  alreadyObserved,
  staleAuthorization,
  invalidAcknowledgement,
  invalidResponse,
  responseTooLarge,
  invalidEndpoint,
  serverDisabled,
  consentMismatch,
};

}  // namespace quillix

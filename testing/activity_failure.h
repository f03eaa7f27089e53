#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "kit/archive/activity_error.h"

namespace quillix::testing {

// The archive failure that `action` throws as text, its payload included
// ("remoteStatus(409,event_conflict)"), or "none", so that tables of cases
// compare failures case by case with their payloads.
inline std::string activityFailureOf(const std::function<void()>& action) {
  constexpr std::array<std::string_view, 21> names = {
      "httpStatus",         "remote",          "remoteStatus",           "invalidConfiguration",
      "disabled",           "unsafeField",     "excludedSource",         "providerDisabled",
      "invalidEvent",       "eventTooLarge",   "quotaExceeded",          "storageFailure",
      "sequenceExhausted",  "alreadyObserved", "staleAuthorization",     "invalidAcknowledgement",
      "invalidResponse",    "responseTooLarge", "invalidEndpoint",       "serverDisabled",
      "consentMismatch",
  };
  try {
    action();
  } catch (const ActivityRemoteStatusFailure& failure) {
    return "remoteStatus(" + std::to_string(failure.status()) + "," + failure.code() + ")";
  } catch (const ActivityRemoteFailure& failure) {
    return "remote(" + failure.code() + ")";
  } catch (const ActivityHttpStatusFailure& failure) {
    return "httpStatus(" + std::to_string(failure.status()) + ")";
  } catch (const Failure<ActivityError>& failure) {
    return std::string(names[static_cast<std::size_t>(failure.error())]);
  }
  return "none";
}

}  // namespace quillix::testing

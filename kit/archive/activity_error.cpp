#include "kit/archive/activity_error.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillix {
namespace {

constexpr std::array<int, 5> permanentStatuses = {400, 403, 409, 413, 422};
constexpr std::array<std::string_view, 12> permanentCodes = {
    "event_type",     "schema_version", "event_size",   "request_size",
    "event_conflict", "sequence_conflict", "event_clock", "event_expired",
    "event_erased",   "event_identity", "provider_not_allowed", "batch_event_duplicate",
};

template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool isPermanentUploadFailure(const Failure<ActivityError>& failure) {
  switch (failure.error()) {
    case ActivityError::invalidEvent:
    case ActivityError::eventTooLarge:
      return true;
    case ActivityError::remoteStatus: {
      const auto* remote = dynamic_cast<const ActivityRemoteStatusFailure*>(&failure);
      return remote != nullptr && contains(permanentStatuses, remote->status()) &&
             contains(permanentCodes, std::string_view(remote->code()));
    }
    default:
      return false;
  }
}

std::string uploadRejectionReason(const Failure<ActivityError>& failure) {
  if (const auto* remote = dynamic_cast<const ActivityRemoteStatusFailure*>(&failure)) return remote->code();
  if (failure.error() == ActivityError::eventTooLarge) return "local_event_size";
  return "local_invalid_event";
}

}  // namespace quillix

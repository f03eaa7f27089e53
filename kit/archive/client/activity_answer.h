#pragma once

#include <cstdint>

#include "kit/archive/activity_error.h"
#include "kit/archive/request/activity_operation.h"
#include "platform/bytes.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

// The checks of a reply envelope {"version", "operation", "result"} of
// `operation`, and its result record.
template <typename Record>
Record checkedActivityAnswer(const json::Value& envelope, ActivityOperation operation) {
  const auto version = json::read<std::int64_t>(envelope, "version");
  const auto answered = activityOperationFromRaw(json::read<std::uint64_t>(envelope, "operation"));
  if (!answered) fail(json::JsonError::invalidValue);
  Record result = Record::read(json::member(envelope, "result"));
  if (version != 1 || *answered != operation) fail(ActivityError::invalidResponse);
  return result;
}

// The reply of `operation` read and checked. Only the members the record
// reads are built, so bulk a server puts inside "result" costs little more
// than its text.
template <typename Record>
Record readActivityAnswer(ByteView reply, ActivityOperation operation) {
  return checkedActivityAnswer<Record>(
      json::parseMembers(reply, {{"version"}, {"operation"}, {"result", json::Kept::object, Record::readMembers}}),
      operation);
}

}  // namespace quillix

#pragma once

#include <cstdint>
#include <optional>

namespace quillix {

// What a signed archive request asks; the raw value is its byte on the wire.
// This system sends status, groupPolicy, deviceConsent, ingest and
// registerDelegate; the others are the server's reading operations.
enum class ActivityOperation : std::uint8_t {
  status = 1,
  groupPolicy = 2,
  deviceConsent = 3,
  ingest = 4,
  query = 5,
  changes = 6,
  snapshot = 7,
  exportEvents = 8,
  erase = 9,
  paragraphs = 10,
  registerDelegate = 11,
};

// Nothing for 0 and for values above 11.
inline std::optional<ActivityOperation> activityOperationFromRaw(std::uint64_t raw) {
  if (raw < 1 || raw > 11) return std::nullopt;
  return static_cast<ActivityOperation>(raw);
}

}  // namespace quillix

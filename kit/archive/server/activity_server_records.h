#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// The archive server's replies. Each reader takes every required key with
// its JSON type and integer range and ignores unknown keys; a failed read
// is the JSON layer's failure. Nothing is compared with local state here.

// A device's consent as the server recorded it; arrays in the server's order.
struct ActivityDeviceConsent {
  std::uint64_t version = 0;
  bool enabled = false;
  std::vector<std::string> providers;
  std::vector<encoding::Uuid> readers;

  static ActivityDeviceConsent read(const json::Value& value);
  json::Value toJson() const;

  friend bool operator==(const ActivityDeviceConsent&, const ActivityDeviceConsent&) = default;
};

struct ActivityArchiveLimits {
  std::int64_t maxBatchEvents = 0;
  std::int64_t maxEventBytes = 0;
  std::int64_t maxBodyBytes = 0;
  std::int64_t retentionDays = 0;
  std::int64_t maxGroupBytes = 0;

  static ActivityArchiveLimits read(const json::Value& value);
};

struct ActivityServerStatus {
  encoding::Uuid group;
  encoding::Uuid device;
  bool enabled = false;
  std::uint64_t policyVersion = 0;
  std::uint64_t membershipRevision = 0;
  std::optional<ActivityDeviceConsent> consent;  // "consent" missing or null: none
  ActivityArchiveLimits limits;

  static ActivityServerStatus read(const json::Value& value);
};

struct ActivityGroupPolicy {
  std::uint64_t policyVersion = 0;
  bool enabled = false;
  std::int64_t retentionDays = 0;
  std::int64_t maxGroupBytes = 0;

  static ActivityGroupPolicy read(const json::Value& value);
};

struct ActivityConsentResult {
  std::uint64_t consentVersion = 0;
  ActivityDeviceConsent consent;

  static ActivityConsentResult read(const json::Value& value);
};

struct ActivityDelegateRegistration {
  bool registered = false;
  std::uint64_t consentVersion = 0;

  static ActivityDelegateRegistration read(const json::Value& value);
};

struct ActivityIngestReceipt {
  // What the server holds of one installation; handed on uninterpreted.
  struct ReceivedRange {
    encoding::Uuid installationID;
    std::vector<std::vector<std::uint64_t>> ranges;
    std::uint64_t contiguousThrough = 0;

    static ReceivedRange read(const json::Value& value);
  };

  encoding::Uuid batchID;
  std::vector<encoding::Uuid> acceptedEventIDs;
  std::vector<encoding::Uuid> duplicateEventIDs;
  std::vector<ReceivedRange> receivedRanges;
  std::string serverReceivedAt;  // the server's text, not parsed
  std::uint64_t highWatermark = 0;

  static ActivityIngestReceipt read(const json::Value& value);
};

}  // namespace quillix

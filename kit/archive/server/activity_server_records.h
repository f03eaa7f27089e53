#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// The archive server's replies. Each reader takes every required key with
// its JSON type and integer range and ignores unknown keys; a failed read
// is the JSON layer's failure. Nothing is compared with local state here.
// `readMembers` names the members each reader reads, so a reply is built
// for those alone.

// A device's consent as the server recorded it; arrays in the server's order.
struct ActivityDeviceConsent {
  std::uint64_t version = 0;
  bool enabled = false;
  std::vector<std::string> providers;
  std::vector<encoding::Uuid> readers;

  static ActivityDeviceConsent read(const json::Value& value);
  static const json::Kept readMembers[4];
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
  static const json::Kept readMembers[5];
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
  static const json::Kept readMembers[7];
};

struct ActivityGroupPolicy {
  std::uint64_t policyVersion = 0;
  bool enabled = false;
  std::int64_t retentionDays = 0;
  std::int64_t maxGroupBytes = 0;

  static ActivityGroupPolicy read(const json::Value& value);
  static const json::Kept readMembers[4];
};

struct ActivityConsentResult {
  std::uint64_t consentVersion = 0;
  ActivityDeviceConsent consent;

  static ActivityConsentResult read(const json::Value& value);
  static const json::Kept readMembers[2];
};

struct ActivityDelegateRegistration {
  bool registered = false;
  std::uint64_t consentVersion = 0;

  static ActivityDelegateRegistration read(const json::Value& value);
  static const json::Kept readMembers[2];
};

struct ActivityIngestReceipt {
  // What the server holds of one installation; handed on uninterpreted.
  struct ReceivedRange {
    encoding::Uuid installationID;
    std::vector<std::vector<std::uint64_t>> ranges;
    std::uint64_t contiguousThrough = 0;

    static ReceivedRange read(const json::Value& value);
    static const json::Kept readMembers[3];
  };

  encoding::Uuid batchID;
  std::vector<encoding::Uuid> acceptedEventIDs;
  std::vector<encoding::Uuid> duplicateEventIDs;
  std::vector<ReceivedRange> receivedRanges;
  std::string serverReceivedAt;  // the server's text, not parsed
  std::uint64_t highWatermark = 0;

  static ActivityIngestReceipt read(const json::Value& value);
  static const json::Kept readMembers[6];
};

inline constexpr json::Kept ActivityDeviceConsent::readMembers[4] = {
    {"version"}, {"enabled"}, {"providers"}, {"readers"}};
inline constexpr json::Kept ActivityArchiveLimits::readMembers[5] = {
    {"max_batch_events"}, {"max_event_bytes"}, {"max_body_bytes"}, {"retention_days"}, {"max_group_bytes"}};
inline constexpr json::Kept ActivityServerStatus::readMembers[7] = {
    {"group"},
    {"device"},
    {"enabled"},
    {"policy_version"},
    {"membership_revision"},
    {"consent", json::Kept::object, ActivityDeviceConsent::readMembers},
    {"limits", json::Kept::object, ActivityArchiveLimits::readMembers}};
inline constexpr json::Kept ActivityGroupPolicy::readMembers[4] = {
    {"policy_version"}, {"enabled"}, {"retention_days"}, {"max_group_bytes"}};
inline constexpr json::Kept ActivityConsentResult::readMembers[2] = {
    {"consent_version"}, {"consent", json::Kept::object, ActivityDeviceConsent::readMembers}};
inline constexpr json::Kept ActivityDelegateRegistration::readMembers[2] = {{"registered"}, {"consent_version"}};
inline constexpr json::Kept ActivityIngestReceipt::ReceivedRange::readMembers[3] = {
    {"installation_id"}, {"ranges"}, {"contiguous_through"}};
inline constexpr json::Kept ActivityIngestReceipt::readMembers[6] = {
    {"batch_id"},
    {"accepted_event_ids"},
    {"duplicate_event_ids"},
    {"received_ranges", json::Kept::list, ReceivedRange::readMembers},
    {"server_received_at"},
    {"high_watermark"}};

}  // namespace quillix

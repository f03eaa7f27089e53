#include "kit/archive/server/activity_server_records.h"

#include "platform/json/json_read.h"

namespace quillix {
namespace {

template <typename T>
std::vector<T> readArray(const json::Value& value) {
  std::vector<T> out;
  for (const json::Value& element : json::asArray(value)) {
    if constexpr (requires { T::read(element); }) {
      out.push_back(T::read(element));
    } else {
      out.push_back(json::read<T>(element));
    }
  }
  return out;
}

template <typename T>
std::vector<T> readArray(const json::Value& object, std::string_view key) {
  return readArray<T>(json::member(object, key));
}

}  // namespace

ActivityDeviceConsent ActivityDeviceConsent::read(const json::Value& value) {
  json::asObject(value);
  return {json::read<std::uint64_t>(value, "version"), json::read<bool>(value, "enabled"),
          readArray<std::string>(value, "providers"), readArray<encoding::Uuid>(value, "readers")};
}

json::Value ActivityDeviceConsent::toJson() const {
  json::Value readerTexts = json::Value::array();
  for (const encoding::Uuid& reader : readers) readerTexts.push_back(reader.text());
  return {{"version", version}, {"enabled", enabled}, {"providers", providers}, {"readers", readerTexts}};
}

ActivityArchiveLimits ActivityArchiveLimits::read(const json::Value& value) {
  json::asObject(value);
  return {json::read<std::int64_t>(value, "max_batch_events"), json::read<std::int64_t>(value, "max_event_bytes"),
          json::read<std::int64_t>(value, "max_body_bytes"), json::read<std::int64_t>(value, "retention_days"),
          json::read<std::int64_t>(value, "max_group_bytes")};
}

ActivityServerStatus ActivityServerStatus::read(const json::Value& value) {
  json::asObject(value);
  std::optional<ActivityDeviceConsent> consent;
  const json::Value* consentValue = json::findMember(value, "consent");
  if (consentValue != nullptr && !consentValue->is_null()) consent = ActivityDeviceConsent::read(*consentValue);
  return {json::read<encoding::Uuid>(value, "group"),
          json::read<encoding::Uuid>(value, "device"),
          json::read<bool>(value, "enabled"),
          json::read<std::uint64_t>(value, "policy_version"),
          json::read<std::uint64_t>(value, "membership_revision"),
          std::move(consent),
          ActivityArchiveLimits::read(json::member(value, "limits"))};
}

ActivityGroupPolicy ActivityGroupPolicy::read(const json::Value& value) {
  json::asObject(value);
  return {json::read<std::uint64_t>(value, "policy_version"), json::read<bool>(value, "enabled"),
          json::read<std::int64_t>(value, "retention_days"), json::read<std::int64_t>(value, "max_group_bytes")};
}

ActivityConsentResult ActivityConsentResult::read(const json::Value& value) {
  json::asObject(value);
  return {json::read<std::uint64_t>(value, "consent_version"),
          ActivityDeviceConsent::read(json::member(value, "consent"))};
}

ActivityDelegateRegistration ActivityDelegateRegistration::read(const json::Value& value) {
  json::asObject(value);
  return {json::read<bool>(value, "registered"), json::read<std::uint64_t>(value, "consent_version")};
}

ActivityIngestReceipt::ReceivedRange ActivityIngestReceipt::ReceivedRange::read(const json::Value& value) {
  json::asObject(value);
  std::vector<std::vector<std::uint64_t>> ranges;
  for (const json::Value& range : json::asArray(json::member(value, "ranges"))) {
    ranges.push_back(readArray<std::uint64_t>(range));
  }
  return {json::read<encoding::Uuid>(value, "installation_id"), std::move(ranges),
          json::read<std::uint64_t>(value, "contiguous_through")};
}

ActivityIngestReceipt ActivityIngestReceipt::read(const json::Value& value) {
  json::asObject(value);
  return {json::read<encoding::Uuid>(value, "batch_id"),
          readArray<encoding::Uuid>(value, "accepted_event_ids"),
          readArray<encoding::Uuid>(value, "duplicate_event_ids"),
          readArray<ReceivedRange>(value, "received_ranges"),
          json::read<std::string>(value, "server_received_at"),
          json::read<std::uint64_t>(value, "high_watermark")};
}

}  // namespace quillix

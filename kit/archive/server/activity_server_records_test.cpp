#include "kit/archive/server/activity_server_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

constexpr const char* kGroup = "5b0c1f8e-6a4d-4c1e-9f2a-0e6d7c8b9a01";
constexpr const char* kDevice = "5B0C1F8E-6A4D-4C1E-9F2A-0E6D7C8B9A02";

json::Value statusJson() {
  return {{"group", kGroup},
          {"device", kDevice},
          {"enabled", true},
          {"policy_version", 4},
          {"membership_revision", 9},
          {"consent", {{"version", 2}, {"enabled", true}, {"providers", {"b", "a"}}, {"readers", {kDevice}}}},
          {"limits",
           {{"max_batch_events", 64},
            {"max_event_bytes", 262144},
            {"max_body_bytes", 1048576},
            {"retention_days", 30},
            {"max_group_bytes", 1073741824}}},
          {"future", {{"nested", 1}}}};
}

json::Value receiptJson() {
  return {{"batch_id", kGroup},
          {"accepted_event_ids", {kDevice}},
          {"duplicate_event_ids", json::Value::array()},
          {"received_ranges",
           {{{"installation_id", kGroup}, {"ranges", {{1, 4}, json::Value::array(), {7, 8, 9}}}, {"contiguous_through", 4}, {"new", true}}}},
          {"server_received_at", "not parsed"},
          {"high_watermark", 12}};
}

TEST(ActivityServerRecords, StatusReadsWithOrWithoutConsent) {
  const ActivityServerStatus status = ActivityServerStatus::read(statusJson());
  EXPECT_EQ(status.group, encoding::Uuid::parse(kGroup));
  EXPECT_EQ(status.device, encoding::Uuid::parse(kDevice));
  EXPECT_EQ(status.policyVersion, 4u);
  EXPECT_EQ(status.membershipRevision, 9u);
  ASSERT_TRUE(status.consent);
  EXPECT_EQ(status.consent->providers, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(status.limits.maxBatchEvents, 64);
  EXPECT_EQ(status.limits.maxGroupBytes, 1073741824);

  json::Value nullConsent = statusJson();
  nullConsent["consent"] = nullptr;
  EXPECT_FALSE(ActivityServerStatus::read(nullConsent).consent);
  json::Value noConsent = statusJson();
  noConsent.erase("consent");
  EXPECT_FALSE(ActivityServerStatus::read(noConsent).consent);
  json::Value negativeQuota = statusJson();
  negativeQuota["limits"]["max_group_bytes"] = -1;
  EXPECT_EQ(ActivityServerStatus::read(negativeQuota).limits.maxGroupBytes, -1);
}

TEST(ActivityServerRecords, StatusRefusals) {
  struct Case {
    const char* name;
    std::function<void(json::Value&)> spoil;
    json::JsonError expected;
  };
  const std::vector<Case> cases = {
      {"no limits", [](json::Value& v) { v.erase("limits"); }, json::JsonError::missingKey},
      {"limit missing", [](json::Value& v) { v["limits"].erase("retention_days"); }, json::JsonError::missingKey},
      {"negative policy version", [](json::Value& v) { v["policy_version"] = -1; }, json::JsonError::invalidValue},
      {"fractional revision", [](json::Value& v) { v["membership_revision"] = 1.5; }, json::JsonError::invalidValue},
      {"enabled as text", [](json::Value& v) { v["enabled"] = "true"; }, json::JsonError::wrongType},
      {"device no UUID", [](json::Value& v) { v["device"] = "device-2"; }, json::JsonError::invalidValue},
      {"reader no UUID", [](json::Value& v) { v["consent"]["readers"] = {"reader"}; }, json::JsonError::invalidValue},
      {"provider a number", [](json::Value& v) { v["consent"]["providers"] = {1}; }, json::JsonError::wrongType},
      {"consent version missing", [](json::Value& v) { v["consent"].erase("version"); }, json::JsonError::missingKey},
      {"consent a list", [](json::Value& v) { v["consent"] = json::Value::array(); }, json::JsonError::wrongType},
  };
  for (const Case& c : cases) {
    json::Value value = statusJson();
    c.spoil(value);
    try {
      ActivityServerStatus::read(value);
      ADD_FAILURE() << c.name << " read";
    } catch (const Failure<json::JsonError>& failure) {
      EXPECT_EQ(failure.error(), c.expected) << c.name;
    }
  }
}

TEST(ActivityServerRecords, ReceiptsWithEmptyListsAndRangesOfAnyLength) {
  const ActivityIngestReceipt receipt = ActivityIngestReceipt::read(receiptJson());
  ASSERT_EQ(receipt.receivedRanges.size(), 1u);
  EXPECT_EQ(receipt.receivedRanges[0].ranges,
            (std::vector<std::vector<std::uint64_t>>{{1, 4}, {}, {7, 8, 9}}));
  EXPECT_EQ(receipt.receivedRanges[0].contiguousThrough, 4u);
  EXPECT_EQ(receipt.serverReceivedAt, "not parsed");
  EXPECT_EQ(receipt.highWatermark, 12u);

  json::Value empty = receiptJson();
  empty["accepted_event_ids"] = json::Value::array();
  empty["received_ranges"] = json::Value::array();
  const ActivityIngestReceipt none = ActivityIngestReceipt::read(empty);
  EXPECT_TRUE(none.acceptedEventIDs.empty() && none.duplicateEventIDs.empty() && none.receivedRanges.empty());

  json::Value negative = receiptJson();
  negative["received_ranges"][0]["ranges"] = {{-1}};
  EXPECT_FAILURE(ActivityIngestReceipt::read(negative), json::JsonError::invalidValue);
  json::Value flat = receiptJson();
  flat["received_ranges"][0]["ranges"] = {1, 2};
  EXPECT_FAILURE(ActivityIngestReceipt::read(flat), json::JsonError::wrongType);
}

TEST(ActivityServerRecords, SettingsResults) {
  const auto policy = ActivityGroupPolicy::read(
      {{"policy_version", 5}, {"enabled", false}, {"retention_days", -3}, {"max_group_bytes", 7}, {"x", 1}});
  EXPECT_EQ(policy.policyVersion, 5u);
  EXPECT_EQ(policy.retentionDays, -3);
  const auto registration = ActivityDelegateRegistration::read({{"registered", true}, {"consent_version", 3}});
  EXPECT_TRUE(registration.registered);
  EXPECT_EQ(registration.consentVersion, 3u);
  EXPECT_FAILURE(ActivityConsentResult::read({{"consent_version", 3}}), json::JsonError::missingKey);
  EXPECT_FAILURE(ActivityDelegateRegistration::read({{"registered", 1}, {"consent_version", 3}}),
                 json::JsonError::wrongType);
}

TEST(ActivityServerRecords, ConsentWritesWhatItReadsAndComparesInOrder) {
  const ActivityDeviceConsent consent = ActivityDeviceConsent::read(statusJson()["consent"]);
  EXPECT_EQ(ActivityDeviceConsent::read(consent.toJson()), consent);
  EXPECT_EQ(consent.toJson()["readers"], json::Value({kDevice}));  // upper case, as written by this system
  ActivityDeviceConsent reordered = consent;
  std::swap(reordered.providers[0], reordered.providers[1]);
  EXPECT_NE(reordered, consent);
}

}  // namespace
}  // namespace quillix

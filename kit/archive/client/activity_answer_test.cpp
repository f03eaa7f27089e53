#include "kit/archive/client/activity_answer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/archive/server/activity_server_records.h"
#include "testing/read_alike.h"

namespace quillix {
namespace {

constexpr const char* kGroup = "5b0c1f8e-6a4d-4c1e-9f2a-0e6d7c8b9a01";
constexpr const char* kDevice = "5B0C1F8E-6A4D-4C1E-9F2A-0E6D7C8B9A02";

// What reading an answer came to before only the result's members were
// built: the whole text as a tree, then the same checks.
template <typename Record>
Record readWholeAnswer(const std::string& text, ActivityOperation operation) {
  return checkedActivityAnswer<Record>(json::parse(text), operation);
}

json::Value texts(const std::vector<encoding::Uuid>& ids) {
  json::Value out = json::Value::array();
  for (const encoding::Uuid& id : ids) out.push_back(id.text());
  return out;
}

// Every field each record holds, so a member left unbuilt shows.
std::string described(const ActivityServerStatus& status) {
  const ActivityArchiveLimits& limits = status.limits;
  return json::write({{"group", status.group.text()},
                      {"device", status.device.text()},
                      {"enabled", status.enabled},
                      {"policy", status.policyVersion},
                      {"membership", status.membershipRevision},
                      {"consent", status.consent ? status.consent->toJson() : json::Value()},
                      {"limits",
                       {limits.maxBatchEvents, limits.maxEventBytes, limits.maxBodyBytes, limits.retentionDays,
                        limits.maxGroupBytes}}});
}
std::string described(const ActivityGroupPolicy& policy) {
  return json::write({policy.policyVersion, policy.enabled, policy.retentionDays, policy.maxGroupBytes});
}
std::string described(const ActivityConsentResult& result) {
  return json::write({result.consentVersion, result.consent.toJson()});
}
std::string described(const ActivityDelegateRegistration& registration) {
  return json::write({registration.registered, registration.consentVersion});
}
std::string described(const ActivityIngestReceipt& receipt) {
  json::Value ranges = json::Value::array();
  for (const auto& range : receipt.receivedRanges) {
    ranges.push_back({range.installationID.text(), range.ranges, range.contiguousThrough});
  }
  return json::write({receipt.batchID.text(), texts(receipt.acceptedEventIDs), texts(receipt.duplicateEventIDs),
                      ranges, receipt.serverReceivedAt, receipt.highWatermark});
}

template <typename Record>
void expectAnswerReadsAsTheWholeText(const json::Value& result, ActivityOperation operation) {
  const auto outcome = [&](const std::function<Record(const std::string&)>& read) {
    return [=](const std::string& text) {
      return testing::outcomeOf<json::JsonError, ActivityError>([&] { return read(text); },
                                                                [](const Record& r) { return described(r); });
    };
  };
  const json::Value answer = {{"version", 1}, {"operation", static_cast<int>(operation)}, {"result", result}};
  ASSERT_NO_THROW(readWholeAnswer<Record>(json::write(answer), operation)) << "the answer itself must read";
  testing::expectSameOutcomes(
      answer, outcome([&](const std::string& text) { return readWholeAnswer<Record>(text, operation); }),
      outcome([&](const std::string& text) { return readActivityAnswer<Record>(viewOf(text), operation); }));
}

const json::Value kConsent = {{"version", 2}, {"enabled", true}, {"providers", {"b", "a"}}, {"readers", {kDevice}}};

TEST(ActivityAnswer, RefusesExactlyWhatTheWholeTextRefusesAndReadsTheSameRecord) {
  expectAnswerReadsAsTheWholeText<ActivityServerStatus>(
      {{"group", kGroup},
       {"device", kDevice},
       {"enabled", true},
       {"policy_version", 4},
       {"membership_revision", 9},
       {"consent", kConsent},
       {"limits",
        {{"max_batch_events", 64},
         {"max_event_bytes", 262144},
         {"max_body_bytes", 1048576},
         {"retention_days", 30},
         {"max_group_bytes", 1073741824}}}},
      ActivityOperation::status);
  expectAnswerReadsAsTheWholeText<ActivityGroupPolicy>(
      {{"policy_version", 5}, {"enabled", false}, {"retention_days", 30}, {"max_group_bytes", 7}},
      ActivityOperation::groupPolicy);
  expectAnswerReadsAsTheWholeText<ActivityConsentResult>({{"consent_version", 2}, {"consent", kConsent}},
                                                         ActivityOperation::deviceConsent);
  expectAnswerReadsAsTheWholeText<ActivityDelegateRegistration>({{"registered", true}, {"consent_version", 3}},
                                                                ActivityOperation::registerDelegate);
  expectAnswerReadsAsTheWholeText<ActivityIngestReceipt>(
      {{"batch_id", kGroup},
       {"accepted_event_ids", {kDevice}},
       {"duplicate_event_ids", {kGroup}},
       {"received_ranges",
        {{{"installation_id", kGroup}, {"ranges", {{1, 4}, json::Value::array()}}, {"contiguous_through", 4}}}},
       {"server_received_at", "not parsed"},
       {"high_watermark", 12}},
      ActivityOperation::ingest);
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/cloud/rpc/wire_json.h"
#include "kit/learningsync/cloud_personal_records.h"
#include "testing/identity_fixtures.h"
#include "testing/read_alike.h"

namespace quillix {
namespace {

constexpr const char* kLowerId = "abcdef01-2345-4678-89ab-cdef01234567";
constexpr const char* kUpperId = "ABCDEF01-2345-4678-89AB-CDEF01234567";
constexpr std::uint64_t kNow = 1'700'000'000;

// Answers every request with the text last put in.
class CannedTransport final : public CloudLearningTransport {
 public:
  std::string answer;
  Bytes send(const CloudLearningRequest&, const http::CancellationToken*) const override {
    return Bytes(answer.begin(), answer.end());
  }
};

json::Value ids(const std::vector<encoding::Uuid>& list) {
  json::Value out = json::Value::array();
  for (const encoding::Uuid& id : list) out.push_back(id.text());
  return out;
}

template <typename Record>
json::Value listed(const std::optional<std::vector<Record>>& list) {
  return list ? cloudwire::listToJson(*list) : json::Value();
}

// Every field a record holds, so a member left unbuilt shows.
template <typename Record>
std::string described(const Record& record) {
  return json::write(toJson(record));
}
template <>
std::string described(const CloudLearningStatus& status) {
  return json::write({status.enabled, status.consent ? toJson(*status.consent) : json::Value(), status.generation,
                      status.policyVersion, status.modelVersion, status.algorithmVersion});
}
template <>
std::string described(const CloudLearningReceipt& receipt) {
  json::Value rejected;
  if (receipt.rejectedEventIDs) {
    rejected = json::Value::array();
    for (const auto& rejection : *receipt.rejectedEventIDs) {
      rejected.push_back({rejection.eventID.text(), rejection.reason});
    }
  }
  return json::write({ids(receipt.acceptedEventIDs), rejected, receipt.receivedDeviceSeq, receipt.generation,
                      receipt.consentVersion, listed(receipt.termGenerations)});
}

// The client's answer against the envelope read from the whole text.
template <typename Result>
void expectAnswerReadsAsTheWholeText(const json::Value& result, std::uint8_t operation) {
  auto transport = std::make_shared<CannedTransport>();
  const CloudLearningClient client(transport);
  const DeviceIdentity self = testing::fixedIdentity(1);
  const encoding::Uuid group = encoding::Uuid::parse(kLowerId);
  const auto outcome = [](const std::function<Result(const std::string&)>& read) {
    return [=](const std::string& text) {
      return testing::outcomeOf<json::JsonError, CloudLearningError>([&] { return read(text); },
                                                                     [](const Result& r) { return described(r); });
    };
  };
  const auto throughTree = outcome([&](const std::string& text) {
    auto response = CloudLearningRPCResponse<Result>::fromJson(json::parse(text), Result::fromJson);
    response.requireAnswerTo(operation);
    return response.result;
  });
  const auto throughClient = outcome([&](const std::string& text) {
    transport->answer = text;
    return client.rpc<Result>(operation, json::Value::object(), group, self, kNow);
  });
  const json::Value answer = {{"version", 1}, {"operation", operation}, {"result", result}};
  ASSERT_EQ(throughClient(json::write(answer)).rfind("read ", 0), 0u) << "the answer itself must read";
  testing::expectSameOutcomes(answer, throughTree, throughClient);
}

json::Value term() {
  return {{"reading", "ni hao"}, {"text", "你好"},  {"layout", "pinyin26"},
          {"term_generation", 3}, {"weight", -1}, {"pinned", false}};
}
json::Value tombstone() { return {{"reading", "a"}, {"text", "啊"}, {"layout", "t9"}, {"term_generation", 1}}; }
json::Value version() { return {{"sequence", 3}, {"device", kLowerId}}; }

TEST(CloudLearningAnswer, RefusesExactlyWhatTheWholeTextRefusesAndReadsTheSameResult) {
  expectAnswerReadsAsTheWholeText<CloudLearningStatus>(
      {{"enabled", true},
       {"consent", {{"version", 2}, {"enabled", true}, {"installation_id", kUpperId}}},
       {"generation", 4},
       {"policy_version", 5},
       {"model_version", 6},
       {"algorithm_version", "v2"}},
      1);
  expectAnswerReadsAsTheWholeText<CloudLearningReceipt>(
      {{"accepted_event_ids", {kLowerId}},
       {"rejected_event_ids", {{{"event_id", kUpperId}, {"reason", "text_policy"}}}},
       {"received_device_seq", 4},
       {"generation", 2},
       {"consent_version", 3},
       {"term_generations", {tombstone()}}},
      4);
  expectAnswerReadsAsTheWholeText<CloudLearningDelta>(
      {{"generation", 2},
       {"from_version", 5},
       {"to_version", 6},
       {"algorithm_version", "v2"},
       {"producer_watermarks",
        {{{"producer_id", kLowerId}, {"producer_revision", 2}, {"component_digest", std::string(64, 'b')}}}},
       {"upserts", {term()}},
       {"tombstones", {tombstone()}},
       {"watermarks",
        {{{"device_id", kLowerId}, {"installation_id", kUpperId}, {"consent_version", 1}, {"device_seq", 9}}}},
       {"model_sha256", std::string(64, 'a')},
       {"has_more", false}},
      5);
  expectAnswerReadsAsTheWholeText<CloudLearningComponentReceipt>({{"accepted_publication_id", kLowerId},
                                                                  {"producer_id", kUpperId},
                                                                  {"producer_revision", 3},
                                                                  {"generation", 2},
                                                                  {"consent_version", 1},
                                                                  {"changed_records", 1},
                                                                  {"component_digest", std::string(64, 'c')}},
                                                                 6);
  expectAnswerReadsAsTheWholeText<CloudLearningComponentSnapshot>(
      {{"exists", true},
       {"records",
        {{{"reading", "ni"},
          {"text", "你"},
          {"generation", 2},
          {"deleted", false},
          {"counts", {{"PRODUCER", 3}}},
          {"pinned", true},
          {"pinVersion", version()}}}},
       {"producer_id", kLowerId},
       {"producer_revision", 3},
       {"component_digest", std::string(64, 'd')}},
      7);
  expectAnswerReadsAsTheWholeText<CloudPersonalPage>(
      {{"records",
        {{{"id", "r1"},
          {"entry", {{"id", kLowerId}, {"kind", "word"}, {"text", "墨舟"}, {"trigger", "mz"}}},
          {"deleted", false},
          {"revision", version()},
          {"created", version()}}}},
       {"version", 4},
       {"next_version", 4},
       {"has_more", false}},
      9);
  expectAnswerReadsAsTheWholeText<CloudPersonalPutResult>({{"accepted", true}, {"applied", 1}, {"version", 2}}, 8);
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"
#include "platform/json/json_error.h"
#include "testing/cloud_learning_failures.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_fixture.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::expectRemote;
using quillix::testing::Fault;
using quillix::testing::uuidOf;

CloudLearningEvent event(unsigned id, std::uint64_t deviceSeq, std::string text = "你好") {
  return CloudLearningEvent(uuidOf(0xE000 + id), deviceSeq, CloudLearningAction::confirm, "ni hao", std::move(text),
                            CloudLearningLayout::pinyin26, 1, 1'799'999'000, 1);
}

std::vector<CloudLearningEvent> batch(unsigned count) {
  std::vector<CloudLearningEvent> events;
  for (unsigned i = 1; i <= count; ++i) events.push_back(event(i, i));
  return events;
}

json::Value goodPage(std::uint64_t fromVersion, std::uint64_t toVersion) {
  CloudLearningDelta page;
  page.generation = 2;
  page.fromVersion = fromVersion;
  page.toVersion = toVersion;
  page.algorithmVersion = "shared-lexeme-decay-v2";
  page.upserts = {{"ni hao", "你好", CloudLearningLayout::pinyin26, 1, 5, false}};
  page.producerWatermarks.emplace();
  page.modelSHA256 = std::string(64, 'f');
  page.hasMore = true;
  return toJson(page);
}

class CloudLearningClientTest : public quillix::testing::CloudLearningFixture {
 protected:
  CloudLearningReceipt ingest(const std::vector<CloudLearningEvent>& events, std::uint64_t generation = kGeneration,
                              std::uint64_t consentVersion = kConsentVersion) const {
    return client.ingest(events, generation, consentVersion, installation, bundlePolicy(), group, self, kNow);
  }
  CloudLearningDelta pull(std::uint64_t fromVersion) const { return client.pull(kGeneration, fromVersion, group, self, kNow); }
  std::string lastBody() const { return service.calls().back().body; }
};

TEST_F(CloudLearningClientTest, StatusSendsAnEmptyObjectAsOperationOne) {
  const CloudLearningStatus status = client.status(group, self, kNow);
  ASSERT_EQ(service.calls().size(), 1u);
  EXPECT_EQ(service.calls()[0].operation, 1);
  EXPECT_EQ(service.calls()[0].body, "{}");
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.policyVersion, 4u);
  EXPECT_EQ(status.generation, kGeneration);
  EXPECT_EQ(status.modelVersion, 7u);
  EXPECT_EQ(status.algorithmVersion, "bounded-confirmed-decay-v1");
  ASSERT_TRUE(status.consent);
  EXPECT_EQ(status.consent->version, kConsentVersion);
  EXPECT_EQ(status.consent->installationID, installation);
}

TEST_F(CloudLearningClientTest, AnEnvelopeThatAnswersAnotherOperationOrVersionIsInvalid) {
  const std::pair<const char*, json::Value> spoils[] = {{"operation", 2}, {"version", 2}, {"version", 0}};
  for (const auto& [key, value] : spoils) {
    SCOPED_TRACE(key);
    service.tamper([&, key = std::string(key), value = value](json::Value& envelope) { envelope[key] = value; });
    EXPECT_FAILURE(client.status(group, self, kNow), CloudLearningError::invalid);
  }
  service.tamper([](json::Value& envelope) { envelope["operation"] = 256; });
  EXPECT_FAILURE(client.status(group, self, kNow), json::JsonError::invalidValue);
  service.tamper([](json::Value& envelope) {
    envelope["trace"] = {{"id", 1}};
    envelope["result"]["later"] = json::Value::array();
  });
  EXPECT_NO_THROW(client.status(group, self, kNow));
}

TEST_F(CloudLearningClientTest, ConfigurationBodiesAreSortedCompactAndUpperCase) {
  const auto lower = encoding::Uuid::parse("abcdef01-2345-4678-89ab-cdef01234567");
  service.seedConsent(group, lower, {3, false});
  const CloudLearningStatus device = client.configureDevice(3, true, lower, group, self, kNow);
  EXPECT_EQ(lastBody(), R"({"enabled":true,"expected_version":3,"installation_id":"ABCDEF01-2345-4678-89AB-CDEF01234567"})");
  EXPECT_EQ(service.calls().back().operation, 3);
  ASSERT_TRUE(device.consent);
  EXPECT_EQ(device.consent->version, 4u);
  EXPECT_TRUE(device.consent->enabled);
  EXPECT_EQ(device.consent->installationID, lower);

  const CloudLearningStatus switched = client.configureGroup(4, false, group, self, kNow);
  EXPECT_EQ(lastBody(), R"({"enabled":false,"expected_version":4})");
  EXPECT_EQ(service.calls().back().operation, 2);
  EXPECT_FALSE(switched.enabled);
  EXPECT_EQ(switched.policyVersion, 5u);

  service.queuePage(group, 5, goodPage(5, 6));
  pull(5);
  EXPECT_EQ(lastBody(), R"({"from_version":5,"generation":2,"limit":8})");
  EXPECT_EQ(service.calls().back().operation, 5);
}

TEST_F(CloudLearningClientTest, AStaleExpectedVersionIsTheServicesConflict) {
  expectRemote([&] { client.configureGroup(3, false, group, self, kNow); }, "version_conflict");
  expectRemote([&] { client.configureDevice(2, false, installation, group, self, kNow); }, "version_conflict");
  EXPECT_TRUE(service.group(group).enabled);
  EXPECT_EQ(service.consent(group, installation)->version, kConsentVersion);
}

TEST_F(CloudLearningClientTest, IngestRefusesBadBatchesBeforeSigningOrSending) {
  std::vector<CloudLearningEvent> twins = {event(1, 1), event(1, 2)};
  std::vector<CloudLearningEvent> ascii = batch(3);
  ascii.push_back(event(9, 9, "hello"));
  std::vector<CloudLearningEvent> foreign = {event(1, 1, "中😀")};
  struct Case {
    const char* what;
    std::vector<CloudLearningEvent> events;
    std::uint64_t generation;
    std::uint64_t consentVersion;
  };
  const Case cases[] = {
      {"generation 0", batch(1), 0, kConsentVersion},
      {"consent version 0", batch(1), kGeneration, 0},
      {"no events", {}, kGeneration, kConsentVersion},
      {"129 events", batch(129), kGeneration, kConsentVersion},
      {"two events of one id", twins, kGeneration, kConsentVersion},
      {"a text of ASCII letters only", ascii, kGeneration, kConsentVersion},
      {"a character outside the list", foreign, kGeneration, kConsentVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FAILURE(ingest(c.events, c.generation, c.consentVersion), CloudLearningError::invalid);
  }
  EXPECT_TRUE(server.log().empty());
}

TEST_F(CloudLearningClientTest, IngestSendsAFullBatchAndTheServiceAnswersEveryEvent) {
  const auto events = batch(128);
  service.rejectEvent(events[5].eventID(), "rate_limited");
  const CloudLearningReceipt receipt = ingest(events);
  EXPECT_EQ(receipt.acceptedEventIDs.size(), 127u);
  ASSERT_TRUE(receipt.rejectedEventIDs);
  ASSERT_EQ(receipt.rejectedEventIDs->size(), 1u);
  EXPECT_EQ(receipt.rejectedEventIDs->at(0).eventID, events[5].eventID());
  EXPECT_EQ(receipt.rejectedEventIDs->at(0).reason, "rate_limited");
  EXPECT_EQ(receipt.receivedDeviceSeq, 128u);
  EXPECT_EQ(service.receivedDeviceSeq(group, installation), 128u);

  const json::Value body = json::parse(lastBody());
  EXPECT_EQ(body.size(), 4u);
  EXPECT_EQ(body.at("generation"), kGeneration);
  EXPECT_EQ(body.at("consent_version"), kConsentVersion);
  EXPECT_EQ(body.at("installation_id"), installation.text());
  ASSERT_EQ(body.at("events").size(), 128u);
  EXPECT_EQ(CloudLearningEvent::fromJson(body.at("events")[0]), events[0]);
  EXPECT_EQ(service.calls().back().operation, 4);
}

TEST_F(CloudLearningClientTest, AReceiptMustAnswerTheBatchThatWasSent) {
  const auto events = batch(3);
  const std::string first = events[0].eventID().text();
  const std::string second = events[1].eventID().text();
  struct Case {
    const char* what;
    std::function<void(json::Value&)> spoil;
  };
  const Case cases[] = {
      {"one event twice, another omitted",
       [&](json::Value& r) { r["accepted_event_ids"] = {first, first, second}; }},
      {"one event accepted and rejected",
       [&](json::Value& r) { r["rejected_event_ids"] = {{{"event_id", first}, {"reason", "x"}}}; }},
      {"an event of another batch",
       [&](json::Value& r) { r["accepted_event_ids"][2] = uuidOf(0xEEEE).text(); }},
      {"one event missing", [&](json::Value& r) { r["accepted_event_ids"].erase(2); }},
      {"sequence below the batch's largest", [](json::Value& r) { r["received_device_seq"] = 2; }},
      {"another consent version", [](json::Value& r) { r["consent_version"] = kConsentVersion + 1; }},
      {"another generation", [](json::Value& r) { r["generation"] = kGeneration + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.tamper([&](json::Value& envelope) { c.spoil(envelope["result"]); });
    EXPECT_FAILURE(ingest(events), CloudLearningError::invalid);
  }
  service.tamper([](json::Value& envelope) {
    envelope["result"]["received_device_seq"] = 50;
    envelope["result"].erase("rejected_event_ids");
  });
  EXPECT_EQ(ingest(events).receivedDeviceSeq, 50u);
}

TEST_F(CloudLearningClientTest, APageMustAnswerThePullAndFitTheModelLimits) {
  struct Case {
    const char* what;
    std::function<void(json::Value&)> spoil;
  };
  const Case cases[] = {
      {"another generation", [](json::Value& p) { p["generation"] = 3; }},
      {"another from version", [](json::Value& p) { p["from_version"] = 4; }},
      {"to version below from version", [](json::Value& p) { p["to_version"] = 4; }},
      {"10,001 upserts",
       [](json::Value& p) {
         const json::Value term = p["upserts"][0];
         while (p["upserts"].size() < 10001) p["upserts"].push_back(term);
       }},
      {"10,001 tombstones",
       [](json::Value& p) {
         const json::Value tombstone = {{"reading", "a"}, {"text", "啊"}, {"layout", "t9"}, {"term_generation", 1}};
         while (p["tombstones"].size() < 10001) p["tombstones"].push_back(tombstone);
       }},
      {"an unknown algorithm", [](json::Value& p) { p["algorithm_version"] = "shared-lexeme-decay-v3"; }},
      {"a 63-character hash", [](json::Value& p) { p["model_sha256"] = std::string(63, 'f'); }},
      {"a 65-character hash", [](json::Value& p) { p["model_sha256"] = std::string(65, 'f'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json::Value page = goodPage(5, 6);
    c.spoil(page);
    service.queuePage(group, 5, page);
    EXPECT_FAILURE(pull(5), CloudLearningError::invalid);
  }

  json::Value full = goodPage(5, 5);
  full["algorithm_version"] = "bounded-confirmed-decay-v1";
  while (full["upserts"].size() < 10000) full["upserts"].push_back(full["upserts"][0]);
  service.queuePage(group, 5, full);
  const CloudLearningDelta page = pull(5);
  EXPECT_EQ(page.upserts.size(), 10000u);
  EXPECT_EQ(page.toVersion, 5u);
  EXPECT_TRUE(page.hasMore);
  ASSERT_TRUE(page.producerWatermarks);
  EXPECT_TRUE(page.producerWatermarks->empty());
}

TEST_F(CloudLearningClientTest, ABrokenEnvelopeFailsWithTheJsonLayersError) {
  struct Case {
    const char* what;
    Fault fault;
    json::JsonError error;
  };
  const Case cases[] = {
      {"a failure body with 200", Fault{.body = quillix::testing::cloudFailureBody("oops")},
       json::JsonError::missingKey},
      {"one flipped byte", Fault{.flipByte = 0}, json::JsonError::malformed},
      {"not JSON", Fault{.body = "<html>"}, json::JsonError::malformed},
      {"a result that is null", Fault{.body = R"({"version":1,"operation":1,"result":null})"},
       json::JsonError::nullValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.inject(service.rpcPattern(), c.fault);
    EXPECT_FAILURE(client.status(group, self, kNow), c.error);
  }
  service.tamper([](json::Value& envelope) { envelope["result"]["consent"]["installation_id"] = "nobody"; });
  server.clearFault(service.rpcPattern());
  EXPECT_FAILURE(client.status(group, self, kNow), json::JsonError::invalidValue);
}

TEST_F(CloudLearningClientTest, AnEarlierAnswerReplayedAnswersAnotherOperation) {
  client.status(group, self, kNow);
  server.inject(service.rpcPattern(), Fault{.replayFirstAnswer = true});
  EXPECT_FAILURE(client.configureGroup(4, true, group, self, kNow), CloudLearningError::invalid);
}

TEST_F(CloudLearningClientTest, TheServiceRefusesReplayedNoncesAndRequestsOutsideItsClock) {
  const auto request = CloudLearningRequest::sign(group, self, 1, bytesOf("{}"), kNow);
  EXPECT_NO_THROW(transport->send(request));
  expectRemote([&] { transport->send(request); }, "replayed_nonce");
  EXPECT_NO_THROW(client.status(group, self, kNow + 300));
  EXPECT_NO_THROW(client.status(group, self, kNow - 300));
  expectRemote([&] { client.status(group, self, kNow + 301); }, "stale_request");
  expectRemote([&] { client.status(group, self, kNow - 301); }, "stale_request");
  expectRemote([&] { client.status(uuidOf(0xDEAD), self, kNow); }, "unknown_group");
  expectRemote([&] { client.status(group, quillix::testing::fixedIdentity(2), kNow); }, "unknown_sender");
  EXPECT_EQ(service.refusals(),
            (std::vector<std::string>{"replayed_nonce", "stale_request", "stale_request", "unknown_group",
                                      "unknown_sender"}));
}

TEST_F(CloudLearningClientTest, ATamperedEnvelopeIsRefusedByTheService) {
  const auto request = CloudLearningRequest::sign(group, self, 1, bytesOf("{}"), kNow);
  struct Case {
    const char* key;
    json::Value value;
    const char* code;
  };
  const Case cases[] = {
      {"body", "e30g", "bad_signature"},  // "{} " in place of "{}"
      {"operation", 2, "bad_signature"},
      {"issuedAt", kNow + 1, "bad_signature"},
      {"nonce", uuidOf(0xABC).text(), "bad_signature"},
      {"signature", "", "bad_signature"},
      {"version", 2, "bad_version"},
      {"operation", 10, "bad_operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    json::Value envelope = request.toJson();
    envelope[c.key] = c.value;
    expectRemote([&] { transport->send(CloudLearningRequest::fromJson(envelope)); }, c.code);
  }
  // An envelope that does not even decode, posted as it stands.
  int status = 0;
  std::string answer;
  http::QuillixHTTPSessions::cloudLearning().perform(
      {"POST", server.baseUrl() + "/base/v1/learning/rpc", {}, bytesOf(R"({"version":1})"), std::nullopt, nullptr},
      {[&](const http::HttpResponseHead& head) {
         status = head.status;
         return true;
       },
       [&](ByteView bytes) {
         answer += textOf(bytes);
         return true;
       }});
  EXPECT_EQ(status, 403);
  EXPECT_EQ(answer, quillix::testing::cloudFailureBody("malformed_request"));
  EXPECT_TRUE(service.calls().empty());
}

TEST_F(CloudLearningClientTest, TheClientCapsAnswersOfAnyTransport) {
  struct Sized : CloudLearningTransport {
    std::size_t size;
    explicit Sized(std::size_t s) : size(s) {}
    Bytes send(const CloudLearningRequest&, const http::CancellationToken*) const override {
      return Bytes(size, ' ');
    }
  };
  const CloudLearningClient huge(std::make_shared<Sized>(kCloudLearningAnswerCap + 1));
  EXPECT_FAILURE(huge.status(group, self, kNow), CloudLearningError::oversized);
  const CloudLearningClient blank(std::make_shared<Sized>(kCloudLearningAnswerCap));
  EXPECT_FAILURE(blank.status(group, self, kNow), json::JsonError::malformed);
}

TEST_F(CloudLearningClientTest, TransportFailuresPassThroughUnchanged) {
  server.inject(service.rpcPattern(), Fault{.status = 404});
  EXPECT_FAILURE(client.status(group, self, kNow), CloudLearningError::unsupported);
  server.inject(service.rpcPattern(), Fault{.status = 500, .body = "down"});
  quillix::testing::expectHttp([&] { client.pull(kGeneration, 0, group, self, kNow); }, 500);
  server.clearFault(service.rpcPattern());
  http::CancellationToken token;
  token.cancel();
  EXPECT_FAILURE(client.status(group, self, kNow, &token), http::HttpError::cancelled);
}

}  // namespace
}  // namespace quillix

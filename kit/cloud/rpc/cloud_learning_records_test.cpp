#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kit/cloud/rpc/cloud_learning_delta.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_layout.h"
#include "kit/cloud/rpc/cloud_learning_receipt.h"
#include "kit/cloud/rpc/cloud_learning_rpc_response.h"
#include "kit/cloud/rpc/cloud_learning_status.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/required_keys.h"

namespace quillix {
namespace {

constexpr const char* kLowerId = "abcdef01-2345-4678-89ab-cdef01234567";
constexpr const char* kUpperId = "ABCDEF01-2345-4678-89AB-CDEF01234567";

json::Value term(const char* layout = "pinyin26") {
  return {{"reading", "ni hao"}, {"text", "你好"},  {"layout", layout},
          {"term_generation", 3}, {"weight", -1}, {"pinned", false}};
}

json::Value page() {
  return {{"generation", 2},
          {"from_version", 5},
          {"to_version", 6},
          {"algorithm_version", "shared-lexeme-decay-v2"},
          {"upserts", {term()}},
          {"tombstones", {{{"reading", "a"}, {"text", "啊"}, {"layout", "t9"}, {"term_generation", 1}}}},
          {"watermarks",
           {{{"device_id", kLowerId}, {"installation_id", kUpperId}, {"consent_version", 1}, {"device_seq", 9}}}},
          {"model_sha256", std::string(64, 'a')},
          {"has_more", false}};
}

json::Value receipt() {
  return {{"accepted_event_ids", {kLowerId}},
          {"received_device_seq", 4},
          {"generation", 2},
          {"consent_version", 3}};
}

TEST(CloudLearningLayout, ThreeRawTextsBothWaysAndNothingElse) {
  for (auto layout : {CloudLearningLayout::pinyin26, CloudLearningLayout::t9, CloudLearningLayout::shared}) {
    EXPECT_EQ(cloudLearningLayoutFromRaw(rawValue(layout)), layout);
  }
  EXPECT_EQ(rawValue(CloudLearningLayout::pinyin26), "pinyin26");
  EXPECT_EQ(rawValue(CloudLearningLayout::t9), "t9");
  EXPECT_EQ(rawValue(CloudLearningLayout::shared), "shared");
  for (const char* other : {"T9", "Pinyin26", "SHARED", "", "pinyin", "t9 "}) {
    EXPECT_EQ(cloudLearningLayoutFromRaw(other), std::nullopt) << other;
  }
}

TEST(CloudLearningStatus, ConsentMissingOrNullIsAbsent) {
  const json::Value base = {{"enabled", true},
                            {"policy_version", 4},
                            {"generation", 2},
                            {"model_version", 7},
                            {"algorithm_version", "bounded-confirmed-decay-v1"}};
  EXPECT_FALSE(CloudLearningStatus::fromJson(base).consent);
  json::Value withNull = base;
  withNull["consent"] = nullptr;
  EXPECT_FALSE(CloudLearningStatus::fromJson(withNull).consent);

  json::Value withConsent = base;
  withConsent["consent"] = {{"version", 3}, {"enabled", true}, {"installation_id", kLowerId}, {"unknown", "x"}};
  const auto status = CloudLearningStatus::fromJson(withConsent);
  ASSERT_TRUE(status.consent);
  EXPECT_EQ(status.consent->version, 3u);
  EXPECT_TRUE(status.consent->enabled);
  EXPECT_EQ(json::write(toJson(*status.consent)),
            std::string(R"({"enabled":true,"installation_id":")") + kUpperId + R"(","version":3})");
  EXPECT_EQ(status.policyVersion, 4u);
  EXPECT_EQ(status.modelVersion, 7u);
  EXPECT_EQ(status.algorithmVersion, "bounded-confirmed-decay-v1");

  quillix::testing::expectEveryKeyRequired(base, CloudLearningStatus::fromJson);
  withConsent["consent"] = {{"version", 3}, {"enabled", "yes"}, {"installation_id", kLowerId}};
  EXPECT_FAILURE(CloudLearningStatus::fromJson(withConsent), json::JsonError::wrongType);
  withConsent["consent"] = 5;
  EXPECT_FAILURE(CloudLearningStatus::fromJson(withConsent), json::JsonError::wrongType);
}

TEST(CloudLearningReceipt, OptionalListsAbsentAreDistinctFromEmpty) {
  const auto bare = CloudLearningReceipt::fromJson(receipt());
  EXPECT_FALSE(bare.rejectedEventIDs);
  EXPECT_FALSE(bare.termGenerations);
  ASSERT_EQ(bare.acceptedEventIDs.size(), 1u);
  EXPECT_EQ(bare.acceptedEventIDs[0].text(), kUpperId);

  json::Value nulls = receipt();
  nulls["rejected_event_ids"] = nullptr;
  nulls["term_generations"] = nullptr;
  const auto fromNulls = CloudLearningReceipt::fromJson(nulls);
  EXPECT_FALSE(fromNulls.rejectedEventIDs);
  EXPECT_FALSE(fromNulls.termGenerations);

  json::Value empty = receipt();
  empty["rejected_event_ids"] = json::Value::array();
  empty["term_generations"] = json::Value::array();
  const auto fromEmpty = CloudLearningReceipt::fromJson(empty);
  ASSERT_TRUE(fromEmpty.rejectedEventIDs);
  EXPECT_TRUE(fromEmpty.rejectedEventIDs->empty());
  ASSERT_TRUE(fromEmpty.termGenerations);
  EXPECT_TRUE(fromEmpty.termGenerations->empty());

  json::Value full = receipt();
  full["rejected_event_ids"] = {{{"event_id", kUpperId}, {"reason", "Whatever It Says"}}};
  full["term_generations"] = {{{"reading", "ni"}, {"text", "你"}, {"layout", "shared"}, {"term_generation", 8}}};
  const auto fromFull = CloudLearningReceipt::fromJson(full);
  EXPECT_EQ(fromFull.rejectedEventIDs->at(0).reason, "Whatever It Says");
  EXPECT_EQ(fromFull.termGenerations->at(0).termGeneration, 8u);

  quillix::testing::expectEveryKeyRequired(receipt(), CloudLearningReceipt::fromJson);
  full["rejected_event_ids"] = {{{"event_id", kUpperId}}};
  EXPECT_FAILURE(CloudLearningReceipt::fromJson(full), json::JsonError::missingKey);
}

TEST(CloudLearningDelta, ProducerWatermarksAbsentStayAbsentAndEmptyStaysEmpty) {
  const auto absent = CloudLearningDelta::fromJson(page());
  EXPECT_FALSE(absent.producerWatermarks);
  EXPECT_FALSE(toJson(absent).contains("producer_watermarks"));

  json::Value withNull = page();
  withNull["producer_watermarks"] = nullptr;
  EXPECT_FALSE(toJson(CloudLearningDelta::fromJson(withNull)).contains("producer_watermarks"));

  json::Value withEmpty = page();
  withEmpty["producer_watermarks"] = json::Value::array();
  const json::Value written = toJson(CloudLearningDelta::fromJson(withEmpty));
  EXPECT_EQ(written.at("producer_watermarks"), json::Value::array());

  json::Value withOne = page();
  withOne["producer_watermarks"] = {{{"producer_id", kLowerId}, {"producer_revision", 2}, {"component_digest", "d"}}};
  const auto read = CloudLearningDelta::fromJson(withOne);
  ASSERT_EQ(read.producerWatermarks->size(), 1u);
  EXPECT_EQ((*read.producerWatermarks)[0], (CloudLearningProducerWatermark{encoding::Uuid::parse(kUpperId), 2, "d"}));
}

TEST(CloudLearningDelta, WritesBackWhatItReadWithUpperCaseIds) {
  const auto delta = CloudLearningDelta::fromJson(page());
  EXPECT_EQ(delta.watermarks[0].deviceID.text(), kUpperId);
  json::Value expected = page();
  expected["watermarks"][0]["device_id"] = kUpperId;
  EXPECT_EQ(toJson(delta), expected);
  EXPECT_EQ(json::write(toJson(delta.upserts[0])),
            R"({"layout":"pinyin26","pinned":false,"reading":"ni hao","term_generation":3,"text":"你好","weight":-1})");
  EXPECT_EQ(json::write(toJson(delta.watermarks[0])),
            std::string(R"({"consent_version":1,"device_id":")") + kUpperId + R"(","device_seq":9,"installation_id":")" +
                kUpperId + R"("})");
  quillix::testing::expectEveryKeyRequired(page(), CloudLearningDelta::fromJson);
  quillix::testing::expectEveryKeyRequired(term(), CloudLearningTerm::fromJson);
}

TEST(CloudLearningDelta, OneBadElementFailsTheWholePageWithTheJsonError) {
  struct Case {
    const char* what;
    std::function<void(json::Value&)> spoil;
    json::JsonError error;
  };
  const Case cases[] = {
      {"layout in capitals", [](json::Value& p) { p["upserts"].push_back(term("T9")); }, json::JsonError::invalidValue},
      {"unknown layout", [](json::Value& p) { p["tombstones"][0]["layout"] = "pinyin"; }, json::JsonError::invalidValue},
      {"negative generation", [](json::Value& p) { p["upserts"][0]["term_generation"] = -1; },
       json::JsonError::invalidValue},
      {"fractional version", [](json::Value& p) { p["to_version"] = 6.5; }, json::JsonError::invalidValue},
      {"u64 beyond range", [](json::Value& p) { p["generation"] = 1e20; }, json::JsonError::invalidValue},
      {"weight beyond i64", [](json::Value& p) { p["upserts"][0]["weight"] = 9223372036854775808ull; },
       json::JsonError::invalidValue},
      {"bad uuid", [](json::Value& p) { p["watermarks"][0]["device_id"] = "abcdef01"; }, json::JsonError::invalidValue},
      {"null required", [](json::Value& p) { p["model_sha256"] = nullptr; }, json::JsonError::nullValue},
      {"flag as text", [](json::Value& p) { p["has_more"] = "false"; }, json::JsonError::wrongType},
      {"list as object", [](json::Value& p) { p["upserts"] = json::Value::object(); }, json::JsonError::wrongType},
      {"null element", [](json::Value& p) { p["upserts"].push_back(nullptr); }, json::JsonError::nullValue},
      {"bad producer watermark", [](json::Value& p) { p["producer_watermarks"] = {{{"producer_id", kLowerId}}}; },
       json::JsonError::missingKey},
  };
  for (const Case& c : cases) {
    json::Value spoiled = page();
    c.spoil(spoiled);
    SCOPED_TRACE(c.what);
    EXPECT_FAILURE(CloudLearningDelta::fromJson(spoiled), c.error);
    try {
      CloudLearningDelta::fromJson(spoiled);
    } catch (const Failure<CloudLearningError>&) {
      ADD_FAILURE() << "a reader failed with a cloud learning error";
    } catch (...) {
    }
  }
  json::Value weights = page();
  weights["upserts"][0]["weight"] = -9223372036854775807ll - 1;
  EXPECT_EQ(CloudLearningDelta::fromJson(weights).upserts[0].weight, std::numeric_limits<std::int64_t>::min());
}

TEST(CloudLearningRecords, UnknownKeysAnywhereAreIgnored) {
  json::Value noisy = page();
  noisy["surprise"] = {{"deep", {1, 2, 3}}};
  noisy["upserts"][0]["colour"] = "blue";
  noisy["tombstones"][0]["x"] = nullptr;
  noisy["watermarks"][0]["y"] = json::Value::array();
  const json::Value clean = toJson(CloudLearningDelta::fromJson(page()));
  EXPECT_EQ(toJson(CloudLearningDelta::fromJson(noisy)), clean);

  const json::Value envelope = {{"version", 1}, {"operation", 5}, {"result", noisy}, {"trace", "abc"}};
  const auto response = CloudLearningRPCResponse<CloudLearningDelta>::fromJson(envelope, CloudLearningDelta::fromJson);
  EXPECT_EQ(toJson(response.result), clean);
}

TEST(CloudLearningRPCResponse, VersionAndOperationAreBytesAndMustAnswerTheRequest) {
  const auto read = [](json::Value envelope) {
    return CloudLearningRPCResponse<CloudLearningReceipt>::fromJson(envelope, CloudLearningReceipt::fromJson);
  };
  const json::Value good = {{"version", 1}, {"operation", 4}, {"result", receipt()}};
  EXPECT_NO_THROW(read(good).requireAnswerTo(4));
  EXPECT_FAILURE(read(good).requireAnswerTo(5), CloudLearningError::invalid);
  json::Value v2 = good;
  v2["version"] = 2;
  EXPECT_FAILURE(read(v2).requireAnswerTo(4), CloudLearningError::invalid);
  for (const char* key : {"version", "operation"}) {
    SCOPED_TRACE(key);
    json::Value wide = good;
    wide[key] = 256;
    EXPECT_FAILURE(read(wide), json::JsonError::invalidValue);
  }
  json::Value brokenResult = good;
  brokenResult["result"].erase("generation");
  EXPECT_FAILURE(read(brokenResult), json::JsonError::missingKey);
  quillix::testing::expectEveryKeyRequired(good, read);
}

TEST(CloudLearningTerm, IdIsLayoutReadingAndTextWhileEqualityIsEveryField) {
  const auto a = CloudLearningTerm::fromJson(term());
  CloudLearningTerm b = a;
  b.weight = 99;
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a, b);
  b = a;
  b.pinned = true;
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.id(), "pinyin26\x1Fni hao\x1F你好");
  b = a;
  b.layout = CloudLearningLayout::t9;
  EXPECT_NE(a.id(), b.id());

  const auto tombstone =
      CloudLearningTombstone::fromJson({{"reading", ""}, {"text", "啊"}, {"layout", "shared"}, {"term_generation", 0}});
  EXPECT_EQ(tombstone.id(), "shared\x1F\x1F啊");
  EXPECT_EQ(a, CloudLearningTerm::fromJson(toJson(a)));
}

}  // namespace
}  // namespace quillix

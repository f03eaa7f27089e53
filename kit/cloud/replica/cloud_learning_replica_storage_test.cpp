#include <gtest/gtest.h>

#include <functional>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "platform/json/json_error.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_replica_fixtures.h"
#include "testing/expect_failure.h"
#include "testing/required_keys.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::emptyReplica;
using quillix::testing::PageOf;
using quillix::testing::sharedTerm;
using quillix::testing::sharedTombstone;
using quillix::testing::storedFormOf;
using quillix::testing::uuidOf;

constexpr std::size_t kCap = CloudLearningReplica::kLargestEncoding;

// A replica with a term, a tombstone, producer watermarks, a fence of its
// own and seven events, of which the service acknowledged the first three.
CloudLearningReplica fullReplica() {
  CloudLearningReplica replica = emptyReplica(4, 5);
  replica.stage(PageOf{.upserts = {sharedTerm("ni hao", "你好", 2, 5000, true)},
                       .tombstones = {sharedTombstone("zai jian", "再见", 4)},
                       .producers = std::vector<CloudLearningProducerWatermark>{{uuidOf(0xB1), 3, "digest"}}}
                    .after(replica),
                bundlePolicy());
  for (int i = 0; i < 7; ++i) {
    replica.record(i == 4 ? CloudLearningAction::remove : CloudLearningAction::confirm, "ni hao", "你好",
                   CloudLearningLayout::t9, 1000 + i, i == 0 ? std::optional<std::int64_t>(2) : std::nullopt,
                   bundlePolicy());
  }
  std::vector<CloudLearningEvent> batch = replica.pendingUpload(3);
  CloudLearningReceipt receipt;
  for (const auto& event : batch) receipt.acceptedEventIDs.push_back(event.eventID());
  receipt.receivedDeviceSeq = 3;
  receipt.generation = 4;
  receipt.consentVersion = 5;
  replica.receive(receipt, batch);
  return replica;
}

CloudLearningReplica restoreJson(const json::Value& stored) {
  return CloudLearningReplica::restore(bytesOf(json::write(stored)));
}

// The stored form with the observations whose sequence `keep` refuses taken out.
void keepObservations(json::Value& stored, const std::function<bool(std::uint64_t)>& keep) {
  json::Value kept = json::Value::array();
  for (const json::Value& event : stored["observations"]) {
    if (keep(event["device_seq"].get<std::uint64_t>())) kept.push_back(event);
  }
  stored["observations"] = kept;
}

TEST(CloudLearningReplicaStorage, ReadsBackWhatItWrote) {
  const CloudLearningReplica replica = fullReplica();
  const CloudLearningReplica back = CloudLearningReplica::restore(replica.persistedData());
  EXPECT_EQ(back.persistedData(), replica.persistedData());
  EXPECT_EQ(back.group(), replica.group());
  EXPECT_EQ(back.generation(), 4u);
  EXPECT_EQ(back.consentVersion(), 5u);
  EXPECT_EQ(back.nextSequence(), 8u);
  EXPECT_EQ(back.receivedSequence(), 3u);
  EXPECT_EQ(back.modelVersion(), 1u);
  EXPECT_EQ(back.producerWatermarks(), replica.producerWatermarks());
  EXPECT_EQ(back.terms(), replica.terms());
  EXPECT_EQ(back.cloudTermGenerations(), replica.cloudTermGenerations());
  EXPECT_EQ(back.termGenerations(), replica.termGenerations());
  EXPECT_EQ(back.observations(), replica.observations());
  // What the events make of the word survives too.
  EXPECT_EQ(back.effectiveTerm("ni hao", "你好", CloudLearningLayout::t9),
            replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::t9));
}

TEST(CloudLearningReplicaStorage, TheStoredFormHasCamelCaseKeysAndEscapedKeySeparators) {
  const std::string text = textOf(fullReplica().persistedData());
  EXPECT_NE(text.find("\"shared\\u001fni hao\\u001f你好\""), std::string::npos);
  const json::Value stored = json::parse(text);
  for (const char* key :
       {"group", "device", "installation", "generation", "consentVersion", "nextSequence", "receivedSequence",
        "producerWatermarks", "modelVersion", "terms", "cloudTermGenerations", "termGenerations", "observations"}) {
    EXPECT_TRUE(stored.contains(key)) << key;
  }
  EXPECT_EQ(stored.size(), 13u);
  EXPECT_FALSE(json::parse(emptyReplica().persistedData()).contains("producerWatermarks"));
}

TEST(CloudLearningReplicaStorage, EveryKeyButProducerWatermarksIsRequired) {
  json::Value stored = storedFormOf(fullReplica());
  stored.erase("producerWatermarks");
  quillix::testing::expectEveryKeyRequired(stored, restoreJson);
  EXPECT_FALSE(restoreJson(stored).producerWatermarks());
  stored["producerWatermarks"] = nullptr;
  EXPECT_FALSE(restoreJson(stored).producerWatermarks());
  stored["producerWatermarks"] = json::Value::array();
  ASSERT_TRUE(restoreJson(stored).producerWatermarks());
}

TEST(CloudLearningReplicaStorage, JsonErrorsPassOnUnchanged) {
  const json::Value stored = storedFormOf(fullReplica());
  EXPECT_FAILURE(CloudLearningReplica::restore(bytesOf("{\"group\":")), json::JsonError::malformed);
  json::Value negative = stored;
  negative["generation"] = -1;
  EXPECT_FAILURE(restoreJson(negative), json::JsonError::invalidValue);
  json::Value badLayout = stored;
  badLayout["observations"][0]["layout"] = "qwerty";
  EXPECT_FAILURE(restoreJson(badLayout), json::JsonError::invalidValue);
  json::Value badTerm = stored;
  badTerm["terms"].begin()->erase("weight");
  EXPECT_FAILURE(restoreJson(badTerm), json::JsonError::missingKey);
}

TEST(CloudLearningReplicaStorage, MoreThanFourMebibytesIsRefusedBeforeParsing) {
  EXPECT_FAILURE(CloudLearningReplica::restore(Bytes(kCap + 1, '{')), CloudLearningError::oversized);
  Bytes padded = fullReplica().persistedData();
  padded.resize(kCap, ' ');
  EXPECT_EQ(CloudLearningReplica::restore(padded).nextSequence(), 8u);
}

TEST(CloudLearningReplicaStorage, BrokenInvariantsAreInvalid) {
  const auto uppercase = [](json::Value& v) { v["observations"][4]["reading"] = "Ni hao"; };
  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
  };
  const Case cases[] = {
      {"generation 0", [](json::Value& v) { v["generation"] = 0; }},
      {"consent version 0", [](json::Value& v) { v["consentVersion"] = 0; }},
      {"8193 observations",
       [](json::Value& v) {
         const json::Value event = v["observations"][0];
         v["observations"] = json::Value::array();
         for (int i = 0; i < 8193; ++i) v["observations"].push_back(event);
       }},
      {"10,001 terms",
       [](json::Value& v) {
         for (int i = 0; i < 10000; ++i) v["terms"]["k" + std::to_string(i)] = toJson(sharedTerm("ci", "词"));
       }},
      {"10,001 named generations",
       [](json::Value& v) {
         for (int i = 0; i < 9999; ++i) v["cloudTermGenerations"]["k" + std::to_string(i)] = 1;
       }},
      {"next sequence at the received one", [](json::Value& v) { v["receivedSequence"] = 8; }},
      {"next sequence at 2^63",
       [](json::Value& v) {
         v["nextSequence"] = std::uint64_t(1) << 63;
         v["receivedSequence"] = (std::uint64_t(1) << 63) - 1;
       }},
      {"an event id twice",
       [](json::Value& v) { v["observations"][6]["event_id"] = v["observations"][5]["event_id"]; }},
      {"a sequence twice", [](json::Value& v) { v["observations"][0]["device_seq"] = 2; }},
      {"an event that fails its own rules", uppercase},
      {"an event at the next sequence", [](json::Value& v) { v["observations"][6]["device_seq"] = 8; }},
      {"pending 4, 5 and 7", [](json::Value& v) { keepObservations(v, [](std::uint64_t s) { return s != 6; }); }},
      {"pending 4 to 6 below next sequence 8",
       [](json::Value& v) { keepObservations(v, [](std::uint64_t s) { return s != 7; }); }},
      {"pending 5 to 7", [](json::Value& v) { keepObservations(v, [](std::uint64_t s) { return s != 4; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(restoreJson(storedFormOf(fullReplica(), c.change)), CloudLearningError::invalid);
  }
}

TEST(CloudLearningReplicaStorage, WhatTheInvariantsLeaveOpenIsAccepted) {
  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
  };
  const Case cases[] = {
      {"acknowledged events already gone, pending 4 to 7",
       [](json::Value& v) { keepObservations(v, [](std::uint64_t s) { return s >= 4; }); }},
      {"events out of order", [](json::Value& v) { std::swap(v["observations"][0], v["observations"][6]); }},
      {"10,000 terms and 10,000 named generations",
       [](json::Value& v) {
         v["terms"] = json::Value::object();
         v["cloudTermGenerations"] = json::Value::object();
         for (int i = 0; i < 10000; ++i) {
           v["terms"]["k" + std::to_string(i)] = toJson(sharedTerm("ci", "词"));
           v["cloudTermGenerations"]["k" + std::to_string(i)] = 1;
         }
       }},
      {"a fence map beyond every other bound",
       [](json::Value& v) {
         for (int i = 0; i < 20000; ++i) v["termGenerations"]["k" + std::to_string(i)] = 1;
       }},
      {"weights and generations as stored",
       [](json::Value& v) {
         json::Value& term = v["terms"].begin().value();
         term["weight"] = -7;
         term["term_generation"] = std::numeric_limits<std::uint64_t>::max();
       }},
      {"the largest next sequence",
       [](json::Value& v) {
         v["nextSequence"] = (std::uint64_t(1) << 63) - 1;
         keepObservations(v, [](std::uint64_t) { return false; });
         v["receivedSequence"] = (std::uint64_t(1) << 63) - 2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(restoreJson(storedFormOf(fullReplica(), c.change)));
  }
}

TEST(CloudLearningReplicaStorage, AnEncodingBeyondFourMebibytesIsNotWritten) {
  // Read back just under the cap: one more event takes it over.
  json::Value stored = storedFormOf(emptyReplica());
  const std::size_t base = json::write(stored).size();
  const std::string key(200, 'k');
  std::size_t size = base;
  for (int i = 0; size + 220 < kCap; ++i) {
    const std::string name = key + std::to_string(100000 + i);
    stored["termGenerations"][name] = 1;
    size += name.size() + 5;  // quotes, colon, value, comma
  }
  CloudLearningReplica replica = CloudLearningReplica::restore(bytesOf(json::write(stored)));
  ASSERT_LE(replica.persistedData().size(), kCap);
  replica.record(CloudLearningAction::confirm, "ni hao", "你好", CloudLearningLayout::shared, 1, std::nullopt,
                 bundlePolicy());
  EXPECT_FAILURE(replica.persistedData(), CloudLearningError::oversized);
}

}  // namespace
}  // namespace quillix

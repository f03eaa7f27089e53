#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_replica_fixtures.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::emptyReplica;
using quillix::testing::PageOf;
using quillix::testing::restoredWith;
using quillix::testing::sharedTerm;
using quillix::testing::uuidOf;

constexpr std::uint64_t kLargest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t kNow = 1'800'000'000;

const std::string kNiHao = cloudLearningTermKey(CloudLearningLayout::shared, "ni hao", "你好");

CloudLearningEvent record(CloudLearningReplica& replica, CloudLearningAction kind,
                          std::optional<std::int64_t> count = std::nullopt,
                          CloudLearningLayout layout = CloudLearningLayout::pinyin26, std::string text = "你好") {
  return replica.record(kind, "ni hao", std::move(text), layout, kNow, count, bundlePolicy());
}

CloudLearningReplica withEvents(unsigned count) {
  CloudLearningReplica replica = emptyReplica();
  for (unsigned i = 0; i < count; ++i) record(replica, CloudLearningAction::confirm);
  return replica;
}

CloudLearningReceipt receiptFor(const CloudLearningReplica& replica, const std::vector<CloudLearningEvent>& batch) {
  CloudLearningReceipt receipt;
  for (const CloudLearningEvent& event : batch) receipt.acceptedEventIDs.push_back(event.eventID());
  receipt.receivedDeviceSeq = batch.empty() ? 0 : batch.back().deviceSeq();
  receipt.generation = replica.generation();
  receipt.consentVersion = replica.consentVersion();
  return receipt;
}

TEST(CloudLearningReplicaRecord, NumbersEventsUnderTheSharedFenceOfTheirWord) {
  CloudLearningReplica replica = emptyReplica();
  const CloudLearningEvent first = record(replica, CloudLearningAction::confirm, 3, CloudLearningLayout::t9);
  EXPECT_EQ(first.deviceSeq(), 1u);
  EXPECT_EQ(first.termGeneration(), 0u);
  EXPECT_EQ(first.layout(), CloudLearningLayout::t9);
  EXPECT_EQ(first.observedAt(), kNow);
  EXPECT_EQ(first.count(), 3);

  // Reset, remove and restore raise the shared key's fence whatever the
  // layout; later events carry the new generation.
  for (auto kind : {CloudLearningAction::reset, CloudLearningAction::remove, CloudLearningAction::restore}) {
    record(replica, kind, std::nullopt, CloudLearningLayout::pinyin26);
  }
  record(replica, CloudLearningAction::pin);
  const CloudLearningEvent last = record(replica, CloudLearningAction::confirm);
  EXPECT_EQ(last.deviceSeq(), 6u);
  EXPECT_EQ(last.termGeneration(), 3u);
  EXPECT_EQ(replica.termGenerations().at(kNiHao), 3u);
  EXPECT_EQ(replica.termGenerations().size(), 1u);
  EXPECT_EQ(replica.nextSequence(), 7u);
  ASSERT_EQ(replica.observations().size(), 6u);
  EXPECT_EQ(replica.observations().front(), first);
  EXPECT_NE(first.eventID(), last.eventID());
}

TEST(CloudLearningReplicaRecord, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<CloudLearningReplica()> replica;
    std::function<void(CloudLearningReplica&)> record;
    CloudLearningError error;
  };
  const auto confirm = [](CloudLearningReplica& r) { record(r, CloudLearningAction::confirm); };
  const Case cases[] = {
      {"the 8193rd event", [] { return withEvents(8192); }, confirm, CloudLearningError::oversized},
      {"sequence numbers exhausted",
       [] {
         return restoredWith(emptyReplica(), [](json::Value& v) {
           v["nextSequence"] = kLargest;
           v["receivedSequence"] = kLargest - 1;
         });
       },
       confirm, CloudLearningError::oversized},
      {"a text the policy refuses", [] { return emptyReplica(); },
       [](CloudLearningReplica& r) {
         record(r, CloudLearningAction::confirm, std::nullopt, CloudLearningLayout::pinyin26, "ni hao");
       },
       CloudLearningError::invalid},
      {"an invalid event", [] { return emptyReplica(); },
       [](CloudLearningReplica& r) { record(r, CloudLearningAction::pin, 2); }, CloudLearningError::invalid},
      {"a reading that is no reading", [] { return emptyReplica(); },
       [](CloudLearningReplica& r) {
         r.record(CloudLearningAction::confirm, "Ni hao", "你好", CloudLearningLayout::shared, kNow, 1, bundlePolicy());
       },
       CloudLearningError::invalid},
      {"a term generation that cannot grow",
       [] { return restoredWith(emptyReplica(), [](json::Value& v) { v["termGenerations"][kNiHao] = kLargest; }); },
       [](CloudLearningReplica& r) { record(r, CloudLearningAction::remove); }, CloudLearningError::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudLearningReplica replica = c.replica();
    const Bytes before = replica.persistedData();
    EXPECT_FAILURE(c.record(replica), c.error);
    EXPECT_EQ(replica.persistedData(), before);
  }
}

TEST(CloudLearningReplicaRecord, TheLastNumbersAndGenerationsStillServe) {
  CloudLearningReplica replica = restoredWith(emptyReplica(), [](json::Value& v) {
    v["nextSequence"] = kLargest - 1;
    v["receivedSequence"] = kLargest - 2;
    v["termGenerations"][kNiHao] = kLargest;
  });
  const CloudLearningEvent event = record(replica, CloudLearningAction::confirm);
  EXPECT_EQ(event.deviceSeq(), kLargest - 1);
  EXPECT_EQ(event.termGeneration(), kLargest);
  EXPECT_EQ(replica.nextSequence(), kLargest);
}

TEST(CloudLearningReplicaUpload, BatchesAreTheFirstPendingEventsUpTo128) {
  CloudLearningReplica replica = withEvents(200);
  struct Case {
    std::int64_t limit;
    std::size_t size;
  };
  for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{std::numeric_limits<std::int64_t>::min(), 0}, Case{1, 1},
                       Case{128, 128}, Case{1000, 128}}) {
    EXPECT_EQ(replica.pendingUpload(c.limit).size(), c.size) << c.limit;
  }
  const std::vector<CloudLearningEvent> batch = replica.pendingUpload(128);
  EXPECT_EQ(batch.front().deviceSeq(), 1u);
  EXPECT_EQ(batch.back().deviceSeq(), 128u);

  replica.receive(receiptFor(replica, batch), batch);
  const std::vector<CloudLearningEvent> rest = replica.pendingUpload(1000);
  ASSERT_EQ(rest.size(), 72u);
  EXPECT_EQ(rest.front().deviceSeq(), 129u);
  EXPECT_EQ(replica.observations().size(), 200u);  // acknowledged, kept until a watermark covers them
}

TEST(CloudLearningReplicaReceive, RefusedReceiptsChangeNothing) {
  CloudLearningReplica replica = withEvents(3);
  const std::vector<CloudLearningEvent> all = replica.pendingUpload(128);
  const std::vector<CloudLearningEvent> two(all.begin(), all.begin() + 2);
  const CloudLearningEvent changedEvent(all[0].eventID(), 1, CloudLearningAction::confirm, "ni hao", "你好",
                                        CloudLearningLayout::pinyin26, 0, kNow, 2);
  const CloudLearningEvent unknownEvent(uuidOf(0xF1), 2, CloudLearningAction::confirm, "ni hao", "你好",
                                        CloudLearningLayout::pinyin26, 0, kNow, std::nullopt);
  struct Case {
    const char* name;
    std::vector<CloudLearningEvent> batch;
    std::function<void(CloudLearningReceipt&)> change;
    CloudLearningError error;
  };
  const Case cases[] = {
      {"received sequence at the next sequence", two, [](auto& r) { r.receivedDeviceSeq = 4; },
       CloudLearningError::localStateBehindServer},
      {"another generation", two, [](auto& r) { r.generation = 2; }, CloudLearningError::invalid},
      {"another consent version", two, [](auto& r) { r.consentVersion = 2; }, CloudLearningError::invalid},
      {"an empty batch", {}, [](auto&) {}, CloudLearningError::invalid},
      {"an event left unanswered", two, [](auto& r) { r.acceptedEventIDs.pop_back(); }, CloudLearningError::invalid},
      {"one event answered twice and one not", two, [](auto& r) { r.acceptedEventIDs[1] = r.acceptedEventIDs[0]; },
       CloudLearningError::invalid},
      {"accepted and rejected at once", two,
       [](auto& r) {
         r.rejectedEventIDs = {{r.acceptedEventIDs[0], "no"}};
       },
       CloudLearningError::invalid},
      {"a foreign event", two, [](auto& r) { r.acceptedEventIDs[1] = uuidOf(0xF2); }, CloudLearningError::invalid},
      {"received sequence below the batch", two, [](auto& r) { r.receivedDeviceSeq = 1; }, CloudLearningError::invalid},
      {"an event other than stored", {changedEvent, all[1]}, [](auto&) {}, CloudLearningError::invalid},
      {"an event never recorded", {all[0], unknownEvent}, [](auto&) {}, CloudLearningError::invalid},
  };
  const Bytes before = replica.persistedData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudLearningReceipt receipt = receiptFor(replica, c.batch);
    if (c.batch.empty()) receipt.receivedDeviceSeq = 1;
    c.change(receipt);
    EXPECT_FAILURE(replica.receive(receipt, c.batch), c.error);
    EXPECT_EQ(replica.persistedData(), before);
  }
}

TEST(CloudLearningReplicaReceive, RejectedEventsAreDroppedAndTheServiceSequenceStillMoves) {
  CloudLearningReplica replica = withEvents(3);
  const std::vector<CloudLearningEvent> batch = replica.pendingUpload(2);
  CloudLearningReceipt receipt = receiptFor(replica, batch);
  receipt.acceptedEventIDs.clear();
  receipt.rejectedEventIDs = {{batch[0].eventID(), "policy"}, {batch[1].eventID(), "policy"}};
  replica.receive(receipt, batch);
  EXPECT_EQ(replica.receivedSequence(), 2u);
  ASSERT_EQ(replica.observations().size(), 1u);
  EXPECT_EQ(replica.observations()[0].deviceSeq(), 3u);

  // The same receipt again: its events were acknowledged before, so it fits.
  replica.receive(receipt, batch);
  EXPECT_EQ(replica.receivedSequence(), 2u);
  EXPECT_EQ(replica.pendingUpload(128).size(), 1u);
}

TEST(CloudLearningReplicaReceive, ReportedTermGenerationsOnlyRaiseTheFence) {
  CloudLearningReplica replica = withEvents(1);
  record(replica, CloudLearningAction::reset);  // fence 1
  const std::vector<CloudLearningEvent> batch = replica.pendingUpload(128);
  CloudLearningReceipt receipt = receiptFor(replica, batch);
  receipt.termGenerations = {{"ni hao", "你好", CloudLearningLayout::shared, 0},
                             {"hao", "好", CloudLearningLayout::t9, 5}};
  replica.receive(receipt, batch);
  EXPECT_EQ(replica.termGenerations().at(kNiHao), 1u);
  EXPECT_EQ(replica.termGenerations().at(cloudLearningTermKey(CloudLearningLayout::t9, "hao", "好")), 5u);
}

TEST(CloudLearningReplicaEffectiveTerm, ANewWordFollowsItsEvents) {
  CloudLearningReplica replica = emptyReplica();
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26), std::nullopt);
  record(replica, CloudLearningAction::confirm, 2);
  record(replica, CloudLearningAction::confirm);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::t9),
            (CloudLearningTerm{"ni hao", "你好", CloudLearningLayout::t9, 0, 3000, false}));
  record(replica, CloudLearningAction::remove);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26), std::nullopt);
  record(replica, CloudLearningAction::confirm);  // a removed word is not brought back by a confirmation
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26), std::nullopt);
  record(replica, CloudLearningAction::restore);
  record(replica, CloudLearningAction::confirm);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::shared),
            (CloudLearningTerm{"ni hao", "你好", CloudLearningLayout::shared, 2, 1000, false}));
}

TEST(CloudLearningReplicaEffectiveTerm, EventsLayOverTheSharedTerm) {
  CloudLearningReplica replica = emptyReplica();
  replica.stage(PageOf{{sharedTerm("ni hao", "你好", 2, 5000)}}.after(replica), bundlePolicy());
  record(replica, CloudLearningAction::confirm);
  record(replica, CloudLearningAction::pin);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26),
            (CloudLearningTerm{"ni hao", "你好", CloudLearningLayout::pinyin26, 2, 6000, true}));
  record(replica, CloudLearningAction::unpin);
  EXPECT_FALSE(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26)->pinned);
  record(replica, CloudLearningAction::reset);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26),
            (CloudLearningTerm{"ni hao", "你好", CloudLearningLayout::pinyin26, 3, 0, false}));
  // Other words' events and the events' own layout do not matter.
  replica.record(CloudLearningAction::remove, "ni", "你", CloudLearningLayout::shared, kNow, std::nullopt,
                 bundlePolicy());
  record(replica, CloudLearningAction::confirm, 64, CloudLearningLayout::t9);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26)->weight, 64000);
}

TEST(CloudLearningReplicaEffectiveTerm, ATermOfTheAskedLayoutServesWhenNoSharedOneExists) {
  CloudLearningReplica replica = emptyReplica();
  replica.stage(PageOf{.upserts = {{"ni hao", "你好", CloudLearningLayout::t9, 0, 700, true}},
                       .algorithm = std::string(kBoundedConfirmedDecay),
                       .producers = std::nullopt}
                    .after(replica),
                bundlePolicy());
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::t9),
            (CloudLearningTerm{"ni hao", "你好", CloudLearningLayout::t9, 0, 700, true}));
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26), std::nullopt);
}

TEST(CloudLearningReplicaEffectiveTerm, AFenceAheadOfTheModelWithholdsTheWord) {
  CloudLearningReplica replica = emptyReplica();
  replica.stage(PageOf{{sharedTerm("ni hao", "你好", 1, 5000)}}.after(replica), bundlePolicy());
  const std::vector<CloudLearningEvent> batch = {record(replica, CloudLearningAction::confirm)};
  CloudLearningReceipt receipt = receiptFor(replica, batch);
  receipt.termGenerations = {{"ni hao", "你好", CloudLearningLayout::shared, 4}};
  replica.receive(receipt, batch);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::shared), std::nullopt);
  replica.stage(PageOf{{sharedTerm("ni hao", "你好", 4, 10)}}.after(replica), bundlePolicy());
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::shared)->weight, 10);
}

TEST(CloudLearningReplicaEffectiveTerm, StoredWeightsAnywhereInRangeCapWithoutOverflow) {
  CloudLearningReplica start = emptyReplica();
  start.stage(PageOf{{sharedTerm("ni hao", "你好", 0, 5000)}}.after(start), bundlePolicy());
  record(start, CloudLearningAction::confirm, 64);
  struct Case {
    std::int64_t stored;
    std::int64_t effective;
  };
  for (const Case c :
       {Case{std::numeric_limits<std::int64_t>::max(), 200000}, Case{199999, 200000}, Case{136000, 200000},
        Case{135999, 199999},
        Case{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + 64000}}) {
    const CloudLearningReplica replica =
        restoredWith(start, [&](json::Value& v) { v["terms"][kNiHao]["weight"] = c.stored; });
    EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::shared)->weight, c.effective) << c.stored;
  }
}

TEST(CloudLearningReplicaPendingCount, CountsConfirmationsOfTheCurrentFenceInAnyLayout) {
  CloudLearningReplica replica = emptyReplica();
  record(replica, CloudLearningAction::confirm, 5);  // before the reset: an older generation
  record(replica, CloudLearningAction::reset);
  record(replica, CloudLearningAction::confirm, 2, CloudLearningLayout::t9);
  record(replica, CloudLearningAction::confirm, std::nullopt, CloudLearningLayout::shared);
  record(replica, CloudLearningAction::pin);
  replica.record(CloudLearningAction::confirm, "hao", "好", CloudLearningLayout::shared, kNow, 9, bundlePolicy());
  for (auto layout : {CloudLearningLayout::pinyin26, CloudLearningLayout::t9, CloudLearningLayout::shared}) {
    EXPECT_EQ(replica.localPendingCount("ni hao", "你好", layout), 3);
  }
  // Acknowledged events still count until a watermark removes them.
  const std::vector<CloudLearningEvent> batch = replica.pendingUpload(128);
  replica.receive(receiptFor(replica, batch), batch);
  EXPECT_EQ(replica.localPendingCount("ni hao", "你好", CloudLearningLayout::shared), 3);
  replica.stage(PageOf{.watermarks = {quillix::testing::ownWatermark(replica, 6)}}.after(replica), bundlePolicy());
  EXPECT_EQ(replica.localPendingCount("ni hao", "你好", CloudLearningLayout::shared), 0);
}

}  // namespace
}  // namespace quillix

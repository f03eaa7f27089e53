#include <gtest/gtest.h>

#include <functional>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_replica_fixtures.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::emptyReplica;
using quillix::testing::ownWatermark;
using quillix::testing::PageOf;
using quillix::testing::sharedTerm;
using quillix::testing::sharedTombstone;
using quillix::testing::uuidOf;

constexpr std::string_view kEmptyV2Generation1 = "5b72a14de7d69a5f1c3b0caea5271174136015a14afad3ca985257e2a7d019df";

TEST(CloudLearningModelHash, GoldenVectors) {
  const std::vector<CloudLearningProducerWatermark> none;
  EXPECT_EQ(CloudLearningReplica::hash(1, {}, {}, "shared-lexeme-decay-v2", none), kEmptyV2Generation1);
  EXPECT_EQ(CloudLearningReplica::hash(1, {}, {}, "bounded-confirmed-decay-v1", std::nullopt),
            "214fdde2c8563e31b3f60c8414755fc71e18580e4f20765fe3403bc64f2f2f12");
  EXPECT_EQ(CloudLearningReplica::hash(1, {sharedTerm("ni hao", "你好", 1, 5000)}, {}, "shared-lexeme-decay-v2", none),
            "8ef7cc6e23591a237e7dedf619527e8b86d2b172152edc9763cef4207bd529af");
}

// Terms, watermarks and producers come in out of order; watermarks of one
// device and installation keep their order; a quotation mark, U+001F, a tab
// and "/" in the texts; a negative weight and a term generation of 0.
TEST(CloudLearningModelHash, SortsStablyAndEscapesOnlyWhatJsonMust) {
  const std::vector<CloudLearningTerm> terms = {
      {"a", "啊", CloudLearningLayout::t9, 1, 1, false},
      {"zhong\"guo", "中国/人", CloudLearningLayout::shared, 3, 200000, true},
      {"ni", "你", CloudLearningLayout::pinyin26, 0, -5, false},
      {"a", "啊\x1F\t", CloudLearningLayout::shared, 2, 7, false},
  };
  const std::vector<CloudLearningWatermark> watermarks = {
      {uuidOf(2), uuidOf(3), 2, 4},
      {uuidOf(1), uuidOf(5), 1, 9},
      {uuidOf(2), uuidOf(3), 1, 5},
  };
  const std::vector<CloudLearningProducerWatermark> producers = {{uuidOf(0xB2), 2, "bb"}, {uuidOf(0xB1), 1, "aa"}};
  EXPECT_EQ(CloudLearningReplica::hash(7, terms, watermarks, "shared-lexeme-decay-v2", producers),
            "bb3bac81a225b7fd206c537850e1cb7858b3a3c4185a7711fb1976f605a14725");
}

// A replica at model version 1 that knows 你好 at term generation 2 and the
// removed 再见 at 4, with two recorded events (next sequence 3).
CloudLearningReplica seededReplica() {
  CloudLearningReplica replica = emptyReplica();
  replica.stage(PageOf{{sharedTerm("ni hao", "你好", 2)}, {sharedTombstone("zai jian", "再见", 4)}}.after(replica),
                bundlePolicy());
  for (int i = 0; i < 2; ++i) {
    replica.record(CloudLearningAction::confirm, "ni hao", "你好", CloudLearningLayout::pinyin26, 100, std::nullopt,
                   bundlePolicy());
  }
  return replica;
}

std::vector<CloudLearningTerm> manyTerms(unsigned count) {
  std::vector<CloudLearningTerm> terms;
  for (unsigned i = 0; i < count; ++i) terms.push_back(sharedTerm("ci", "词" + std::to_string(i)));
  return terms;
}

std::vector<CloudLearningTombstone> manyTombstones(unsigned count) {
  std::vector<CloudLearningTombstone> tombstones;
  for (unsigned i = 0; i < count; ++i) tombstones.push_back(sharedTombstone("ci", "词" + std::to_string(i), 1));
  return tombstones;
}

struct Refusal {
  const char* name;
  std::function<CloudLearningDelta(const CloudLearningReplica&)> page;
  CloudLearningError error;
};

CloudLearningDelta changed(CloudLearningDelta page, const std::function<void(CloudLearningDelta&)>& change) {
  change(page);
  return page;
}

TEST(CloudLearningReplicaStage, RefusedPagesLeaveTheReplicaAsItWas) {
  const auto ok = sharedTerm("hao", "好");
  const Refusal refusals[] = {
      {"another generation",
       [&](const auto& r) { return changed(PageOf{}.after(r), [](auto& p) { p.generation = 2; }); },
       CloudLearningError::staleModel},
      {"unknown algorithm", [&](const auto& r) { return PageOf{.algorithm = "shared-lexeme-decay-v3"}.after(r); },
       CloudLearningError::staleModel},
      {"another from version",
       [&](const auto& r) { return changed(PageOf{}.after(r), [](auto& p) { p.fromVersion = 0; }); },
       CloudLearningError::staleModel},
      {"to version below from version",
       [&](const auto& r) { return changed(PageOf{}.after(r), [](auto& p) { p.toVersion = 0; }); },
       CloudLearningError::staleModel},
      {"10,001 upserts", [&](const auto& r) { return PageOf{.upserts = manyTerms(10001)}.after(r); },
       CloudLearningError::staleModel},
      {"10,001 tombstones", [&](const auto& r) { return PageOf{.tombstones = manyTombstones(10001)}.after(r); },
       CloudLearningError::staleModel},
      {"one key upserted twice",
       [&](const auto& r) {
         return PageOf{.upserts = {ok, ok}}.after(r);
       },
       CloudLearningError::staleModel},
      {"one key removed twice",
       [&](const auto& r) {
         return PageOf{.tombstones = {sharedTombstone("hao", "好", 1), sharedTombstone("hao", "好", 2)}}.after(r);
       },
       CloudLearningError::staleModel},
      {"one key upserted and removed",
       [&](const auto& r) { return PageOf{.upserts = {ok}, .tombstones = {sharedTombstone("hao", "好", 1)}}.after(r); },
       CloudLearningError::staleModel},
      {"newer algorithm without producer watermarks",
       [&](const auto& r) { return PageOf{.producers = std::nullopt}.after(r); }, CloudLearningError::invalid},
      {"newer algorithm with a layout of its own",
       [&](const auto& r) {
         return PageOf{.upserts = {{"hao", "好", CloudLearningLayout::pinyin26, 1, 1, false}}}.after(r);
       },
       CloudLearningError::invalid},
      {"newer algorithm removing a term of a layout",
       [&](const auto& r) {
         return PageOf{.tombstones = {{"hao", "好", CloudLearningLayout::t9, 1}}}.after(r);
       },
       CloudLearningError::invalid},
      {"weight -1", [&](const auto& r) { return PageOf{.upserts = {sharedTerm("hao", "好", 1, -1)}}.after(r); },
       CloudLearningError::invalid},
      {"weight 200,001",
       [&](const auto& r) { return PageOf{.upserts = {sharedTerm("hao", "好", 1, 200001)}}.after(r); },
       CloudLearningError::invalid},
      {"a text the policy refuses",
       [&](const auto& r) { return PageOf{.upserts = {sharedTerm("hao", "hao")}}.after(r); },
       CloudLearningError::invalid},
      {"an older term generation before a fine upsert",
       [&](const auto& r) {
         return PageOf{.upserts = {sharedTerm("ni hao", "你好", 1), ok}}.after(r);
       },
       CloudLearningError::invalid},
      {"a tombstone of an older term generation",
       [&](const auto& r) { return PageOf{.tombstones = {sharedTombstone("zai jian", "再见", 3)}}.after(r); },
       CloudLearningError::invalid},
      {"the hash in upper case",
       [&](const auto& r) {
         return changed(PageOf{}.after(r), [](auto& p) {
           for (char& c : p.modelSHA256) c = char(std::toupper(static_cast<unsigned char>(c)));
         });
       },
       CloudLearningError::badHash},
      {"the hash of the page alone",
       [&](const auto& r) {
         return changed(PageOf{.upserts = {ok}}.after(r), [](auto& p) {
           p.modelSHA256 = CloudLearningReplica::hash(p.generation, p.upserts, p.watermarks, p.algorithmVersion,
                                                      p.producerWatermarks);
         });
       },
       CloudLearningError::badHash},
      {"the installation's watermark at the next sequence",
       [&](const auto& r) { return PageOf{.watermarks = {ownWatermark(r, 3)}}.after(r); },
       CloudLearningError::localStateBehindServer},
      {"two equal watermarks of the installation",
       [&](const auto& r) {
         return PageOf{.watermarks = {ownWatermark(r, 1), ownWatermark(r, 1)}}.after(r);
       },
       CloudLearningError::invalid},
      {"10,001 live terms after the page", [&](const auto& r) { return PageOf{.upserts = manyTerms(10000)}.after(r); },
       CloudLearningError::oversized},
  };
  CloudLearningReplica replica = seededReplica();
  const Bytes before = replica.persistedData();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    EXPECT_FAILURE(replica.stage(refusal.page(replica), bundlePolicy()), refusal.error);
    EXPECT_EQ(replica.persistedData(), before);
  }
}

// Past 10,000 named words the generations of removed ones make room, the
// lowest first, so the model goes on being followed; live words and words
// with local events keep theirs.
TEST(CloudLearningReplicaStage, RemovedWordsMakeRoomForNewOnesPastTheBound) {
  CloudLearningReplica replica = seededReplica();
  replica.stage(PageOf{.tombstones = manyTombstones(9999)}.after(replica), bundlePolicy());
  EXPECT_EQ(replica.cloudTermGenerations().size(), 10000u);
  // The lowest removed generations go first, but not one this installation has an event for.
  const std::string first = cloudLearningTermKey(CloudLearningLayout::shared, "ci", "词1");
  replica.record(CloudLearningAction::confirm, "ci", "词1", CloudLearningLayout::pinyin26, 100, std::nullopt,
                 bundlePolicy());

  for (const char* text : {"新词", "心词"}) {
    replica.stage(PageOf{.upserts = {sharedTerm("xin ci", text, 1)}}.after(replica), bundlePolicy());
    EXPECT_EQ(replica.cloudTermGenerations().size(), 10000u);
    EXPECT_TRUE(replica.terms().contains(cloudLearningTermKey(CloudLearningLayout::shared, "xin ci", text)));
  }
  const auto& named = replica.cloudTermGenerations();
  EXPECT_TRUE(named.contains(first));
  EXPECT_TRUE(named.contains(cloudLearningTermKey(CloudLearningLayout::shared, "ni hao", "你好")));
  EXPECT_EQ(named.at(cloudLearningTermKey(CloudLearningLayout::shared, "zai jian", "再见")), 4u);
  EXPECT_EQ(CloudLearningReplica::restore(replica.persistedData()).cloudTermGenerations(), named);
}

TEST(CloudLearningReplicaStage, EveryPageMustProveTheWholeTermSetEvenWithoutChanges) {
  CloudLearningReplica replica = seededReplica();
  CloudLearningDelta empty = PageOf{.steps = 0}.after(replica);
  EXPECT_EQ(empty.modelSHA256,
            CloudLearningReplica::hash(1, {sharedTerm("ni hao", "你好", 2)}, {}, "shared-lexeme-decay-v2",
                                       std::vector<CloudLearningProducerWatermark>{}));
  replica.stage(empty, bundlePolicy());
  replica.stage(empty, bundlePolicy());  // to version equal to from version: the same page fits again
  EXPECT_EQ(replica.modelVersion(), 1u);

  const CloudLearningDelta next = PageOf{.steps = 3}.after(replica);
  replica.stage(next, bundlePolicy());
  EXPECT_EQ(replica.modelVersion(), 4u);
  EXPECT_FAILURE(replica.stage(next, bundlePolicy()), CloudLearningError::staleModel);

  CloudLearningDelta wrong = PageOf{.steps = 1}.after(replica);
  wrong.modelSHA256 = std::string(kEmptyV2Generation1);
  EXPECT_FAILURE(replica.stage(wrong, bundlePolicy()), CloudLearningError::badHash);
}

TEST(CloudLearningReplicaStage, UpsertsAndTombstonesMoveTermsAndBothGenerationMaps) {
  CloudLearningReplica replica = seededReplica();
  const auto key = cloudLearningTermKey(CloudLearningLayout::shared, "ni hao", "你好");
  const auto removedKey = cloudLearningTermKey(CloudLearningLayout::shared, "zai jian", "再见");
  EXPECT_EQ(replica.terms().at(key), sharedTerm("ni hao", "你好", 2));
  EXPECT_FALSE(replica.terms().contains(removedKey));
  EXPECT_EQ(replica.cloudTermGenerations().at(removedKey), 4u);
  EXPECT_EQ(replica.termGenerations().at(removedKey), 4u);

  // The same generation passes; weights at both bounds pass.
  replica.stage(PageOf{{sharedTerm("ni hao", "你好", 2, 0), sharedTerm("hao", "好", 1, 200000)}}.after(replica),
                bundlePolicy());
  EXPECT_EQ(replica.terms().at(key).weight, 0);

  // A local fence above the model's generation stays; the model's own follows the page.
  replica.record(CloudLearningAction::reset, "ni hao", "你好", CloudLearningLayout::shared, 100, std::nullopt,
                 bundlePolicy());
  replica.record(CloudLearningAction::reset, "ni hao", "你好", CloudLearningLayout::shared, 100, std::nullopt,
                 bundlePolicy());
  EXPECT_EQ(replica.termGenerations().at(key), 4u);
  replica.stage(PageOf{.tombstones = {sharedTombstone("ni hao", "你好", 3)}}.after(replica), bundlePolicy());
  EXPECT_FALSE(replica.terms().contains(key));
  EXPECT_EQ(replica.cloudTermGenerations().at(key), 3u);
  EXPECT_EQ(replica.termGenerations().at(key), 4u);

  // A term brought back at a newer generation raises the fence.
  replica.stage(PageOf{{sharedTerm("zai jian", "再见", 6)}}.after(replica), bundlePolicy());
  EXPECT_EQ(replica.terms().at(removedKey).termGeneration, 6u);
  EXPECT_EQ(replica.termGenerations().at(removedKey), 6u);
}

TEST(CloudLearningReplicaStage, OnlyTheInstallationsOwnWatermarkRemovesItsEvents) {
  CloudLearningReplica replica = seededReplica();
  const CloudLearningWatermark own = ownWatermark(replica, 2);
  CloudLearningWatermark otherConsent = own;
  otherConsent.consentVersion = 9;
  CloudLearningWatermark otherInstallation = own;
  otherInstallation.installationID = uuidOf(0xEE);
  otherInstallation.deviceSeq = 50;

  replica.stage(PageOf{.watermarks = {otherConsent, otherInstallation}}.after(replica), bundlePolicy());
  EXPECT_EQ(replica.observations().size(), 2u);
  EXPECT_EQ(replica.receivedSequence(), 0u);

  replica.stage(PageOf{.watermarks = {otherConsent, own}}.after(replica), bundlePolicy());
  EXPECT_TRUE(replica.observations().empty());
  EXPECT_EQ(replica.receivedSequence(), 2u);
  EXPECT_EQ(replica.nextSequence(), 3u);

  // A watermark below what the service already acknowledged never lowers it.
  replica.stage(PageOf{.watermarks = {ownWatermark(replica, 1)}}.after(replica), bundlePolicy());
  EXPECT_EQ(replica.receivedSequence(), 2u);
}

TEST(CloudLearningReplicaStage, ProducerWatermarksAreKeptExactlyAsThePageCarriedThem) {
  CloudLearningReplica replica = emptyReplica();
  replica.stage(PageOf{.algorithm = std::string(kBoundedConfirmedDecay), .producers = std::nullopt}.after(replica),
                bundlePolicy());
  EXPECT_FALSE(replica.producerWatermarks());

  replica.stage(PageOf{}.after(replica), bundlePolicy());
  ASSERT_TRUE(replica.producerWatermarks());
  EXPECT_TRUE(replica.producerWatermarks()->empty());

  const std::vector<CloudLearningProducerWatermark> producers = {{uuidOf(0xB2), 2, "bb"}, {uuidOf(0xB1), 1, "aa"}};
  replica.stage(PageOf{.producers = producers}.after(replica), bundlePolicy());
  EXPECT_EQ(replica.producerWatermarks(), producers);

  // The older algorithm takes terms of every layout.
  replica.stage(PageOf{.upserts = {{"hao", "好", CloudLearningLayout::t9, 1, 1, false}},
                       .algorithm = std::string(kBoundedConfirmedDecay),
                       .producers = std::nullopt}
                    .after(replica),
                bundlePolicy());
  EXPECT_FALSE(replica.producerWatermarks());
  EXPECT_EQ(replica.terms().size(), 1u);
}

}  // namespace
}  // namespace quillix

#include "kit/cloud/replica/cloud_learning_sync_pass.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "testing/cloud_learning_fixture.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_replica_fixtures.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::sharedTerm;
using quillix::testing::uuidOf;
using PageFault = quillix::testing::FakeCloudLearning::PageFault;

// A replica of the fixture's group, device and installation kept in a store
// of the temporary home; the service's model is shared-lexeme-decay-v2 at
// version 0.
class CloudLearningSyncPassTest : public quillix::testing::CloudLearningFixture {
 protected:
  std::filesystem::path directory = home.root() / "replica";
  CloudLearningReplicaStore store{directory, activated(self.device())};

  void SetUp() override {
    CloudLearningFixture::SetUp();
    service.seedGroup(group, {true, 4, kGeneration, 0, "shared-lexeme-decay-v2"});
  }

  CloudLearningReplica activated(const encoding::Uuid& device) const {
    return CloudLearningReplica(group, device, installation, kGeneration, kConsentVersion);
  }

  CloudLearningSyncResult run(std::int64_t maxUploadBatches, std::int64_t maxPullPages) const {
    return CloudLearningSyncPass::run(store, client, bundlePolicy(), self, kNow, maxUploadBatches, maxPullPages);
  }

  void recordEvents(unsigned count, const std::string& text = "你好") const {
    store.transaction([&](CloudLearningReplica& replica) {
      for (unsigned i = 0; i < count; ++i) {
        replica.record(CloudLearningAction::confirm, "ni hao", text, CloudLearningLayout::shared, kNow, std::nullopt,
                       bundlePolicy());
      }
    });
  }

  // The sizes of the batches the service received, in order.
  std::vector<std::size_t> ingestedBatches() const {
    std::vector<std::size_t> sizes;
    for (const auto& call : service.calls()) {
      if (call.operation == 4) sizes.push_back(json::parse(call.body)["events"].size());
    }
    return sizes;
  }

  std::size_t callsOf(std::uint8_t operation) const {
    std::size_t count = 0;
    for (const auto& call : service.calls()) count += call.operation == operation;
    return count;
  }

  CloudLearningWatermark ownWatermark(std::uint64_t deviceSeq) const {
    return {self.device(), installation, kConsentVersion, deviceSeq};
  }

  void addVersions(unsigned count) {
    for (unsigned i = 0; i < count; ++i) service.putTerm(group, sharedTerm("ci", "词" + std::to_string(i)));
  }
};

TEST_F(CloudLearningSyncPassTest, BoundsOutsideTheirRangesTouchNeitherTheStoreNorTheService) {
  struct Case {
    std::int64_t uploads;
    std::int64_t pages;
  };
  for (const Case c : {Case{5, 1}, Case{-1, 1}, Case{0, 0}, Case{0, 9}, Case{4, -1}}) {
    SCOPED_TRACE(std::to_string(c.uploads) + " " + std::to_string(c.pages));
    // Even a store that every read would refuse is not looked at.
    const CloudLearningReplicaStore elsewhere(directory, activated(uuidOf(0xEE)));
    EXPECT_FAILURE(CloudLearningSyncPass::run(elsewhere, client, bundlePolicy(), self, kNow, c.uploads, c.pages),
                   CloudLearningError::invalid);
  }
  EXPECT_TRUE(service.calls().empty());
  EXPECT_FALSE(quillix::testing::present(directory));
}

TEST_F(CloudLearningSyncPassTest, NoUploadBatchesUploadsNothingAndStillPulls) {
  recordEvents(3);
  const CloudLearningSyncResult result = run(0, 1);
  EXPECT_EQ(result.uploadedEvents, 0);
  EXPECT_EQ(result.pulledPages, 1);
  EXPECT_EQ(callsOf(4), 0u);
  EXPECT_EQ(callsOf(5), 1u);
  EXPECT_EQ(store.read().pendingUpload(128).size(), 3u);
}

TEST_F(CloudLearningSyncPassTest, PendingEventsGoInBatchesOf128WithinTheBound) {
  struct Case {
    unsigned events;
    std::vector<std::size_t> batches;
    std::size_t left;
  };
  const Case cases[] = {{300, {128, 128, 44}, 0}, {600, {128, 128, 128, 128}, 88}, {128, {128}, 0}, {0, {}, 0}};
  unsigned row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    // Each row its own installation, so that the service holds none of its events yet.
    const encoding::Uuid rowInstallation = uuidOf(0xD00 + ++row);
    service.seedConsent(group, rowInstallation, {kConsentVersion, true});
    const CloudLearningReplicaStore fresh(
        home.root() / ("replica-" + std::to_string(row)),
        CloudLearningReplica(group, self.device(), rowInstallation, kGeneration, kConsentVersion));
    fresh.transaction([&](CloudLearningReplica& replica) {
      for (unsigned i = 0; i < c.events; ++i) {
        replica.record(CloudLearningAction::confirm, "ni hao", "你好", CloudLearningLayout::shared, kNow, std::nullopt,
                       bundlePolicy());
      }
    });
    const std::size_t earlierCalls = service.calls().size();
    const CloudLearningSyncResult result = CloudLearningSyncPass::run(fresh, client, bundlePolicy(), self, kNow, 4, 1);
    std::vector<std::size_t> sizes;
    for (std::size_t i = earlierCalls; i < service.calls().size(); ++i) {
      if (service.calls()[i].operation == 4) sizes.push_back(json::parse(service.calls()[i].body)["events"].size());
    }
    EXPECT_EQ(sizes, c.batches);
    std::uint64_t sent = 0;
    for (std::size_t size : c.batches) sent += size;
    EXPECT_EQ(result.uploadedEvents, std::int64_t(sent));
    EXPECT_EQ(result.pulledPages, 1);
    const CloudLearningReplica stored = fresh.read();
    EXPECT_EQ(stored.receivedSequence(), sent);
    EXPECT_EQ(stored.pendingUpload(1000).size(), std::min<std::size_t>(c.left, 128));
    EXPECT_EQ(stored.nextSequence() - 1 - stored.receivedSequence(), c.left);
    EXPECT_EQ(service.receivedDeviceSeq(group, rowInstallation), sent);
  }
}

TEST_F(CloudLearningSyncPassTest, PullsWhileMorePagesFollowUpToTheBound) {
  struct Case {
    unsigned versions;
    std::int64_t maxPages;
    std::int64_t pages;
    std::uint64_t stagedVersion;
    bool hasMore;
  };
  const Case cases[] = {
      {0, 8, 1, 0, false}, {5, 8, 1, 5, false}, {30, 3, 3, 24, true}, {30, 8, 4, 30, false}, {16, 2, 2, 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versions);
    service.seedGroup(group, {true, 4, kGeneration, 0, "shared-lexeme-decay-v2"});
    addVersions(c.versions);
    const CloudLearningReplicaStore fresh(
        home.root() / ("pull-" + std::to_string(c.versions) + "-" + std::to_string(c.maxPages)),
        activated(self.device()));
    const std::size_t earlierPulls = callsOf(5);
    const CloudLearningSyncResult result =
        CloudLearningSyncPass::run(fresh, client, bundlePolicy(), self, kNow, 0, c.maxPages);
    EXPECT_EQ(result.pulledPages, c.pages);
    EXPECT_EQ(callsOf(5) - earlierPulls, std::size_t(c.pages));
    EXPECT_EQ(result.stagedModelVersion, c.stagedVersion);
    EXPECT_EQ(fresh.read().modelVersion(), c.stagedVersion);
    EXPECT_EQ(result.hasMore, c.hasMore);
    EXPECT_EQ(fresh.read().terms().size(), std::min<std::size_t>(c.versions, c.stagedVersion));
  }
}

TEST_F(CloudLearningSyncPassTest, AReplicaStoredForAnotherDeviceStopsEitherPhaseAtItsFirstRead) {
  const CloudLearningReplicaStore foreign(directory, activated(uuidOf(0xEE)));
  for (const std::int64_t uploads : {0, 1}) {
    SCOPED_TRACE(uploads);
    EXPECT_FAILURE(CloudLearningSyncPass::run(foreign, client, bundlePolicy(), self, kNow, uploads, 1),
                   CloudLearningError::staleModel);
  }
  EXPECT_TRUE(service.calls().empty());
}

TEST_F(CloudLearningSyncPassTest, AFailingPassKeepsWhatItCommittedBefore) {
  recordEvents(200);
  int ingests = 0;
  service.tamper([&](json::Value& envelope) {
    if (envelope["operation"] == 4 && ++ingests == 2) envelope["result"]["accepted_event_ids"].erase(0);
  });
  EXPECT_FAILURE(run(4, 1), CloudLearningError::invalid);
  EXPECT_EQ(ingestedBatches(), (std::vector<std::size_t>{128, 72}));
  EXPECT_EQ(callsOf(5), 0u);
  EXPECT_EQ(store.read().receivedSequence(), 128u);

  // A page that fails its hash after a good upload: the receipt stays applied.
  service.tamper({});
  service.putTerm(group, sharedTerm("ni hao", "你好"));
  service.setPageFault(PageFault::upperCaseHash);
  EXPECT_FAILURE(run(4, 1), CloudLearningError::badHash);
  EXPECT_EQ(store.read().receivedSequence(), 200u);
  EXPECT_EQ(store.read().modelVersion(), 0u);
}

// Hostile pages end the pass with the error the replica or the client gives,
// and the stored replica keeps its model.
TEST_F(CloudLearningSyncPassTest, HostilePagesAreRefused) {
  struct Case {
    const char* name;
    PageFault fault;
    CloudLearningError error;
    unsigned extraVersions = 0;
  };
  const Case cases[] = {
      {"another model's hash", PageFault::otherModelHash, CloudLearningError::badHash},
      {"the hash in upper case", PageFault::upperCaseHash, CloudLearningError::badHash},
      {"another from version", PageFault::otherFromVersion, CloudLearningError::invalid},
      {"the same page twice", PageFault::servedTwice, CloudLearningError::invalid, 10},
      {"an older term generation", PageFault::lowerTermGeneration, CloudLearningError::invalid},
      {"a weight of 200,001", PageFault::overweight, CloudLearningError::invalid},
      {"a layout of its own", PageFault::layoutNotShared, CloudLearningError::invalid},
      {"two watermarks of the installation", PageFault::twoWatermarksForOne, CloudLearningError::invalid},
      {"a watermark past the next sequence", PageFault::watermarkAhead, CloudLearningError::localStateBehindServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.seedGroup(group, {true, 4, kGeneration, 0, "shared-lexeme-decay-v2"});
    service.setPageFault(PageFault::none);
    const CloudLearningReplicaStore fresh(home.root() / c.name, activated(self.device()));
    service.putTerm(group, sharedTerm("ni hao", "你好", 2, 100));
    service.moveWatermark(group, ownWatermark(0));
    CloudLearningSyncPass::run(fresh, client, bundlePolicy(), self, kNow, 0, 8);
    const std::uint64_t staged = fresh.read().modelVersion();
    ASSERT_EQ(staged, 2u);

    service.putTerm(group, sharedTerm("ni hao", "你好", 2, 200));
    addVersions(c.extraVersions);
    service.setPageFault(c.fault);
    EXPECT_FAILURE(CloudLearningSyncPass::run(fresh, client, bundlePolicy(), self, kNow, 0, 8), c.error);
    // The page served twice was good the first time.
    const bool firstWasGood = c.fault == PageFault::servedTwice;
    EXPECT_EQ(fresh.read().modelVersion(), firstWasGood ? 10u : staged);
    EXPECT_EQ(fresh.read().terms().at(sharedTerm("ni hao", "你好").id()).weight, firstWasGood ? 200 : 100);
  }
}

TEST_F(CloudLearningSyncPassTest, EventsTravelToTheModelAndComeBackAsItsTerms) {
  recordEvents(2, "你好");
  recordEvents(1, "拟好");
  service.putTerm(group, sharedTerm("zai jian", "再见", 1, 4000));
  const CloudLearningSyncResult first = run(4, 8);
  EXPECT_EQ(first.uploadedEvents, 3);
  EXPECT_EQ(first.stagedModelVersion, 1u);
  EXPECT_EQ(store.read().observations().size(), 3u);  // acknowledged, not yet in the model

  // The service folds what it accepted: a thousand per confirmation, and the
  // installation's watermark past the last event.
  std::map<std::string, std::int64_t> weights;
  std::uint64_t highest = 0;
  for (const CloudLearningEvent& event : service.acceptedEvents(group)) {
    weights[event.text()] += 1000 * event.count().value_or(1);
    highest = std::max(highest, event.deviceSeq());
  }
  for (const auto& [text, weight] : weights) service.putTerm(group, sharedTerm("ni hao", text, 0, weight));
  service.moveWatermark(group, ownWatermark(highest));

  const CloudLearningSyncResult second = run(4, 8);
  EXPECT_EQ(second.uploadedEvents, 0);
  EXPECT_EQ(second.stagedModelVersion, 4u);
  EXPECT_FALSE(second.hasMore);
  const CloudLearningReplica replica = store.read();
  EXPECT_TRUE(replica.observations().empty());
  EXPECT_EQ(replica.receivedSequence(), 3u);
  EXPECT_EQ(replica.effectiveTerm("ni hao", "你好", CloudLearningLayout::pinyin26)->weight, 2000);
  std::vector<CloudLearningTerm> terms;
  for (const auto& [key, term] : replica.terms()) terms.push_back(term);
  EXPECT_EQ(CloudLearningReplica::hash(kGeneration, terms, {ownWatermark(highest)}, "shared-lexeme-decay-v2",
                                       replica.producerWatermarks()),
            service.modelHash(group));
}

}  // namespace
}  // namespace quillix

#include <gtest/gtest.h>

#include <cmath>

#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/components/cloud_learning_rank_projection.h"
#include "testing/cloud_learning_component_fixtures.h"
#include "testing/cloud_learning_fixture.h"
#include "testing/cloud_learning_policy.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::sharedTerm;
using quillix::testing::uuidOf;
using Migration = CloudLearningComponentMigration;

// The migration driven as the session's cloud pass drives it, through the
// real client and transport against the fake service over HTTPS, the state
// stored and read back after every change.
class CloudLearningComponentFlow : public quillix::testing::CloudLearningFixture {
 protected:
  encoding::Uuid producer = uuidOf(0xB1);
  Migration migration{CloudLearningReplica(group, self.device(), installation, kGeneration, kConsentVersion)};

  void SetUp() override {
    CloudLearningFixture::SetUp();
    service.seedGroup(group, {true, 4, kGeneration, 0, "shared-lexeme-decay-v2"});
  }

  void store() { migration = Migration::restore(migration.data()); }

  LearningEntry local(std::string reading, std::string text, std::uint64_t own, std::uint64_t other = 0) const {
    LearningEntry entry;
    entry.reading = std::move(reading);
    entry.text = std::move(text);
    entry.counts[producer.text()] = own;
    if (other > 0) entry.counts["ANOTHER-DEVICE"] = other;
    return entry;
  }

  // Publications until the producer has nothing more to send; their sizes.
  std::vector<std::size_t> publish(const std::vector<LearningEntry>& entries) {
    std::vector<std::size_t> sizes;
    const auto records = CloudLearningComponents::project(entries, producer, bundlePolicy());
    while (const auto publication = migration.prepare(producer, records)) {
      store();
      const auto receipt = client.publishComponents(*publication, group, self, kNow);
      migration.receive(receipt);
      store();
      sizes.push_back(publication->records.size());
    }
    store();
    return sizes;
  }

  void pullAll() {
    for (;;) {
      const auto page = client.pull(kGeneration, migration.model().modelVersion(), group, self, kNow);
      migration.stage(page, bundlePolicy());
      store();
      if (!page.hasMore) return;
    }
  }
};

TEST_F(CloudLearningComponentFlow, AProducerReachesTheModelAndItsScores) {
  migration.bootstrap(
      client.componentSnapshot(producer, kGeneration, kConsentVersion, installation, group, self, kNow));
  store();
  EXPECT_FALSE(migration.producers().at(producer.text()).bootstrapWatermark);

  std::vector<LearningEntry> entries = {local("ni hao", "你好", 3), local("zai jian", "再见", 1, 4),
                                        local("hao", "好", 0, 9)};
  EXPECT_EQ(publish(entries), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(migration.producers().at(producer.text()).baselineComplete);
  entries[1].counts[producer.text()] = 2;
  EXPECT_EQ(publish(entries), (std::vector<std::size_t>{1}));
  EXPECT_EQ(service.componentRevision(group, producer), 2u);
  EXPECT_EQ(json::parse(service.calls().back().body)["history_mode"], "incremental");

  // The service folds the component into its model; a page that names it
  // with another digest does not count.
  service.putTerm(group, sharedTerm("ni hao", "你好", 0, 3000));
  service.putTerm(group, sharedTerm("zai jian", "再见", 0, 2000));
  service.includeComponent(group, producer);
  service.setPageFault(quillix::testing::FakeCloudLearning::PageFault::otherProducerDigest);
  pullAll();
  EXPECT_FALSE(migration.ready());
  EXPECT_TRUE(migration.producers().at(producer.text()).represented.empty());

  service.setPageFault(quillix::testing::FakeCloudLearning::PageFault::none);
  service.putTerm(group, sharedTerm("hao", "好", 0, 100));
  pullAll();
  ASSERT_TRUE(migration.ready());
  EXPECT_EQ(migration.producers().at(producer.text()).represented.size(), 2u);
  EXPECT_FALSE(migration.audit().legacyReadFallbackRequired);

  // What the model holds scores as it is; a count the model does not hold yet is added.
  entries[0].counts[producer.text()] = 5;
  const auto scores = migration.scores({{producer, entries}});
  ASSERT_TRUE(scores);
  const double top = std::log(200001.0);
  EXPECT_NEAR(scores->at(LearningEntry::idOf("ni hao", "你好")), std::log(1.0 + 5000) / top, 1e-9);
  EXPECT_NEAR(scores->at(LearningEntry::idOf("zai jian", "再见")), std::log(1.0 + 2000) / top, 1e-9);
  EXPECT_NEAR(scores->at(LearningEntry::idOf("hao", "好")), std::log(1.0 + 100) / top, 1e-9);
}

TEST_F(CloudLearningComponentFlow, AComponentTheServiceHoldsIsAnsweredBeforeTheDifferencesGo) {
  // Another installation of the producer published before.
  Migration earlier{CloudLearningReplica(group, self.device(), installation, kGeneration, kConsentVersion)};
  earlier.bootstrap(client.componentSnapshot(producer, kGeneration, kConsentVersion, installation, group, self, kNow));
  const auto first = earlier.prepare(producer, {local("ni hao", "你好", 3)});
  earlier.receive(client.publishComponents(*first, group, self, kNow));

  migration.bootstrap(
      client.componentSnapshot(producer, kGeneration, kConsentVersion, installation, group, self, kNow));
  store();
  EXPECT_EQ(migration.producers().at(producer.text()).bootstrapWatermark->producerRevision, 1u);
  EXPECT_EQ(publish({local("ni hao", "你好", 3), local("hao", "好", 1)}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(service.componentRecords(group, producer).size(), 2u);
}

}  // namespace
}  // namespace quillix

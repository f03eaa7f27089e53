#include "kit/cloud/components/cloud_learning_components.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/input_data_error.h"
#include "testing/cloud_learning_fixture.h"
#include "testing/cloud_learning_policy.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::uuidOf;
using ComponentFault = quillix::testing::FakeCloudLearning::ComponentFault;

const encoding::Uuid kProducer = encoding::Uuid::parse("00000000-0000-0000-0000-000000000001");

LearningEntry record(std::string reading, std::string text, std::uint64_t count,
                     const encoding::Uuid& producer = kProducer) {
  LearningEntry entry;
  entry.reading = std::move(reading);
  entry.text = std::move(text);
  entry.counts[producer.text()] = count;
  return entry;
}

TEST(CloudLearningComponentDigest, GoldenVectors) {
  EXPECT_EQ(CloudLearningComponents::digest(kProducer, {}),
            "673bd39c5ac5241fe877a1317a7c6e5b411c4a7d78493bb4b1ebeae475d58b99");
  EXPECT_EQ(CloudLearningComponents::digest(kProducer, {record("ni hao", "你好", 3)}),
            "53240a8285a8fff1d321e4e5421f4466f2604bc2304dc0089f512dca7722e7cb");
}

TEST(CloudLearningComponentDigest, DependsOnTheSetOfRecordsAndTheProducerOnly) {
  const std::vector<LearningEntry> records = {record("ni hao", "你好", 3), record("a", "啊", 1),
                                              record("ni hao", "拟好", 2)};
  const std::string expected = CloudLearningComponents::digest(kProducer, records);
  EXPECT_EQ(CloudLearningComponents::digest(kProducer, {records[2], records[0], records[1]}), expected);
  EXPECT_EQ(CloudLearningComponents::digest(encoding::Uuid::parse("00000000-0000-0000-0000-000000000001"), records),
            expected);
  EXPECT_NE(CloudLearningComponents::digest(uuidOf(2), records), expected);
  const std::vector<std::function<void(LearningEntry&)>> changes = {
      [](LearningEntry& e) { e.reading = "ni"; },
      [](LearningEntry& e) { e.text = "你"; },
      [](LearningEntry& e) { e.generation = 1; },
      [](LearningEntry& e) { e.deleted = true; },
      [](LearningEntry& e) { e.counts.begin()->second = 4; },
      [](LearningEntry& e) { e.pinned = true; },
      [](LearningEntry& e) { e.pinVersion.sequence = 1; },
      [](LearningEntry& e) { e.pinVersion.device = "x"; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    std::vector<LearningEntry> changed = records;
    changes[i](changed[0]);
    EXPECT_NE(CloudLearningComponents::digest(kProducer, changed), expected) << i;
  }
  // Canonically equivalent texts that differ in bytes: one order whatever came first.
  const LearningEntry composed = record("e", "\xC3\xA9", 1);
  const LearningEntry decomposed = record("e", "e\xCC\x81", 1);
  EXPECT_EQ(CloudLearningComponents::digest(kProducer, {composed, decomposed}),
            CloudLearningComponents::digest(kProducer, {decomposed, composed}));
}

TEST(CloudLearningComponentProjection, KeepsWhatTheProducerTouchedAndCanBeShared) {
  // A producer whose id has letters, so that its case can differ.
  const encoding::Uuid producer = encoding::Uuid::parse("abcdef01-0000-4000-8000-00000000000a");
  const std::string own = producer.text();
  const std::string lower = "abcdef01-0000-4000-8000-00000000000a";
  const auto entry = [](std::string reading, std::string text, std::map<std::string, std::uint64_t> counts) {
    LearningEntry e;
    e.reading = std::move(reading);
    e.text = std::move(text);
    e.counts = std::move(counts);
    return e;
  };
  struct Case {
    const char* name;
    LearningEntry entry;
    std::optional<std::uint64_t> count;  // nothing: left out
  };
  LearningEntry deleted = entry("ni hao", "你好", {{"OTHER", 5}});
  deleted.deleted = true;
  LearningEntry renewed = entry("ni hao", "你好", {{"OTHER", 5}});
  renewed.generation = 2;
  LearningEntry pinnedHere = entry("ni hao", "你好", {{"OTHER", 5}});
  pinnedHere.pinVersion = {3, lower};
  const Case cases[] = {
      {"counted by others only", entry("ni hao", "你好", {{"OTHER", 5}}), std::nullopt},
      {"deleted, counted by others", deleted, 0},
      {"a later generation", renewed, 0},
      {"pinned by the producer (lower case)", pinnedHere, 0},
      {"counted under the lower-case id", entry("ni hao", "你好", {{lower, 4}}), 4},
      {"counted under another id only", entry("ni hao", "你好", {{"ABCDEF01-0000-4000-8000-00000000000B", 4}}),
       std::nullopt},
      {"an apostrophe", entry("xi'an", "西安", {{own, 1}}), 1},
      {"a capital letter", entry("Ni hao", "你好", {{own, 1}}), std::nullopt},
      {"two spaces", entry("ni  hao", "你好", {{own, 1}}), std::nullopt},
      {"a final apostrophe", entry("ni'", "你", {{own, 1}}), std::nullopt},
      {"97 bytes of reading", entry(std::string(97, 'a'), "啊", {{own, 1}}), std::nullopt},
      {"96 bytes of reading", entry(std::string(96, 'a'), "啊", {{own, 1}}), 1},
      {"a text the policy refuses", entry("ni hao", "nihao", {{own, 1}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = CloudLearningComponents::project({c.entry}, producer, bundlePolicy());
    if (!c.count) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].counts, (std::map<std::string, std::uint64_t>{{own, *c.count}}));
    EXPECT_EQ(records[0].generation, c.entry.generation);
    EXPECT_EQ(records[0].deleted, c.entry.deleted);
    EXPECT_EQ(records[0].pinVersion, c.entry.pinVersion);
  }
  // Two case variants of the producer's id: the larger count, in either order.
  const auto both =
      CloudLearningComponents::project({entry("ni hao", "你好", {{own, 2}, {lower, 7}})}, producer, bundlePolicy());
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].counts.at(own), 7u);
  const auto reversed =
      CloudLearningComponents::project({entry("ni hao", "你好", {{own, 7}, {lower, 2}})}, producer, bundlePolicy());
  EXPECT_EQ(reversed[0].counts.at(own), 7u);
  // Sorted by reading, then text.
  const auto sorted = CloudLearningComponents::project(
      {entry("ni hao", "你好", {{own, 1}}), entry("a", "啊", {{own, 1}}), entry("ni hao", "拟好", {{own, 1}})},
      producer, bundlePolicy());
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].reading, "a");
  EXPECT_EQ(sorted[1].text, "你好");
  EXPECT_EQ(sorted[2].text, "拟好");
}

class CloudLearningComponentOperations : public quillix::testing::CloudLearningFixture {
 protected:
  encoding::Uuid producer = uuidOf(0xB1);

  CloudLearningComponentPublication publication(std::vector<LearningEntry> records) const {
    return {kGeneration,          kConsentVersion,   installation, producer, encoding::Uuid::random(),
            "historical_undated", std::move(records)};
  }
  CloudLearningComponentReceipt publish(const CloudLearningComponentPublication& sent) const {
    return client.publishComponents(sent, group, self, kNow);
  }
  CloudLearningComponentSnapshot snapshot() const {
    return client.componentSnapshot(producer, kGeneration, kConsentVersion, installation, group, self, kNow);
  }
};

TEST_F(CloudLearningComponentOperations, PublishedRecordsComeBackInTheSnapshot) {
  const CloudLearningComponentSnapshot none = snapshot();
  EXPECT_FALSE(none.exists);
  EXPECT_EQ(none.producerRevision, 0u);
  EXPECT_EQ(service.calls().back().operation, 7);
  EXPECT_EQ(service.calls().back().body, "{\"consent_version\":3,\"generation\":2,\"installation_id\":\"" +
                                             installation.text() + "\",\"producer_id\":\"" + producer.text() + "\"}");

  const std::vector<LearningEntry> records = {record("ni hao", "你好", 3, producer), record("a", "啊", 1, producer)};
  const auto sent = publication(records);
  const CloudLearningComponentReceipt receipt = publish(sent);
  EXPECT_EQ(json::parse(service.calls().back().body), toJson(sent));
  EXPECT_EQ(receipt.producerRevision, 1u);
  EXPECT_EQ(receipt.changedRecords, 2);
  EXPECT_EQ(receipt.componentDigest, CloudLearningComponents::digest(producer, records));
  EXPECT_EQ(publish(sent), receipt);  // answered before: the same receipt

  const CloudLearningComponentSnapshot held = snapshot();
  EXPECT_TRUE(held.exists);
  EXPECT_EQ(held.producerRevision, 1u);
  EXPECT_EQ(CloudLearningComponents::digest(producer, held.records), receipt.componentDigest);
}

TEST_F(CloudLearningComponentOperations, PublicationsAreCheckedBeforeAnythingIsSent) {
  std::vector<LearningEntry> many;
  for (int i = 0; i < 129; ++i) many.push_back(record("ci", "词" + std::to_string(i), 1, producer));
  LearningEntry twoDevices = record("ni hao", "你好", 1, producer);
  twoDevices.counts["OTHER"] = 1;
  struct Case {
    const char* name;
    std::function<void(CloudLearningComponentPublication&)> change;
  };
  const Case cases[] = {
      {"129 records", [&](auto& p) { p.records = many; }},
      {"generation 0", [](auto& p) { p.generation = 0; }},
      {"history mode full", [](auto& p) { p.historyMode = "full"; }},
      {"a second device's count", [&](auto& p) { p.records = {twoDevices}; }},
      {"the producer's id in lower case",
       [&](auto& p) {
         LearningEntry lower = record("ni hao", "你好", 1, producer);
         lower.counts = {{"00000000-0000-4000-8000-0000000000b1", 1}};
         p.records = {lower};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = publication({record("ni hao", "你好", 1, producer)});
    c.change(sent);
    EXPECT_FAILURE(publish(sent), CloudLearningError::invalid);
  }
  LearningEntry invalid = record("ni hao", "", 1, producer);
  EXPECT_FAILURE(publish(publication({invalid})), InputDataError::invalidRecord);
  EXPECT_TRUE(service.calls().empty());
  EXPECT_NO_THROW(publish(publication(std::vector<LearningEntry>(many.begin(), many.begin() + 128))));
}

TEST_F(CloudLearningComponentOperations, HostileReceiptsAndSnapshotsAreRefused) {
  struct Case {
    ComponentFault fault;
    CloudLearningError error;
  };
  for (const Case c : {Case{ComponentFault::otherPublication, CloudLearningError::invalid},
                       Case{ComponentFault::otherGeneration, CloudLearningError::invalid},
                       Case{ComponentFault::negativeChanges, CloudLearningError::invalid},
                       Case{ComponentFault::tooManyChanges, CloudLearningError::invalid},
                       Case{ComponentFault::shortDigest, CloudLearningError::invalid}}) {
    SCOPED_TRACE(int(c.fault));
    service.setComponentFault(c.fault);
    EXPECT_FAILURE(publish(publication({record("ni hao", "你好", 1, producer)})), c.error);
  }
  // A wrong digest of the right length is the migration's to judge.
  service.setComponentFault(ComponentFault::wrongDigest);
  EXPECT_NO_THROW(publish(publication({record("ni hao", "你好", 1, producer)})));
  for (const ComponentFault fault :
       {ComponentFault::existsAtRevision0, ComponentFault::absentWithARecord, ComponentFault::oversizedSnapshot,
        ComponentFault::otherProducer, ComponentFault::tamperedSnapshotDigest}) {
    SCOPED_TRACE(int(fault));
    service.setComponentFault(fault);
    EXPECT_FAILURE(snapshot(), CloudLearningError::badHash);
  }
  service.setComponentFault(ComponentFault::none);
  EXPECT_TRUE(snapshot().exists);
}

}  // namespace
}  // namespace quillix

#include "kit/cloud/components/cloud_learning_component_migration.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/input_data_error.h"
#include "platform/json/json_error.h"
#include "testing/cloud_learning_component_fixtures.h"
#include "testing/cloud_learning_policy.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::componentRecord;
using quillix::testing::componentRecords;
using quillix::testing::emptyReplica;
using quillix::testing::PageOf;
using quillix::testing::sharedTerm;
using quillix::testing::uuidOf;

const encoding::Uuid kProducer = uuidOf(0xB1);

using Migration = CloudLearningComponentMigration;

// The records the service holds once it took `publication` over what the migration accepted.
std::vector<LearningEntry> heldAfter(const Migration& migration, const CloudLearningComponentPublication& publication) {
  std::map<std::string, LearningEntry> held;
  if (const auto known = migration.producers().find(publication.producerID.text());
      known != migration.producers().end()) {
    held = known->second.accepted;
  }
  for (const LearningEntry& record : publication.records) {
    const auto found = held.find(record.id());
    if (found == held.end()) {
      held.emplace(record.id(), record);
    } else {
      found->second = found->second.merging(record);
    }
  }
  std::vector<LearningEntry> list;
  for (const auto& [id, record] : held) list.push_back(record);
  return list;
}

// Sends what `prepare` gives and applies the service's answer.
std::optional<CloudLearningComponentPublication> publishOnce(Migration& migration,
                                                             const std::vector<LearningEntry>& records,
                                                             std::uint64_t revision = 1,
                                                             const encoding::Uuid& producer = kProducer) {
  auto publication = migration.prepare(producer, records);
  if (publication)
    migration.receive(quillix::testing::receiptFor(*publication, heldAfter(migration, *publication), revision));
  return publication;
}

CloudLearningComponentSnapshot snapshotOf(const encoding::Uuid& producer, std::vector<LearningEntry> records,
                                          std::uint64_t revision) {
  return {revision > 0, producer, revision, CloudLearningComponents::digest(producer, records), std::move(records)};
}

TEST(CloudLearningComponentMigration, ANewProducerWithNothingSendsOneEmptyPublicationFirst) {
  Migration migration(emptyReplica());
  const auto first = publishOnce(migration, {});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->records.empty());
  EXPECT_EQ(first->historyMode, "historical_undated");
  EXPECT_EQ(first->generation, 1u);
  EXPECT_EQ(first->installationID, quillix::testing::kReplicaInstallation);
  EXPECT_FALSE(migration.producers().at(kProducer.text()).baselineComplete);
  EXPECT_EQ(migration.prepare(kProducer, {}), std::nullopt);
  EXPECT_TRUE(migration.producers().at(kProducer.text()).baselineComplete);
}

TEST(CloudLearningComponentMigration, ABaselineGoesUpIn128sAndChangesFollowIncrementally) {
  Migration migration(emptyReplica());
  std::vector<LearningEntry> records = componentRecords(kProducer, 300);
  std::vector<std::size_t> sizes;
  for (std::uint64_t revision = 1;; ++revision) {
    const auto publication = publishOnce(migration, records, revision);
    if (!publication) break;
    EXPECT_EQ(publication->historyMode, "historical_undated");
    sizes.push_back(publication->records.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{128, 128, 44}));
  EXPECT_TRUE(migration.producers().at(kProducer.text()).baselineComplete);
  EXPECT_EQ(migration.producers().at(kProducer.text()).accepted.size(), 300u);

  records[7].counts.begin()->second = 5;
  const auto change = migration.prepare(kProducer, records);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->historyMode, "incremental");
  ASSERT_EQ(change->records.size(), 1u);
  EXPECT_EQ(change->records[0].counts.begin()->second, 5u);
}

TEST(CloudLearningComponentMigration, AComponentTheServiceHeldIsAnsweredFirstAndOnlyDifferencesFollow) {
  Migration migration(emptyReplica());
  const std::vector<LearningEntry> held = {componentRecord(kProducer, "ni hao", "你好", 2),
                                           componentRecord(kProducer, "a", "啊", 1)};
  migration.bootstrap(snapshotOf(kProducer, held, 3));
  const std::vector<LearningEntry> local = {componentRecord(kProducer, "ni hao", "你好", 2),
                                            componentRecord(kProducer, "a", "啊", 4),
                                            componentRecord(kProducer, "hao", "好", 1)};
  const auto first = publishOnce(migration, local, 3);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->records.empty());
  EXPECT_TRUE(migration.producers().at(kProducer.text()).baselineComplete);
  const auto next = migration.prepare(kProducer, local);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->historyMode, "incremental");
  ASSERT_EQ(next->records.size(), 2u);
  EXPECT_EQ(next->records[0].text, "啊");
  EXPECT_EQ(next->records[0].counts.begin()->second, 4u);
  EXPECT_EQ(next->records[1].text, "好");
  // Unanswered, the same publication comes back, id and all.
  EXPECT_EQ(migration.prepare(kProducer, {}), next);
}

TEST(CloudLearningComponentMigration, RefusedReceiptsChangeNothing) {
  Migration migration(emptyReplica());
  const auto publication = migration.prepare(kProducer, componentRecords(kProducer, 2));
  ASSERT_TRUE(publication);
  const auto good = quillix::testing::receiptFor(*publication, heldAfter(migration, *publication), 1);
  struct Case {
    const char* name;
    std::function<void(CloudLearningComponentReceipt&)> change;
    CloudLearningError error;
  };
  const Case cases[] = {
      {"another publication", [](auto& r) { r.acceptedPublicationID = uuidOf(0xF1); }, CloudLearningError::invalid},
      {"another generation", [](auto& r) { r.generation = 2; }, CloudLearningError::invalid},
      {"another consent version", [](auto& r) { r.consentVersion = 2; }, CloudLearningError::invalid},
      {"an unknown producer", [](auto& r) { r.producerID = uuidOf(0xB9); }, CloudLearningError::invalid},
      {"a digest of other records", [](auto& r) { r.componentDigest = CloudLearningComponents::digest(kProducer, {}); },
       CloudLearningError::badHash},
  };
  const Bytes before = migration.data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto receipt = good;
    c.change(receipt);
    EXPECT_FAILURE(migration.receive(receipt), c.error);
    EXPECT_EQ(migration.data(), before);
  }
  migration.receive(good);
  EXPECT_FAILURE(migration.receive(good), CloudLearningError::invalid);  // nothing pending any more
}

TEST(CloudLearningComponentMigration, BootstrapTakesOnlyASnapshotThatHoldsTogether) {
  LearningEntry twoKeys = componentRecord(kProducer, "ni hao", "你好", 1);
  twoKeys.counts["OTHER"] = 1;
  LearningEntry invalid = componentRecord(kProducer, "ni hao", "", 1);
  const auto withDigest = [](CloudLearningComponentSnapshot s) {
    s.componentDigest = CloudLearningComponents::digest(s.producerID, s.records);
    return s;
  };
  struct Case {
    const char* name;
    CloudLearningComponentSnapshot snapshot;
    std::optional<CloudLearningError> error;  // nothing: the record's own error
  };
  const Case cases[] = {
      {"a known producer", snapshotOf(uuidOf(0xB0), {}, 0), CloudLearningError::invalid},
      {"10,001 records", snapshotOf(kProducer, componentRecords(kProducer, 10001), 1), CloudLearningError::invalid},
      {"one id twice",
       snapshotOf(kProducer, {componentRecord(kProducer, "a", "啊", 1), componentRecord(kProducer, "a", "啊", 2)}, 1),
       CloudLearningError::invalid},
      {"a digest of other records",
       [] {
         auto s = snapshotOf(kProducer, componentRecords(kProducer, 2), 1);
         s.records.pop_back();
         return s;
       }(),
       CloudLearningError::invalid},
      {"another device's count", snapshotOf(kProducer, {twoKeys}, 1), CloudLearningError::invalid},
      {"an invalid record", snapshotOf(kProducer, {invalid}, 1), std::nullopt},
      {"existing at revision 0", withDigest({true, kProducer, 0, "", {}}), CloudLearningError::invalid},
      {"absent at revision 1", withDigest({false, kProducer, 1, "", {}}), CloudLearningError::invalid},
      {"absent with a record", withDigest({false, kProducer, 0, "", componentRecords(kProducer, 1)}),
       CloudLearningError::invalid},
  };
  Migration migration(emptyReplica());
  migration.bootstrap(snapshotOf(uuidOf(0xB0), {}, 0));
  const Bytes before = migration.data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error) {
      CloudLearningError error = *c.error;
      EXPECT_FAILURE(migration.bootstrap(c.snapshot), error);
    } else {
      EXPECT_FAILURE(migration.bootstrap(c.snapshot), InputDataError::invalidRecord);
    }
    EXPECT_EQ(migration.data(), before);
  }
  EXPECT_FALSE(migration.producers().at(uuidOf(0xB0).text()).bootstrapWatermark);
}

TEST(CloudLearningComponentMigration, NoOperationGrowsTheStateBeyondWhatReadsBack) {
  // A ninth producer, by bootstrap or by a first publication.
  Migration full(emptyReplica());
  for (unsigned i = 0; i < 8; ++i) full.bootstrap(snapshotOf(uuidOf(0xC00 + i), {}, 0));
  EXPECT_FAILURE(full.bootstrap(snapshotOf(uuidOf(0xC08), {}, 0)), CloudLearningError::oversized);
  EXPECT_FAILURE(full.prepare(uuidOf(0xC08), {}), CloudLearningError::oversized);
  EXPECT_EQ(full.producers().size(), 8u);
  EXPECT_TRUE(full.prepare(uuidOf(0xC00), {}));  // a known producer still publishes

  // A producer that accepted 10,000 ids changes those, never adds another.
  Migration migration(emptyReplica());
  std::vector<LearningEntry> records = componentRecords(kProducer, 10000);
  migration.bootstrap(snapshotOf(kProducer, records, 1));
  publishOnce(migration, records);  // the first answer to a held component
  std::vector<LearningEntry> next = componentRecords(kProducer, 5, 1, 20000);
  records[3].counts.begin()->second = 9;
  next.push_back(records[3]);
  const auto publication = migration.prepare(kProducer, next);
  ASSERT_TRUE(publication);
  ASSERT_EQ(publication->records.size(), 1u);
  EXPECT_EQ(publication->records[0].id(), records[3].id());

  // One below the bound: exactly one new id goes.
  Migration nearlyFull(emptyReplica());
  std::vector<LearningEntry> fewer = componentRecords(kProducer, 9999);
  nearlyFull.bootstrap(snapshotOf(kProducer, fewer, 1));
  publishOnce(nearlyFull, fewer);
  const auto one = nearlyFull.prepare(kProducer, componentRecords(kProducer, 3, 1, 20000));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->records.size(), 1u);
}

// Producers of 10,000 long words each: the state takes only as many as its
// file holds once the model represents them all beside a replica at its
// cap, and a producer's new words stop where the room ends, saying so.
TEST(CloudLearningComponentMigration, TheStateAlwaysFitsItsFile) {
  const auto longWords = [](const encoding::Uuid& producer, unsigned count, unsigned first) {
    std::vector<LearningEntry> records;
    for (unsigned i = first; i < first + count; ++i) {
      records.push_back(componentRecord(producer, "ci yu zu he", "词语组合" + std::to_string(i), 1));
    }
    return records;
  };
  Migration migration(emptyReplica());
  std::vector<CloudLearningProducerWatermark> watermarks;
  for (unsigned p = 0; p < 4; ++p) {
    const encoding::Uuid producer = uuidOf(0xD00 + p);
    const CloudLearningComponentSnapshot snapshot = snapshotOf(producer, longWords(producer, 10000, 0), 1);
    try {
      migration.bootstrap(snapshot);
      watermarks.push_back({producer, 1, snapshot.componentDigest});
    } catch (const Failure<CloudLearningError>& failure) {
      EXPECT_EQ(failure.error(), CloudLearningError::oversized);
    }
  }
  ASSERT_GE(watermarks.size(), 1u);
  ASSERT_LT(watermarks.size(), 4u);
  EXPECT_EQ(migration.producers().size(), watermarks.size());

  // Another producer's words go only as far as the room reaches.
  const encoding::Uuid newcomer = uuidOf(0xD10);
  std::size_t sent = 0;
  for (std::uint64_t revision = 1;; ++revision) {
    const auto publication = publishOnce(migration, longWords(newcomer, 9000, 0), revision, newcomer);
    if (!publication) break;
    sent += publication->records.size();
  }
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, 9000u);
  EXPECT_TRUE(migration.leftRecordsOut());
  watermarks.push_back({newcomer, 0, ""});

  // The model represents them all, and the state still fits its file.
  for (auto& watermark : watermarks) {
    const auto& producer = migration.producers().at(watermark.producerID.text());
    if (producer.receipt) watermark = {watermark.producerID, producer.receipt->producerRevision, producer.receipt->componentDigest};
  }
  migration.stage(PageOf{.producers = watermarks}.after(migration.model()), bundlePolicy());
  for (const auto& [key, producer] : migration.producers()) EXPECT_EQ(producer.represented, producer.accepted);
  EXPECT_LE(migration.data().size(), Migration::kLargestState - CloudLearningReplica::kLargestEncoding);
}

class CloudLearningComponentMigrationStage : public ::testing::Test {
 protected:
  // One producer whose baseline is answered at revision 1.
  Migration migration{emptyReplica()};
  CloudLearningComponentReceipt receipt;

  void SetUp() override {
    const auto publication = migration.prepare(kProducer, componentRecords(kProducer, 2));
    receipt = quillix::testing::receiptFor(*publication, heldAfter(migration, *publication), 1);
    migration.receive(receipt);
    ASSERT_EQ(migration.prepare(kProducer, componentRecords(kProducer, 2)), std::nullopt);
  }

  CloudLearningDelta pageWith(std::vector<CloudLearningProducerWatermark> producers, bool hasMore = false,
                              std::uint64_t steps = 1) const {
    CloudLearningDelta page = PageOf{.producers = producers, .steps = steps}.after(migration.model());
    page.hasMore = hasMore;
    return page;
  }
  CloudLearningProducerWatermark receiptWatermark() const {
    return {kProducer, receipt.producerRevision, receipt.componentDigest};
  }
};

TEST_F(CloudLearningComponentMigrationStage, ReadyOnceTheLastPageCarriesEveryAcceptedComponent) {
  CloudLearningProducerWatermark otherDigest = receiptWatermark();
  otherDigest.componentDigest = std::string(64, '0');
  migration.stage(pageWith({otherDigest}), bundlePolicy());
  EXPECT_TRUE(migration.producers().at(kProducer.text()).represented.empty());
  EXPECT_FALSE(migration.ready());

  migration.stage(pageWith({receiptWatermark()}, true), bundlePolicy());
  EXPECT_EQ(migration.producers().at(kProducer.text()).represented.size(), 2u);
  EXPECT_FALSE(migration.ready());

  // A producer with nothing accepted and its baseline complete does not hold it back.
  const auto empty = migration.prepare(uuidOf(0xB2), {});
  migration.receive(quillix::testing::receiptFor(*empty, {}, 1));
  migration.prepare(uuidOf(0xB2), {});
  migration.stage(pageWith({receiptWatermark()}), bundlePolicy());
  EXPECT_TRUE(migration.ready());
  EXPECT_FALSE(migration.audit().legacyReadFallbackRequired);

  // A page of the older algorithm is not taken; the replica stays.
  const Bytes before = migration.data();
  const CloudLearningDelta older =
      PageOf{.algorithm = std::string(kBoundedConfirmedDecay), .producers = std::nullopt}.after(migration.model());
  EXPECT_FAILURE(migration.stage(older, bundlePolicy()), CloudLearningError::unsupported);
  EXPECT_FAILURE(migration.stage(pageWith({receiptWatermark(), receiptWatermark()}), bundlePolicy()),
                 CloudLearningError::invalid);
  EXPECT_EQ(migration.data(), before);
}

TEST_F(CloudLearningComponentMigrationStage, NeverReadyAtModelVersion0OrWithoutProducers) {
  migration.stage(pageWith({receiptWatermark()}, false, 0), bundlePolicy());
  EXPECT_EQ(migration.model().modelVersion(), 0u);
  EXPECT_FALSE(migration.ready());

  Migration none(emptyReplica());
  none.stage(PageOf{}.after(none.model()), bundlePolicy());
  EXPECT_FALSE(none.ready());
  EXPECT_TRUE(none.audit().legacyReadFallbackRequired);

  // Something pending holds it back.
  migration.prepare(kProducer, componentRecords(kProducer, 3));
  migration.stage(pageWith({receiptWatermark()}), bundlePolicy());
  EXPECT_FALSE(migration.ready());
  const auto audit = migration.audit();
  EXPECT_EQ(audit.pendingPublications, 1);
  ASSERT_EQ(audit.producers.size(), 1u);
  EXPECT_EQ(audit.producers[0].acceptedRecords, 2);
  EXPECT_EQ(audit.producers[0].representedRecords, 2);
  EXPECT_EQ(audit.producers[0].receiptRevision, 1u);
  EXPECT_TRUE(audit.producers[0].pendingPublication);
}

// The stored form with `change` made to it, read back.
Migration restoredWith(const Migration& migration, const std::function<void(json::Value&)>& change) {
  json::Value stored = json::parse(migration.data());
  change(stored);
  return Migration::restore(bytesOf(json::write(stored)));
}

TEST_F(CloudLearningComponentMigrationStage, ReadsBackWhatItWroteAndRefusesBrokenStates) {
  migration.prepare(kProducer, componentRecords(kProducer, 3));
  migration.stage(pageWith({receiptWatermark()}), bundlePolicy());
  const Migration back = Migration::restore(migration.data());
  EXPECT_EQ(back.data(), migration.data());
  EXPECT_EQ(back.audit(), migration.audit());
  const std::string key = kProducer.text();

  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
    CloudLearningError error;
  };
  const Case cases[] = {
      {"nine producers",
       [&](json::Value& v) {
         for (unsigned i = 0; i < 8; ++i) {
           json::Value copy = v["producers"][key];
           copy.erase("receipt");
           for (auto& [id, record] : copy["accepted"].items()) {
             record["counts"] = {{uuidOf(0xD0 + i).text(), 1}};
           }
           v["producers"][uuidOf(0xD0 + i).text()] = copy;
         }
       },
       CloudLearningError::invalid},
      {"a key in lower case",
       [&](json::Value& v) {
         v["producers"]["00000000-0000-4000-8000-0000000000b1"] = v["producers"][key];
         v["producers"].erase(key);
       },
       CloudLearningError::invalid},
      {"a key that is no id", [&](json::Value& v) { v["producers"]["P"] = v["producers"][key]; },
       CloudLearningError::invalid},
      {"10,001 accepted records",
       [&](json::Value& v) {
         for (const auto& record : componentRecords(kProducer, 10001, 1, 100)) {
           v["producers"][key]["accepted"][record.id()] = quillix::toJson(record);
         }
       },
       CloudLearningError::invalid},
      {"an accepted record of another count key",
       [&](json::Value& v) {
         v["producers"][key]["accepted"].begin().value()["counts"] = {{"OTHER", 1}};
       },
       CloudLearningError::invalid},
      {"a receipt of another producer",
       [&](json::Value& v) { v["producers"][key]["receipt"]["producer_id"] = uuidOf(0xB2).text(); },
       CloudLearningError::badHash},
      {"accepted records the receipt does not hash",
       [&](json::Value& v) { v["producers"][key]["accepted"].erase(v["producers"][key]["accepted"].begin()); },
       CloudLearningError::badHash},
      {"a replica that breaks its rules", [](json::Value& v) { v["model"]["generation"] = 0; },
       CloudLearningError::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(restoredWith(migration, c.change), c.error);
  }
  EXPECT_FAILURE(restoredWith(migration, [](json::Value& v) { v.erase("ready"); }), json::JsonError::missingKey);
  EXPECT_FAILURE(
      restoredWith(migration, [&](json::Value& v) { v["producers"][key]["accepted"].begin().value()["text"] = ""; }),
      InputDataError::invalidRecord);
  // Optional members missing or null are absent.
  const Migration bare = restoredWith(migration, [&](json::Value& v) {
    v["producers"][key].erase("pending");
    v["producers"][key]["bootstrapWatermark"] = nullptr;
  });
  EXPECT_FALSE(bare.producers().at(key).pending);
  EXPECT_FALSE(bare.producers().at(key).bootstrapWatermark);

  Bytes padded = migration.data();
  padded.resize(Migration::kLargestState, ' ');
  EXPECT_NO_THROW(Migration::restore(padded));
  padded.push_back(' ');
  EXPECT_FAILURE(Migration::restore(padded), CloudLearningError::oversized);
}

TEST(CloudLearningComponentMigrationStorage, AFullProducerBesideAFullModelIsStoredAndReadBack) {
  // 10,000 terms in the model; 10,000 accepted and represented records of
  // two and three syllables, answered by a receipt of their digest.
  CloudLearningReplica replica = emptyReplica();
  PageOf page;
  for (unsigned i = 0; i < 10000; ++i) page.upserts.push_back(sharedTerm("ci yu", "词" + std::to_string(i)));
  replica.stage(page.after(replica), bundlePolicy());
  std::vector<LearningEntry> records;
  for (unsigned i = 0; i < 10000; ++i) {
    records.push_back(
        componentRecord(kProducer, i % 2 == 0 ? "ci yu" : "ci yu zu", "词" + std::to_string(i), 1 + i % 7));
  }
  json::Value stored = json::parse(Migration(replica).data());
  json::Value byId = json::Value::object();
  for (const LearningEntry& record : records) byId[record.id()] = toJson(record);
  const CloudLearningComponentReceipt receipt{
      uuidOf(0xF0), kProducer, 5, 1, 1, 0, CloudLearningComponents::digest(kProducer, records)};
  stored["producers"][kProducer.text()] = {
      {"accepted", byId}, {"represented", byId}, {"receipt", toJson(receipt)}, {"baselineComplete", true}};
  const Migration migration = Migration::restore(bytesOf(json::write(stored)));
  const Bytes data = migration.data();
  EXPECT_LE(data.size(), Migration::kLargestState);
  const Migration back = Migration::restore(data);
  EXPECT_EQ(back.producers().at(kProducer.text()).accepted.size(), 10000u);
  EXPECT_EQ(back.producers().at(kProducer.text()).represented.size(), 10000u);
  EXPECT_EQ(back.model().terms().size(), 10000u);
  EXPECT_EQ(back.data(), data);
}

}  // namespace
}  // namespace quillix

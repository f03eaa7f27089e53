#include "kit/cloud/components/cloud_learning_component_migration.h"

#include <set>

#include "kit/cloud/rpc/cloud_learning_algorithm.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/capacity/learning_capacity_profile.h"

namespace quillix {
namespace {

std::vector<LearningEntry> valuesOf(const std::map<std::string, LearningEntry>& records) {
  std::vector<LearningEntry> list;
  list.reserve(records.size());
  for (const auto& [id, record] : records) list.push_back(record);
  return list;
}

// A record of the producer's component: valid, counted by that producer alone.
void requireComponentRecord(const LearningEntry& record, const std::string& producer) {
  record.validate();
  if (record.counts.size() != 1 || record.counts.begin()->first != producer) fail(CloudLearningError::invalid);
}

bool isUuidText(const std::string& text) {
  try {
    encoding::Uuid::parse(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

const CloudLearningProducerWatermark* watermarkOf(const std::vector<CloudLearningProducerWatermark>& watermarks,
                                                  const std::string& producer) {
  for (const auto& watermark : watermarks) {
    if (watermark.producerID.text() == producer) return &watermark;
  }
  return nullptr;
}

}  // namespace

CloudLearningComponentMigration::CloudLearningComponentMigration(CloudLearningReplica model)
    : model_(std::move(model)) {}

void CloudLearningComponentMigration::requireRoomForANewProducer() const {
  // A state of more producers could not be read back.
  if (producers_.size() >= std::size_t(LearningCapacityProfiles::expanded10000().producersPerDevice())) {
    fail(CloudLearningError::oversized);
  }
}

void CloudLearningComponentMigration::bootstrap(const CloudLearningComponentSnapshot& snapshot) {
  const std::string key = snapshot.producerID.text();
  if (producers_.contains(key)) fail(CloudLearningError::invalid);
  requireRoomForANewProducer();
  if (snapshot.records.size() > std::size_t(LearningCapacityProfiles::expanded10000().producerTermRows())) {
    fail(CloudLearningError::invalid);
  }
  std::set<std::string> ids;
  for (const LearningEntry& record : snapshot.records) {
    if (!ids.insert(record.id()).second) fail(CloudLearningError::invalid);
  }
  if (CloudLearningComponents::digest(snapshot.producerID, snapshot.records) != snapshot.componentDigest) {
    fail(CloudLearningError::invalid);
  }
  Producer producer;
  for (const LearningEntry& record : snapshot.records) {
    requireComponentRecord(record, key);
    producer.accepted.emplace(record.id(), record);
  }
  if (snapshot.exists) {
    if (snapshot.producerRevision == 0) fail(CloudLearningError::invalid);
    producer.bootstrapWatermark =
        CloudLearningProducerWatermark{snapshot.producerID, snapshot.producerRevision, snapshot.componentDigest};
  } else if (snapshot.producerRevision != 0 || !snapshot.records.empty()) {
    fail(CloudLearningError::invalid);
  }
  // A producer the state file could not hold beside the others stays unknown.
  if (largestStateBytes() + largestProducerBytes(key, producer) > kLargestState) fail(CloudLearningError::oversized);
  producers_.emplace(key, std::move(producer));
}

std::optional<CloudLearningComponentPublication> CloudLearningComponentMigration::prepare(
    const encoding::Uuid& producerID, const std::vector<LearningEntry>& records) {
  const std::string key = producerID.text();
  const auto known = producers_.find(key);
  if (known == producers_.end()) requireRoomForANewProducer();
  Producer producer = known == producers_.end() ? Producer{} : known->second;
  if (producer.pending) return producer.pending;

  const auto publish = [&](std::vector<LearningEntry> changes) {
    CloudLearningComponentPublication publication{
        model_.generation(),      model_.consentVersion(),
        model_.installation(),    producerID,
        encoding::Uuid::random(), std::string(producer.baselineComplete ? kIncremental : kHistoricalUndated),
        std::move(changes)};
    producer.pending = publication;
    producers_.insert_or_assign(key, std::move(producer));
    return publication;
  };
  // The service already held a component: the first answer tells what it holds now.
  if (!producer.receipt && producer.bootstrapWatermark) return publish({});

  // New ids go only while the accepted ids stay within what a stored state
  // and the service's snapshot take, and every change only while the state
  // file keeps room for it: a new record is held twice once the model
  // represents it, a changed one once more while it is pending.
  const std::size_t acceptedLimit = std::size_t(LearningCapacityProfiles::expanded10000().producerAcceptedKeys());
  const std::size_t held = largestStateBytes() + kPublicationFrame;
  std::size_t room = held < kLargestState ? kLargestState - held : 0;
  bool leftOut = false;
  std::vector<LearningEntry> changes;
  std::size_t newIds = 0;
  const auto take = [&](LearningEntry change, std::size_t copies) {
    const std::size_t cost = copies * recordBytes(change.id(), change);
    if (cost > room) {
      leftOut = true;
      return;
    }
    room -= cost;
    changes.push_back(std::move(change));
  };
  for (const LearningEntry& record : records) {
    if (changes.size() == kLargestPublication) break;
    if (const auto refused = producer.setAside.find(record.id());
        refused != producer.setAside.end() && refused->second == record) {
      continue;
    }
    const auto accepted = producer.accepted.find(record.id());
    if (accepted == producer.accepted.end()) {
      // A set-aside record keeps its place until it changes.
      if (producer.accepted.size() + producer.setAside.size() + newIds >= acceptedLimit) {
        leftOut = true;
        continue;
      }
      const std::size_t before = changes.size();
      take(record, 2);
      newIds += changes.size() - before;
      continue;
    }
    LearningEntry candidate = accepted->second.merging(record);
    if (!(candidate == accepted->second)) take(std::move(candidate), 1);
  }
  leftRecordsOut_ = leftOut;
  if (changes.empty() && producer.receipt) {
    producer.baselineComplete = true;
    producers_.insert_or_assign(key, std::move(producer));
    return std::nullopt;
  }
  return publish(std::move(changes));
}

void CloudLearningComponentMigration::receive(const CloudLearningComponentReceipt& receipt) {
  const auto known = producers_.find(receipt.producerID.text());
  if (known == producers_.end() || !known->second.pending) fail(CloudLearningError::invalid);
  Producer producer = known->second;
  const CloudLearningComponentPublication& pending = *producer.pending;
  if (receipt.acceptedPublicationID != pending.publicationID) fail(CloudLearningError::invalid);
  if (receipt.generation != model_.generation() || receipt.consentVersion != model_.consentVersion()) {
    fail(CloudLearningError::invalid);
  }
  for (const LearningEntry& record : pending.records) {
    producer.setAside.erase(record.id());
    const auto held = producer.accepted.find(record.id());
    if (held == producer.accepted.end()) {
      producer.accepted.emplace(record.id(), record);
    } else {
      held->second = held->second.merging(record);
    }
  }
  if (CloudLearningComponents::digest(receipt.producerID, valuesOf(producer.accepted)) != receipt.componentDigest) {
    fail(CloudLearningError::badHash);
  }
  if (pending.records.empty() && producer.bootstrapWatermark) producer.baselineComplete = true;
  producer.receipt = receipt;
  producer.pending.reset();
  known->second = std::move(producer);
}

void CloudLearningComponentMigration::setAside(const encoding::Uuid& producerID) {
  const auto known = producers_.find(producerID.text());
  if (known == producers_.end() || !known->second.pending) fail(CloudLearningError::invalid);
  Producer producer = known->second;
  for (const LearningEntry& record : producer.pending->records) producer.setAside.insert_or_assign(record.id(), record);
  producer.pending.reset();
  known->second = std::move(producer);
}

void CloudLearningComponentMigration::stage(const CloudLearningDelta& page, const CloudLearningTextPolicy& policy) {
  if (page.algorithmVersion != kSharedLexemeDecay) fail(CloudLearningError::unsupported);
  CloudLearningComponentMigration next = *this;
  next.model_.stage(page, policy);
  const std::vector<CloudLearningProducerWatermark> watermarks =
      page.producerWatermarks.value_or(std::vector<CloudLearningProducerWatermark>{});
  std::set<encoding::Uuid> named;
  for (const auto& watermark : watermarks) {
    if (!named.insert(watermark.producerID).second) fail(CloudLearningError::invalid);
  }
  bool settled = true;
  for (auto& [key, producer] : next.producers_) {
    if (!isUuidText(key)) fail(CloudLearningError::invalid);
    std::optional<CloudLearningProducerWatermark> expected = producer.bootstrapWatermark;
    if (producer.receipt) {
      expected = CloudLearningProducerWatermark{producer.receipt->producerID, producer.receipt->producerRevision,
                                                producer.receipt->componentDigest};
    }
    const CloudLearningProducerWatermark* carried = watermarkOf(watermarks, key);
    if (expected && carried && carried->producerRevision == expected->producerRevision &&
        carried->componentDigest == expected->componentDigest) {
      producer.represented = producer.accepted;
    } else if (!producer.accepted.empty()) {
      settled = false;
    }
    if (producer.pending || !producer.baselineComplete) settled = false;
  }
  next.ready_ = settled && !next.producers_.empty() && next.model_.modelVersion() != 0 && !page.hasMore;
  *this = std::move(next);
}

CloudLearningComponentMigration::MigrationAudit CloudLearningComponentMigration::audit() const {
  MigrationAudit audit;
  audit.ready = ready_;
  audit.modelVersion = model_.modelVersion();
  bool baselinesComplete = true;
  for (const auto& [key, producer] : producers_) {
    if (producer.pending) ++audit.pendingPublications;
    if (!isUuidText(key)) continue;
    MigrationAudit::ProducerAudit entry;
    entry.producerID = encoding::Uuid::parse(key);
    entry.acceptedRecords = std::int64_t(producer.accepted.size());
    entry.representedRecords = std::int64_t(producer.represented.size());
    if (producer.receipt) entry.receiptRevision = producer.receipt->producerRevision;
    if (producer.bootstrapWatermark) entry.bootstrapRevision = producer.bootstrapWatermark->producerRevision;
    entry.pendingPublication = producer.pending.has_value();
    entry.baselineComplete = producer.baselineComplete;
    baselinesComplete = baselinesComplete && producer.baselineComplete;
    audit.producers.push_back(entry);
  }
  audit.legacyReadFallbackRequired = !(ready_ && audit.pendingPublications == 0 && baselinesComplete);
  return audit;
}

}  // namespace quillix

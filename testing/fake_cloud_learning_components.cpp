#include "kit/cloud/components/cloud_learning_components.h"
#include "platform/json/json_read.h"
#include "testing/fake_cloud_learning.h"

namespace quillix::testing {
namespace {

std::vector<LearningEntry> recordsOf(const std::map<std::string, LearningEntry>& records) {
  std::vector<LearningEntry> list;
  for (const auto& [id, record] : records) list.push_back(record);
  return list;
}

}  // namespace

void FakeCloudLearning::setComponentFault(ComponentFault fault) {
  std::lock_guard guard(lock_);
  componentFault_ = fault;
}

void FakeCloudLearning::refuseRecord(std::string entryID, int status, std::string code) {
  std::lock_guard guard(lock_);
  refusedRecords_.insert_or_assign(std::move(entryID), Reply{status, cloudFailureBody(code)});
}

void FakeCloudLearning::seedComponent(const encoding::Uuid& group, const encoding::Uuid& producer,
                                      std::uint64_t revision, const std::vector<LearningEntry>& records) {
  std::lock_guard guard(lock_);
  Component& component = groups_.at(group).components[producer];
  component.revision = revision;
  component.records.clear();
  for (const LearningEntry& record : records) component.records.insert_or_assign(record.id(), record);
}

void FakeCloudLearning::includeComponent(const encoding::Uuid& group, const encoding::Uuid& producer) {
  CloudLearningProducerWatermark watermark;
  {
    std::lock_guard guard(lock_);
    const Component& component = groups_.at(group).components[producer];
    watermark = {producer, component.revision, CloudLearningComponents::digest(producer, recordsOf(component.records))};
  }
  change(group, [&](Model& model) -> std::optional<std::string> {
    if (!model.producers) model.producers.emplace();
    std::erase_if(*model.producers, [&](const auto& held) { return held.producerID == producer; });
    model.producers->push_back(watermark);
    return std::nullopt;
  });
}

std::vector<LearningEntry> FakeCloudLearning::componentRecords(const encoding::Uuid& group,
                                                               const encoding::Uuid& producer) const {
  std::lock_guard guard(lock_);
  const auto& components = groups_.at(group).components;
  const auto found = components.find(producer);
  return found == components.end() ? std::vector<LearningEntry>{} : recordsOf(found->second.records);
}

std::uint64_t FakeCloudLearning::componentRevision(const encoding::Uuid& group, const encoding::Uuid& producer) const {
  std::lock_guard guard(lock_);
  const auto& components = groups_.at(group).components;
  const auto found = components.find(producer);
  return found == components.end() ? 0 : found->second.revision;
}

Reply FakeCloudLearning::publishComponents(const json::Value& body, GroupState& group) {
  const auto publication = CloudLearningComponentPublication::fromJson(body);
  if (publication.generation != group.state.generation) return Reply{409, cloudFailureBody("stale_generation")};
  Component& component = group.components[publication.producerID];
  if (const auto answered = component.receipts.find(publication.publicationID); answered != component.receipts.end()) {
    return result(6, answered->second);
  }
  for (const LearningEntry& record : publication.records) {
    if (const auto refusal = refusedRecords_.find(record.id()); refusal != refusedRecords_.end()) return refusal->second;
  }
  std::int64_t changed = 0;
  for (const LearningEntry& record : publication.records) {
    const auto held = component.records.find(record.id());
    LearningEntry merged = held == component.records.end() ? record : held->second.merging(record);
    if (held == component.records.end() || !(merged == held->second)) ++changed;
    component.records.insert_or_assign(record.id(), std::move(merged));
  }
  ++component.revision;
  CloudLearningComponentReceipt receipt{
      publication.publicationID,
      publication.producerID,
      component.revision,
      publication.generation,
      publication.consentVersion,
      changed,
      CloudLearningComponents::digest(publication.producerID, recordsOf(component.records))};
  switch (componentFault_) {
    case ComponentFault::otherPublication:
      receipt.acceptedPublicationID = encoding::Uuid::random();
      break;
    case ComponentFault::otherGeneration:
      ++receipt.generation;
      break;
    case ComponentFault::wrongDigest:
      receipt.componentDigest = CloudLearningComponents::digest(publication.producerID, {});
      break;
    case ComponentFault::negativeChanges:
      receipt.changedRecords = -1;
      break;
    case ComponentFault::tooManyChanges:
      receipt.changedRecords = std::int64_t(publication.records.size()) + 1;
      break;
    case ComponentFault::shortDigest:
      receipt.componentDigest.pop_back();
      break;
    default:
      break;
  }
  component.receipts[publication.publicationID] = toJson(receipt);
  return result(6, toJson(receipt));
}

Reply FakeCloudLearning::componentSnapshot(const json::Value& body, GroupState& group) {
  if (json::read<std::uint64_t>(body, "generation") != group.state.generation) {
    return Reply{409, cloudFailureBody("stale_generation")};
  }
  const auto producer = json::read<encoding::Uuid>(body, "producer_id");
  const Component& component = group.components[producer];
  CloudLearningComponentSnapshot snapshot{component.revision > 0, producer, component.revision, "",
                                          recordsOf(component.records)};
  switch (componentFault_) {
    case ComponentFault::existsAtRevision0:
      snapshot.exists = true;
      snapshot.producerRevision = 0;
      break;
    case ComponentFault::absentWithARecord:
      snapshot.exists = false;
      snapshot.producerRevision = 0;
      snapshot.records.push_back(LearningEntry::fresh("ni hao", "你好"));
      snapshot.records.back().counts[producer.text()] = 1;
      break;
    case ComponentFault::oversizedSnapshot:
      for (int i = 0; snapshot.records.size() < 10001; ++i) {
        snapshot.records.push_back(LearningEntry::fresh("ci", "词" + std::to_string(i)));
      }
      break;
    case ComponentFault::otherProducer:
      snapshot.producerID = encoding::Uuid::random();
      break;
    default:
      break;
  }
  snapshot.componentDigest = CloudLearningComponents::digest(producer, snapshot.records);
  if (componentFault_ == ComponentFault::otherProducer) {
    snapshot.componentDigest = CloudLearningComponents::digest(snapshot.producerID, snapshot.records);
  }
  if (componentFault_ == ComponentFault::tamperedSnapshotDigest) snapshot.componentDigest[0] ^= 1;
  return result(7, toJson(snapshot));
}

}  // namespace quillix::testing

#include "kit/cloud/components/cloud_learning_component_records.h"

#include "kit/cloud/rpc/wire_json.h"
#include "kit/learning/archive/record_json.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

json::Value recordsToJson(const std::vector<LearningEntry>& records) {
  json::Value array = json::Value::array();
  for (const LearningEntry& record : records) array.push_back(toJson(record));
  return array;
}

std::vector<LearningEntry> readRecords(const json::Value& value) {
  return cloudwire::readList(value, componentRecordFromJson);
}

}  // namespace

LearningEntry componentRecordFromJson(const json::Value& value) {
  LearningEntry entry;
  entry.reading = json::read<std::string>(value, "reading");
  entry.text = json::read<std::string>(value, "text");
  entry.generation = json::read<std::uint64_t>(value, "generation");
  entry.deleted = json::read<bool>(value, "deleted");
  for (const auto& [key, count] : json::asObject(json::member(value, "counts")).items()) {
    entry.counts.emplace(key, json::read<std::uint64_t>(count));
  }
  entry.pinned = json::read<bool>(value, "pinned");
  const json::Value& version = json::member(value, "pinVersion");
  entry.pinVersion.sequence = json::read<std::uint64_t>(version, "sequence");
  entry.pinVersion.device = json::read<std::string>(version, "device");
  return entry;
}

CloudLearningComponentPublication CloudLearningComponentPublication::fromJson(const json::Value& value) {
  CloudLearningComponentPublication publication;
  publication.generation = json::read<std::uint64_t>(value, "generation");
  publication.records = readRecords(json::member(value, "records"));
  publication.consentVersion = json::read<std::uint64_t>(value, "consent_version");
  publication.installationID = json::read<encoding::Uuid>(value, "installation_id");
  publication.producerID = json::read<encoding::Uuid>(value, "producer_id");
  publication.publicationID = json::read<encoding::Uuid>(value, "publication_id");
  publication.historyMode = json::read<std::string>(value, "history_mode");
  return publication;
}

json::Value toJson(const CloudLearningComponentPublication& publication) {
  return {{"generation", publication.generation},          {"records", recordsToJson(publication.records)},
          {"consent_version", publication.consentVersion}, {"installation_id", publication.installationID.text()},
          {"producer_id", publication.producerID.text()},  {"publication_id", publication.publicationID.text()},
          {"history_mode", publication.historyMode}};
}

CloudLearningComponentReceipt CloudLearningComponentReceipt::fromJson(const json::Value& value) {
  CloudLearningComponentReceipt receipt;
  receipt.acceptedPublicationID = json::read<encoding::Uuid>(value, "accepted_publication_id");
  receipt.producerID = json::read<encoding::Uuid>(value, "producer_id");
  receipt.producerRevision = json::read<std::uint64_t>(value, "producer_revision");
  receipt.generation = json::read<std::uint64_t>(value, "generation");
  receipt.consentVersion = json::read<std::uint64_t>(value, "consent_version");
  receipt.changedRecords = json::read<std::int64_t>(value, "changed_records");
  receipt.componentDigest = json::read<std::string>(value, "component_digest");
  return receipt;
}

json::Value toJson(const CloudLearningComponentReceipt& receipt) {
  return {{"accepted_publication_id", receipt.acceptedPublicationID.text()},
          {"producer_id", receipt.producerID.text()},
          {"producer_revision", receipt.producerRevision},
          {"generation", receipt.generation},
          {"consent_version", receipt.consentVersion},
          {"changed_records", receipt.changedRecords},
          {"component_digest", receipt.componentDigest}};
}

CloudLearningComponentSnapshot CloudLearningComponentSnapshot::fromJson(const json::Value& value) {
  CloudLearningComponentSnapshot snapshot;
  snapshot.exists = json::read<bool>(value, "exists");
  snapshot.records = readRecords(json::member(value, "records"));
  snapshot.producerID = json::read<encoding::Uuid>(value, "producer_id");
  snapshot.producerRevision = json::read<std::uint64_t>(value, "producer_revision");
  snapshot.componentDigest = json::read<std::string>(value, "component_digest");
  return snapshot;
}

json::Value toJson(const CloudLearningComponentSnapshot& snapshot) {
  return {{"exists", snapshot.exists},
          {"records", recordsToJson(snapshot.records)},
          {"producer_id", snapshot.producerID.text()},
          {"producer_revision", snapshot.producerRevision},
          {"component_digest", snapshot.componentDigest}};
}

}  // namespace quillix

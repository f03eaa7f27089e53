#include <limits>

#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/record_reading.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "platform/json/json.h"
#include "platform/json/json_stream_read.h"
#include "platform/json/json_text.h"

namespace quillix {
namespace {

// The state is streamed both ways: one full producer beside a full replica
// is about 8.5 MB.
template <typename Sink>
void writeRecords(Sink& out, const std::map<std::string, LearningEntry>& records) {
  out.push('{');
  bool first = true;
  for (const auto& [id, record] : records) {
    if (!first) out.push(',');
    first = false;
    json::writeString(out, id);
    out.push(':');
    writeEntry(out, record);
  }
  out.push('}');
}

template <typename Sink, typename Record>
void writeOptional(Sink& out, std::string_view key, const std::optional<Record>& record) {
  if (!record) return;
  out.append(key);
  out.append(json::write(toJson(*record)));
}

// Members in byte order of their keys, as the sorted writer gives them.
template <typename Sink>
void writeProducer(Sink& out, const CloudLearningComponentMigration::Producer& producer) {
  out.append("{\"accepted\":");
  writeRecords(out, producer.accepted);
  out.append(",\"baselineComplete\":");
  json::writeBool(out, producer.baselineComplete);
  writeOptional(out, ",\"bootstrapWatermark\":", producer.bootstrapWatermark);
  writeOptional(out, ",\"pending\":", producer.pending);
  writeOptional(out, ",\"receipt\":", producer.receipt);
  out.append(",\"represented\":");
  writeRecords(out, producer.represented);
  // Left out while empty, so a state without set-aside records is written as before.
  if (!producer.setAside.empty()) {
    out.append(",\"setAside\":");
    writeRecords(out, producer.setAside);
  }
  out.push('}');
}

// What `write` writes, counted.
template <typename Write>
std::size_t sizeOf(Write write) {
  json::CountingSink out(std::numeric_limits<std::size_t>::max(), [] {});
  write(out);
  return out.size();
}

std::map<std::string, LearningEntry> readRecords(json::Reader& reader) {
  std::map<std::string, LearningEntry> records;
  json::readMap(reader, [&](const std::string& id) {
    records.emplace(id, readLearningEntry(reader, LearningEntry::maximumDevices));
  });
  return records;
}

// A small optional member read as a tree; missing or null is absent.
template <typename Record>
std::function<void()> readOptional(json::Reader& reader, std::optional<Record>& into) {
  return [&reader, &into] {
    const json::Value value = json::parse(reader.valueText());
    if (!value.is_null()) into = Record::fromJson(value);
  };
}

CloudLearningComponentMigration::Producer readProducer(json::Reader& reader) {
  CloudLearningComponentMigration::Producer producer;
  json::Field fields[] = {
      {"accepted", [&] { producer.accepted = readRecords(reader); }, {}},
      {"represented", [&] { producer.represented = readRecords(reader); }, {}},
      {"receipt", readOptional(reader, producer.receipt), {}},
      {"bootstrapWatermark", readOptional(reader, producer.bootstrapWatermark), {}},
      {"pending", readOptional(reader, producer.pending), {}},
      {"baselineComplete", [&] { producer.baselineComplete = json::next<bool>(reader); }, {}},
      {"setAside", [&] { producer.setAside = readRecords(reader); }, {}},
  };
  json::readFields(reader, fields);
  fields[0].member.require();
  fields[1].member.require();
  fields[2].member.take();
  fields[3].member.take();
  fields[4].member.take();
  fields[5].member.require();
  fields[6].member.take();
  return producer;
}

// Step by step as the state is checked when read back.
void requireStoredProducer(const std::string& key, const CloudLearningComponentMigration::Producer& producer) {
  const LearningCapacityProfile& limits = LearningCapacityProfiles::expanded10000();
  encoding::Uuid id;
  try {
    id = encoding::Uuid::parse(key);
  } catch (const std::exception&) {
    fail(CloudLearningError::invalid);
  }
  if (id.text() != key) fail(CloudLearningError::invalid);
  if (producer.accepted.size() > std::size_t(limits.producerAcceptedKeys()) ||
      producer.represented.size() > std::size_t(limits.producerRepresentedKeys()) ||
      producer.setAside.size() > std::size_t(limits.producerAcceptedKeys())) {
    fail(CloudLearningError::invalid);
  }
  std::vector<LearningEntry> accepted;
  accepted.reserve(producer.accepted.size());
  for (const auto& [entryID, record] : producer.accepted) {
    record.validate();
    if (record.counts.size() != 1 || record.counts.begin()->first != key) fail(CloudLearningError::invalid);
    accepted.push_back(record);
  }
  if (producer.receipt) {
    if (producer.receipt->producerID.text() != key) fail(CloudLearningError::badHash);
    if (CloudLearningComponents::digest(id, accepted) != producer.receipt->componentDigest) {
      fail(CloudLearningError::badHash);
    }
  }
}

}  // namespace

Bytes CloudLearningComponentMigration::data() const {
  json::TextSink out(kLargestState, [] { fail(CloudLearningError::oversized); });
  out.append("{\"model\":");
  const Bytes model = model_.persistedData();
  out.append(std::string_view(reinterpret_cast<const char*>(model.data()), model.size()));
  out.append(",\"producers\":{");
  bool first = true;
  for (const auto& [key, producer] : producers_) {
    if (!first) out.push(',');
    first = false;
    json::writeString(out, key);
    out.push(':');
    writeProducer(out, producer);
  }
  out.append("},\"ready\":");
  json::writeBool(out, ready_);
  out.push('}');
  return bytesOf(out.text());
}

std::size_t CloudLearningComponentMigration::recordBytes(const std::string& id, const LearningEntry& record) {
  // With its colon and the comma before the next.
  return sizeOf([&](auto& out) {
           json::writeString(out, id);
           writeEntry(out, record);
         }) + 2;
}

std::size_t CloudLearningComponentMigration::largestProducerBytes(const std::string& key, const Producer& producer) {
  std::size_t total = sizeOf([&](auto& out) {
    json::writeString(out, key);
    writeProducer(out, producer);
  });
  // Once the model represents what was accepted, `represented` is its copy.
  const std::size_t accepted = sizeOf([&](auto& out) { writeRecords(out, producer.accepted); });
  const std::size_t represented = sizeOf([&](auto& out) { writeRecords(out, producer.represented); });
  if (accepted > represented) total += accepted - represented;
  return total + 1;  // the comma before the next
}

std::size_t CloudLearningComponentMigration::largestStateBytes() const {
  // The frame of the state and its replica at the replica's own cap.
  std::size_t total = 64 + CloudLearningReplica::kLargestEncoding;
  for (const auto& [key, producer] : producers_) total += largestProducerBytes(key, producer);
  return total;
}

CloudLearningComponentMigration CloudLearningComponentMigration::restore(ByteView bytes) {
  if (bytes.size() > kLargestState) fail(CloudLearningError::oversized);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string_view modelText;
  std::map<std::string, Producer> producers;
  bool ready = false;
  json::decodeStrictly(text, [&](json::Reader& reader) {
    json::Field fields[] = {
        {"model",
         [&] {
           json::requireKind(reader, json::Reader::Kind::object);
           modelText = reader.valueText();
         },
         {}},
        {"producers",
         [&] { json::readMap(reader, [&](const std::string& key) { producers.emplace(key, readProducer(reader)); }); },
         {}},
        {"ready", [&] { ready = json::next<bool>(reader); }, {}},
    };
    json::readFields(reader, fields);
    for (const json::Field& field : fields) field.member.require();
    return 0;
  });
  // The replica must survive its own persistence.
  CloudLearningReplica model = CloudLearningReplica::restore(viewOf(modelText));
  model = CloudLearningReplica::restore(model.persistedData());
  if (producers.size() > std::size_t(LearningCapacityProfiles::expanded10000().producersPerDevice())) {
    fail(CloudLearningError::invalid);
  }
  for (const auto& [key, producer] : producers) requireStoredProducer(key, producer);
  CloudLearningComponentMigration migration(std::move(model));
  migration.producers_ = std::move(producers);
  migration.ready_ = ready;
  return migration;
}

}  // namespace quillix

// The snapshot record: its JSON form and its rules.
#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"

#include <unordered_set>

#include "app/coordination/reset/personal_data_reset.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/record_reading.h"
#include "platform/failure.h"
#include "platform/json/json_text.h"
#include "platform/json/json_stream_read.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

std::size_t producerRows() {
  return static_cast<std::size_t>(LearningCapacityProfiles::expanded10000().producerTermRows());
}

}  // namespace

AppleCloudProducerSnapshot AppleCloudProducerSnapshot::decode(ByteView data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  AppleCloudProducerSnapshot snapshot = json::decodeStrictly(text, [](json::Reader& reader) {
    AppleCloudProducerSnapshot read;
    json::Field fields[] = {
        {"version", [&] { read.version = json::next<std::int64_t>(reader); }, {}},
        {"personalEpoch", [&] { read.personalEpoch = json::next<std::string>(reader); }, {}},
        {"producer", [&] { read.producer = json::next<encoding::Uuid>(reader); }, {}},
        {"entries",
         [&] {
           json::readArray(reader, [&] { read.entries.push_back(readLearningEntry(reader)); });
         },
         {}},
        {"capacity_profile",
         [&] {
           if (reader.peek() == json::Reader::Kind::null) {
             reader.null();
           } else {
             read.capacityProfile = readCapacityReference(reader);
           }
         },
         {}},
    };
    json::readFields(reader, fields);
    for (std::size_t i = 0; i < 4; ++i) fields[i].member.require();
    fields[4].member.take();
    return read;
  });
  if (snapshot.version == 2) {
    if (!snapshot.capacityProfile ||
        !(snapshot.capacityProfile->resolved() == LearningCapacityProfiles::expanded10000())) {
      fail(InputDataError::incompatibleSchema);
    }
  } else if (snapshot.version != 1 || snapshot.capacityProfile) {
    fail(InputDataError::incompatibleSchema);
  }
  return snapshot;
}

Bytes AppleCloudProducerSnapshot::encode() const {
  // Streamed in the byte order of the keys, as the JSON writer orders them.
  json::TextSink sink(fileByteLimit, [] { fail(InputDataError::oversized); });
  sink.reserve(entries.size() * 160 + 256);
  sink.push('{');
  if (capacityProfile) {
    sink.append("\"capacity_profile\":");
    writeCapacityReference(sink, capacityProfile->resolved());
    sink.push(',');
  }
  sink.append("\"entries\":[");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) sink.push(',');
    writeEntry(sink, entries[i]);
  }
  sink.append("],\"personalEpoch\":");
  json::writeString(sink, personalEpoch);
  sink.append(",\"producer\":");
  json::writeString(sink, producer.text());
  sink.append(",\"version\":");
  json::writeInteger(sink, version);
  sink.push('}');
  return bytesOf(sink.text());
}

void AppleCloudProducerSnapshot::validate() const {
  if (personalEpoch != PersonalDataReset::generation()) fail(InputDataError::invalidRecord);
  if (entries.size() > producerRows()) fail(InputDataError::invalidRecord);
  std::unordered_set<std::string> ids;
  ids.reserve(entries.size());
  for (const LearningEntry& entry : entries) {
    if (!ids.insert(entry.id()).second) fail(InputDataError::invalidRecord);
  }
  const std::string key = producer.text();
  for (const LearningEntry& entry : entries) {
    entry.validate();
    if (entry.counts.size() != 1 || entry.counts.begin()->first != key) fail(InputDataError::invalidRecord);
  }
}

fs::path AppleCloudProducerSnapshot::folder(const fs::path& directory) { return directory / folderName; }

std::string AppleCloudProducerSnapshot::fileName(const encoding::Uuid& producer) { return producer.text() + ".json"; }

}  // namespace quillix

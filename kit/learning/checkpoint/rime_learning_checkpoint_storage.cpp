#include "kit/learning/input_data_error.h"
#include <algorithm>

#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/archive/record_reading.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"
#include "platform/json/json_stream_read.h"

namespace quillix {
json::Value RimeLearningCheckpoint::toJson() const {
  validateState();
  json::Value object{{"model", model_.stored()}, {"observedCounts", countsToJson(observedCounts_)}};
  if (appliedGenerations_) object["appliedGenerations"] = countsToJson(*appliedGenerations_);
  return object;
}

RimeLearningCheckpoint RimeLearningCheckpoint::read(json::Reader& reader) {
  // Beyond the largest key limit a map can only be refused as oversized:
  // one key more than that limit is kept, the rest only read.
  const auto keyLimit = static_cast<std::size_t>(
      std::max(LearningCapacityProfiles::largest(&LearningCapacityProfile::observedCountKeys),
               LearningCapacityProfiles::largest(&LearningCapacityProfile::appliedGenerationKeys)) + 1);
  RimeLearningCheckpoint checkpoint;
  Counts applied;
  json::Field fields[] = {
      {"model", [&] { checkpoint.model_ = LearningModel::readStored(reader); }, {}},
      {"observedCounts", [&] { checkpoint.observedCounts_ = readCounts<Counts>(reader, keyLimit); }, {}},
      {"appliedGenerations", [&] { applied = readCounts<Counts>(reader, keyLimit); }, {}},
  };
  json::readFields(reader, fields);
  fields[0].member.require();
  fields[1].member.require();
  if (fields[2].member.take()) checkpoint.appliedGenerations_ = std::move(applied);
  checkpoint.validateState();
  return checkpoint;
}

template <typename Sink>
void RimeLearningCheckpoint::writeState(Sink& sink) const {
  sink.push('{');
  if (appliedGenerations_) {
    sink.append("\"appliedGenerations\":");
    writeCounts(sink, *appliedGenerations_);
    sink.push(',');
  }
  sink.append("\"model\":");
  model_.writeStored(sink);
  sink.append(",\"observedCounts\":");
  writeCounts(sink, observedCounts_);
  sink.push('}');
}

template void RimeLearningCheckpoint::writeState(json::TextSink& sink) const;

Bytes RimeLearningCheckpoint::persistedData() const {
  validateState();
  // The state check has just checked every entry.
  model_.requireExportable(true);
  json::TextSink sink(static_cast<std::size_t>(capacityProfile().checkpointStateBytes()),
                      [] { fail(InputDataError::oversized); });
  writeState(sink);
  return bytesOf(sink.text());
}

RimeLearningCheckpoint RimeLearningCheckpoint::restore(ByteView data) {
  // The profile named inside is not known yet: the larger cap applies.
  const auto cap = LearningCapacityProfiles::largest(&LearningCapacityProfile::checkpointStateBytes);
  if (data.size() > static_cast<std::size_t>(cap)) fail(InputDataError::oversized);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  return json::decodeStrictly(text, [](json::Reader& reader) { return read(reader); });
}

}  // namespace quillix

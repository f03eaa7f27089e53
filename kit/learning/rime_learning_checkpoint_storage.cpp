#include <algorithm>

#include "kit/learning/input_data_error.h"
#include "kit/learning/record_json.h"
#include "kit/learning/rime_learning_checkpoint.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

json::Value countsJson(const RimeLearningCheckpoint::Counts& counts) {
  json::Value object = json::Value::object();
  for (const auto& [id, count] : counts) object[id] = count;
  return object;
}

RimeLearningCheckpoint::Counts countsFromJson(const json::Value& value) {
  RimeLearningCheckpoint::Counts counts;
  for (const auto& [id, count] : requireObject(value).items()) counts.emplace(id, json::read<std::uint64_t>(count));
  return counts;
}

std::size_t largestCheckpointBytes() {
  return static_cast<std::size_t>(std::max(LearningCapacityProfiles::legacy5000().checkpointStateBytes(),
                                           LearningCapacityProfiles::expanded10000().checkpointStateBytes()));
}

}  // namespace

json::Value RimeLearningCheckpoint::toJson() const {
  validateState();
  json::Value object{{"model", model_.stored()}, {"observedCounts", countsJson(observedCounts_)}};
  if (appliedGenerations_) object["appliedGenerations"] = countsJson(*appliedGenerations_);
  return object;
}

RimeLearningCheckpoint RimeLearningCheckpoint::fromJson(const json::Value& value) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.model_ = LearningModel::fromStored(json::member(value, "model"));
  checkpoint.observedCounts_ = countsFromJson(json::member(value, "observedCounts"));
  if (const auto* applied = json::findMember(value, "appliedGenerations")) {
    checkpoint.appliedGenerations_ = countsFromJson(*applied);
  }
  checkpoint.validateState();
  return checkpoint;
}

Bytes RimeLearningCheckpoint::persistedData() const {
  validateState();
  model_.exported();
  Bytes data = bytesOf(json::write(toJson()));
  if (data.size() > static_cast<std::size_t>(capacityProfile().checkpointStateBytes())) fail(InputDataError::oversized);
  return data;
}

RimeLearningCheckpoint RimeLearningCheckpoint::restore(ByteView data) {
  if (data.size() > largestCheckpointBytes()) fail(InputDataError::oversized);
  return fromJson(json::parse(data));
}

}  // namespace quillix

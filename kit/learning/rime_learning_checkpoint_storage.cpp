#include "kit/learning/input_data_error.h"
#include "kit/learning/record_json.h"
#include "kit/learning/rime_learning_checkpoint.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
json::Value RimeLearningCheckpoint::toJson() const {
  validateState();
  json::Value object{{"model", model_.stored()}, {"observedCounts", countsToJson(observedCounts_)}};
  if (appliedGenerations_) object["appliedGenerations"] = countsToJson(*appliedGenerations_);
  return object;
}

RimeLearningCheckpoint RimeLearningCheckpoint::fromJson(const json::Value& value) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.model_ = LearningModel::fromStored(json::member(value, "model"));
  checkpoint.observedCounts_ = countsFromJson<Counts>(json::member(value, "observedCounts"));
  if (const auto* applied = json::findMember(value, "appliedGenerations")) {
    checkpoint.appliedGenerations_ = countsFromJson<Counts>(*applied);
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
  // The profile named inside is not known yet: the larger cap applies.
  const auto cap = LearningCapacityProfiles::largest(&LearningCapacityProfile::checkpointStateBytes);
  if (data.size() > static_cast<std::size_t>(cap)) fail(InputDataError::oversized);
  return fromJson(json::parse(data));
}

}  // namespace quillix

#include <algorithm>
#include <limits>
#include <set>

#include "kit/cloud/cloud_learning_error.h"
#include "kit/cloud/cloud_learning_replica.h"
#include "kit/cloud/wire_json.h"
#include "kit/learning/learning_capacity_profile.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::uint64_t kSequenceLimit = std::uint64_t(1) << 63;

json::Value generationsToJson(const std::map<std::string, std::uint64_t>& generations) {
  json::Value object = json::Value::object();
  for (const auto& [key, generation] : generations) object[key] = generation;
  return object;
}

std::map<std::string, std::uint64_t> readGenerations(const json::Value& value) {
  std::map<std::string, std::uint64_t> generations;
  for (const auto& [key, generation] : json::asObject(value).items()) {
    generations.emplace(key, json::read<std::uint64_t>(generation));
  }
  return generations;
}

}  // namespace

Bytes CloudLearningReplica::persistedData() const {
  json::Value terms = json::Value::object();
  for (const auto& [key, term] : terms_) terms[key] = toJson(term);
  json::Value observations = json::Value::array();
  for (const CloudLearningEvent& event : observations_) observations.push_back(event.toJson());
  json::Value value = {{"group", group_.text()},
                       {"device", device_.text()},
                       {"installation", installation_.text()},
                       {"generation", generation_},
                       {"consentVersion", consentVersion_},
                       {"nextSequence", nextSequence_},
                       {"receivedSequence", receivedSequence_},
                       {"modelVersion", modelVersion_},
                       {"terms", std::move(terms)},
                       {"cloudTermGenerations", generationsToJson(cloudTermGenerations_)},
                       {"termGenerations", generationsToJson(termGenerations_)},
                       {"observations", std::move(observations)}};
  if (producerWatermarks_) value["producerWatermarks"] = cloudwire::listToJson(*producerWatermarks_);
  std::string encoded = json::write(value);
  if (encoded.size() > kLargestEncoding) fail(CloudLearningError::oversized);
  return bytesOf(encoded);
}

CloudLearningReplica CloudLearningReplica::restore(ByteView bytes) {
  if (bytes.size() > kLargestEncoding) fail(CloudLearningError::oversized);
  const json::Value value = json::parse(bytes);
  CloudLearningReplica replica;
  replica.group_ = json::read<encoding::Uuid>(value, "group");
  replica.device_ = json::read<encoding::Uuid>(value, "device");
  replica.installation_ = json::read<encoding::Uuid>(value, "installation");
  replica.generation_ = json::read<std::uint64_t>(value, "generation");
  replica.consentVersion_ = json::read<std::uint64_t>(value, "consentVersion");
  replica.nextSequence_ = json::read<std::uint64_t>(value, "nextSequence");
  replica.receivedSequence_ = json::read<std::uint64_t>(value, "receivedSequence");
  replica.producerWatermarks_ = cloudwire::readOptional(value, "producerWatermarks", [](const json::Value& list) {
    return cloudwire::readList(list, CloudLearningProducerWatermark::fromJson);
  });
  replica.modelVersion_ = json::read<std::uint64_t>(value, "modelVersion");
  for (const auto& [key, term] : json::asObject(json::member(value, "terms")).items()) {
    replica.terms_.emplace(key, CloudLearningTerm::fromJson(term));
  }
  replica.cloudTermGenerations_ = readGenerations(json::member(value, "cloudTermGenerations"));
  replica.termGenerations_ = readGenerations(json::member(value, "termGenerations"));
  replica.observations_ = cloudwire::readList(json::member(value, "observations"), CloudLearningEvent::fromJson);
  replica.requireInvariants();
  return replica;
}

void CloudLearningReplica::requireInvariants() const {
  const LearningCapacityProfile& limits = LearningCapacityProfiles::expanded10000();
  if (generation_ == 0 || consentVersion_ == 0) fail(CloudLearningError::invalid);
  if (observations_.size() > kMostObservations) fail(CloudLearningError::invalid);
  if (terms_.size() > std::size_t(limits.modelTermRows()) ||
      cloudTermGenerations_.size() > std::size_t(limits.cloudFenceKeys())) {
    fail(CloudLearningError::invalid);
  }
  if (nextSequence_ <= receivedSequence_ || nextSequence_ >= kSequenceLimit) fail(CloudLearningError::invalid);

  std::set<encoding::Uuid> ids;
  std::set<std::uint64_t> sequences;
  for (const CloudLearningEvent& event : observations_) {
    if (!ids.insert(event.eventID()).second) fail(CloudLearningError::invalid);
  }
  for (const CloudLearningEvent& event : observations_) {
    if (!sequences.insert(event.deviceSeq()).second) fail(CloudLearningError::invalid);
  }
  for (const CloudLearningEvent& event : observations_) {
    event.validate();
    if (event.deviceSeq() >= nextSequence_) fail(CloudLearningError::invalid);
  }
  // Distinct and below nextSequence: the pending ones are exactly
  // receivedSequence + 1 … nextSequence − 1 when there are that many.
  const auto pending = std::count_if(observations_.begin(), observations_.end(), [&](const CloudLearningEvent& event) {
    return event.deviceSeq() > receivedSequence_;
  });
  if (std::uint64_t(pending) != nextSequence_ - 1 - receivedSequence_) fail(CloudLearningError::invalid);
}

}  // namespace quillix

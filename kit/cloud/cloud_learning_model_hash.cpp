#include <algorithm>
#include <tuple>

#include "kit/cloud/cloud_learning_replica.h"
#include "kit/cloud/wire_json.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/json/json.h"

namespace quillix {
namespace {

// Layout text, then reading, then text, each compared as UTF-8 bytes.
bool termBefore(const CloudLearningTerm* a, const CloudLearningTerm* b) {
  return std::make_tuple(rawValue(a->layout), std::string_view(a->reading), std::string_view(a->text)) <
         std::make_tuple(rawValue(b->layout), std::string_view(b->reading), std::string_view(b->text));
}

}  // namespace

std::string CloudLearningReplica::hash(std::uint64_t generation, const std::vector<CloudLearningTerm>& terms,
                                       const std::vector<CloudLearningWatermark>& watermarks,
                                       std::string_view algorithmVersion,
                                       const std::optional<std::vector<CloudLearningProducerWatermark>>& producers) {
  std::vector<const CloudLearningTerm*> sortedTerms;
  sortedTerms.reserve(terms.size());
  for (const CloudLearningTerm& term : terms) sortedTerms.push_back(&term);
  std::stable_sort(sortedTerms.begin(), sortedTerms.end(), termBefore);

  std::vector<CloudLearningWatermark> sortedWatermarks = watermarks;
  std::stable_sort(sortedWatermarks.begin(), sortedWatermarks.end(), [](const auto& a, const auto& b) {
    return std::tie(a.deviceID, a.installationID) < std::tie(b.deviceID, b.installationID);
  });

  // Objects of the JSON layer keep their keys sorted, at every level.
  json::Value model = {{"generation", generation}, {"algorithm_version", algorithmVersion}};
  json::Value& upserts = model["upserts"] = json::Value::array();
  for (const CloudLearningTerm* term : sortedTerms) upserts.push_back(toJson(*term));
  model["watermarks"] = cloudwire::listToJson(sortedWatermarks);
  if (producers) {
    std::vector<CloudLearningProducerWatermark> sortedProducers = *producers;
    std::stable_sort(sortedProducers.begin(), sortedProducers.end(),
                     [](const auto& a, const auto& b) { return a.producerID < b.producerID; });
    model["producer_watermarks"] = cloudwire::listToJson(sortedProducers);
  }
  return encoding::hex(crypto::sha256(viewOf(json::write(model))));
}

}  // namespace quillix

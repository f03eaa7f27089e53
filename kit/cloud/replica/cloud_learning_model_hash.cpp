#include "kit/cloud/replica/cloud_learning_model_hash.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "kit/cloud/replica/cloud_learning_replica.h"
#include "kit/cloud/replica/cloud_learning_term_text.h"
#include "kit/cloud/rpc/wire_json.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/failure.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "platform/json/json_text.h"

namespace quillix {
namespace cloudhash {
namespace {

// Layout text, then reading, then text, each compared as UTF-8 bytes.
bool termBefore(const CloudLearningTerm* a, const CloudLearningTerm* b) {
  return std::make_tuple(rawValue(a->layout), std::string_view(a->reading), std::string_view(a->text)) <
         std::make_tuple(rawValue(b->layout), std::string_view(b->reading), std::string_view(b->text));
}

[[noreturn]] void neverFull() { fail(json::JsonError::unencodable); }

}  // namespace

std::string modelHash(std::uint64_t generation, std::vector<const CloudLearningTerm*> terms,
                      const std::vector<CloudLearningWatermark>& watermarks, std::string_view algorithmVersion,
                      const std::optional<std::vector<CloudLearningProducerWatermark>>& producers) {
  std::stable_sort(terms.begin(), terms.end(), termBefore);
  std::vector<CloudLearningWatermark> sortedWatermarks = watermarks;
  std::stable_sort(sortedWatermarks.begin(), sortedWatermarks.end(), [](const auto& a, const auto& b) {
    return std::tie(a.deviceID, a.installationID) < std::tie(b.deviceID, b.installationID);
  });

  // The keys in byte order: algorithm_version, generation,
  // producer_watermarks, upserts, watermarks.
  json::TextSink out(std::numeric_limits<std::size_t>::max(), neverFull);
  out.reserve(128 + terms.size() * 128);
  out.append("{\"algorithm_version\":");
  json::writeString(out, algorithmVersion);
  out.append(",\"generation\":");
  json::writeInteger(out, generation);
  if (producers) {
    std::vector<CloudLearningProducerWatermark> sortedProducers = *producers;
    std::stable_sort(sortedProducers.begin(), sortedProducers.end(),
                     [](const auto& a, const auto& b) { return a.producerID < b.producerID; });
    out.append(",\"producer_watermarks\":");
    out.append(json::write(cloudwire::listToJson(sortedProducers)));
  }
  out.append(",\"upserts\":[");
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) out.push(',');
    cloudwire::writeTerm(out, *terms[i]);
  }
  out.append("],\"watermarks\":");
  out.append(json::write(cloudwire::listToJson(sortedWatermarks)));
  out.push('}');
  return encoding::hex(crypto::sha256(viewOf(out.text())));
}

}  // namespace cloudhash

std::string CloudLearningReplica::hash(std::uint64_t generation, const std::vector<CloudLearningTerm>& terms,
                                       const std::vector<CloudLearningWatermark>& watermarks,
                                       std::string_view algorithmVersion,
                                       const std::optional<std::vector<CloudLearningProducerWatermark>>& producers) {
  std::vector<const CloudLearningTerm*> pointers;
  pointers.reserve(terms.size());
  for (const CloudLearningTerm& term : terms) pointers.push_back(&term);
  return cloudhash::modelHash(generation, std::move(pointers), watermarks, algorithmVersion, producers);
}

}  // namespace quillix

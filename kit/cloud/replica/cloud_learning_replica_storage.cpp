#include <algorithm>
#include <limits>
#include <set>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "kit/cloud/replica/cloud_learning_term_text.h"
#include "kit/cloud/rpc/wire_json.h"
#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "platform/json/json_stream_read.h"
#include "platform/json/json_text.h"

namespace quillix {
namespace {

constexpr std::uint64_t kSequenceLimit = std::uint64_t(1) << 63;

void writeNumber(json::TextSink& out, std::string_view key, std::uint64_t value) {
  out.append(key);
  json::writeInteger(out, value);
}

template <typename Value>
void readMapInto(json::Reader& reader, std::map<std::string, Value>& map, Value (*readValue)(json::Reader&)) {
  json::readMap(reader, [&](const std::string& key) { map.emplace(key, readValue(reader)); });
}

}  // namespace

// The stored replica is streamed both ways: at the profile's limits it is
// about 4 MB, and a tree of it would cost several times its own size.
Bytes CloudLearningReplica::persistedData() const {
  json::TextSink out(kLargestEncoding, [] { fail(CloudLearningError::oversized); });
  out.append("{\"group\":");
  json::writeString(out, group_.text());
  out.append(",\"device\":");
  json::writeString(out, device_.text());
  out.append(",\"installation\":");
  json::writeString(out, installation_.text());
  writeNumber(out, ",\"generation\":", generation_);
  writeNumber(out, ",\"consentVersion\":", consentVersion_);
  writeNumber(out, ",\"nextSequence\":", nextSequence_);
  writeNumber(out, ",\"receivedSequence\":", receivedSequence_);
  if (producerWatermarks_) {
    out.append(",\"producerWatermarks\":");
    out.append(json::write(cloudwire::listToJson(*producerWatermarks_)));
  }
  writeNumber(out, ",\"modelVersion\":", modelVersion_);
  out.append(",\"terms\":{");
  bool first = true;
  for (const auto& [key, term] : terms_) {
    if (!first) out.push(',');
    first = false;
    json::writeString(out, key);
    out.push(':');
    cloudwire::writeTerm(out, term);
  }
  out.append("},\"cloudTermGenerations\":");
  writeCounts(out, cloudTermGenerations_);
  out.append(",\"termGenerations\":");
  writeCounts(out, termGenerations_);
  out.append(",\"observations\":[");
  for (std::size_t i = 0; i < observations_.size(); ++i) {
    if (i > 0) out.push(',');
    observations_[i].writeJson(out);
  }
  out.append("]}");
  return bytesOf(out.text());
}

CloudLearningReplica CloudLearningReplica::restore(ByteView bytes) {
  if (bytes.size() > kLargestEncoding) fail(CloudLearningError::oversized);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  CloudLearningReplica replica = json::decodeStrictly(text, [](json::Reader& reader) {
    CloudLearningReplica read;
    const auto uuid = [&reader](encoding::Uuid& into) {
      return [&reader, &into] { into = json::next<encoding::Uuid>(reader); };
    };
    const auto number = [&reader](std::uint64_t& into) {
      return [&reader, &into] { into = json::next<std::uint64_t>(reader); };
    };
    const auto generations = [&reader](std::map<std::string, std::uint64_t>& into) {
      return [&reader, &into] { readMapInto(reader, into, json::next<std::uint64_t>); };
    };
    json::Field fields[] = {
        {"group", uuid(read.group_), {}},
        {"device", uuid(read.device_), {}},
        {"installation", uuid(read.installation_), {}},
        {"generation", number(read.generation_), {}},
        {"consentVersion", number(read.consentVersion_), {}},
        {"nextSequence", number(read.nextSequence_), {}},
        {"receivedSequence", number(read.receivedSequence_), {}},
        {"producerWatermarks",
         [&] {
           // Small: read as a tree, where null is absent.
           const json::Value value = json::parse(reader.valueText());
           if (value.is_null()) return;
           read.producerWatermarks_ = cloudwire::readList(value, CloudLearningProducerWatermark::fromJson);
         },
         {}},
        {"modelVersion", number(read.modelVersion_), {}},
        {"terms", [&] { readMapInto(reader, read.terms_, cloudwire::readTerm); }, {}},
        {"cloudTermGenerations", generations(read.cloudTermGenerations_), {}},
        {"termGenerations", generations(read.termGenerations_), {}},
        {"observations",
         [&] { json::readArray(reader, [&] { read.observations_.push_back(CloudLearningEvent::readJson(reader)); }); },
         {}},
    };
    json::readFields(reader, fields);
    // Reported in the record's own order, as a reader of the whole tree would.
    for (const json::Field& field : fields) {
      if (field.key == "producerWatermarks") {
        field.member.take();
      } else {
        field.member.require();
      }
    }
    return read;
  });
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

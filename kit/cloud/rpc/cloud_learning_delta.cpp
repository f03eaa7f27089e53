#include "kit/cloud/rpc/cloud_learning_delta.h"

#include "kit/cloud/rpc/wire_json.h"

namespace quillix {

std::string cloudLearningTermKey(CloudLearningLayout layout, std::string_view reading, std::string_view text) {
  std::string id(rawValue(layout));
  id += '\x1F';
  id += reading;
  id += '\x1F';
  id += text;
  return id;
}

std::string CloudLearningTerm::id() const { return cloudLearningTermKey(layout, reading, text); }

CloudLearningTerm CloudLearningTerm::fromJson(const json::Value& value) {
  // The keys a term shares with a tombstone come first.
  const auto named = CloudLearningTombstone::fromJson(value);
  CloudLearningTerm term{named.reading, named.text, named.layout, named.termGeneration, 0, false};
  term.weight = json::read<std::int64_t>(value, "weight");
  term.pinned = json::read<bool>(value, "pinned");
  return term;
}

json::Value toJson(const CloudLearningTerm& term) {
  return {{"reading", term.reading},
          {"text", term.text},
          {"layout", rawValue(term.layout)},
          {"term_generation", term.termGeneration},
          {"weight", term.weight},
          {"pinned", term.pinned}};
}

std::string CloudLearningTombstone::id() const { return cloudLearningTermKey(layout, reading, text); }

CloudLearningTombstone CloudLearningTombstone::fromJson(const json::Value& value) {
  CloudLearningTombstone tombstone;
  tombstone.reading = json::read<std::string>(value, "reading");
  tombstone.text = json::read<std::string>(value, "text");
  tombstone.layout = readCloudLearningLayout(json::member(value, "layout"));
  tombstone.termGeneration = json::read<std::uint64_t>(value, "term_generation");
  return tombstone;
}

json::Value toJson(const CloudLearningTombstone& tombstone) {
  return {{"reading", tombstone.reading},
          {"text", tombstone.text},
          {"layout", rawValue(tombstone.layout)},
          {"term_generation", tombstone.termGeneration}};
}

CloudLearningWatermark CloudLearningWatermark::fromJson(const json::Value& value) {
  CloudLearningWatermark watermark;
  watermark.deviceID = json::read<encoding::Uuid>(value, "device_id");
  watermark.installationID = json::read<encoding::Uuid>(value, "installation_id");
  watermark.consentVersion = json::read<std::uint64_t>(value, "consent_version");
  watermark.deviceSeq = json::read<std::uint64_t>(value, "device_seq");
  return watermark;
}

json::Value toJson(const CloudLearningWatermark& watermark) {
  return {{"device_id", watermark.deviceID.text()},
          {"installation_id", watermark.installationID.text()},
          {"consent_version", watermark.consentVersion},
          {"device_seq", watermark.deviceSeq}};
}

CloudLearningProducerWatermark CloudLearningProducerWatermark::fromJson(const json::Value& value) {
  CloudLearningProducerWatermark watermark;
  watermark.producerID = json::read<encoding::Uuid>(value, "producer_id");
  watermark.producerRevision = json::read<std::uint64_t>(value, "producer_revision");
  watermark.componentDigest = json::read<std::string>(value, "component_digest");
  return watermark;
}

json::Value toJson(const CloudLearningProducerWatermark& watermark) {
  return {{"producer_id", watermark.producerID.text()},
          {"producer_revision", watermark.producerRevision},
          {"component_digest", watermark.componentDigest}};
}

CloudLearningDelta CloudLearningDelta::fromJson(const json::Value& value) {
  CloudLearningDelta delta;
  delta.generation = json::read<std::uint64_t>(value, "generation");
  delta.fromVersion = json::read<std::uint64_t>(value, "from_version");
  delta.toVersion = json::read<std::uint64_t>(value, "to_version");
  delta.algorithmVersion = json::read<std::string>(value, "algorithm_version");
  delta.producerWatermarks = cloudwire::readOptional(value, "producer_watermarks", [](const json::Value& list) {
    return cloudwire::readList(list, CloudLearningProducerWatermark::fromJson);
  });
  delta.upserts = cloudwire::readList(json::member(value, "upserts"), CloudLearningTerm::fromJson);
  delta.tombstones = cloudwire::readList(json::member(value, "tombstones"), CloudLearningTombstone::fromJson);
  delta.watermarks = cloudwire::readList(json::member(value, "watermarks"), CloudLearningWatermark::fromJson);
  delta.modelSHA256 = json::read<std::string>(value, "model_sha256");
  delta.hasMore = json::read<bool>(value, "has_more");
  return delta;
}

json::Value toJson(const CloudLearningDelta& delta) {
  json::Value value = {{"generation", delta.generation},
                       {"from_version", delta.fromVersion},
                       {"to_version", delta.toVersion},
                       {"algorithm_version", delta.algorithmVersion},
                       {"upserts", cloudwire::listToJson(delta.upserts)},
                       {"tombstones", cloudwire::listToJson(delta.tombstones)},
                       {"watermarks", cloudwire::listToJson(delta.watermarks)},
                       {"model_sha256", delta.modelSHA256},
                       {"has_more", delta.hasMore}};
  if (delta.producerWatermarks) value["producer_watermarks"] = cloudwire::listToJson(*delta.producerWatermarks);
  return value;
}

}  // namespace quillix

#include "kit/learning/publication/learning_delta_checkpoint.h"

#include "kit/learning/archive/record_json.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

json::Value digestsJson(const LearningDeltaCheckpoint::Digests& digests) {
  json::Value object = json::Value::object();
  for (const auto& [key, digest] : digests) object[key] = encoding::base64(digest);
  return object;
}

LearningDeltaCheckpoint::Digests digestsFromJson(const json::Value& value) {
  LearningDeltaCheckpoint::Digests digests;
  for (const auto& [key, digest] : json::asObject(value).items()) digests.emplace(key, json::read<Bytes>(digest));
  return digests;
}

}  // namespace

json::Value LearningDeltaCheckpoint::toJson() const {
  json::Value object{{"version", version}, {"group", group.text()}, {"epoch", epoch}, {"entries", digestsJson(entries)}};
  if (personalDigest) object["personalDigest"] = encoding::base64(*personalDigest);
  if (personalEntries) object["personalEntries"] = digestsJson(*personalEntries);
  return object;
}

LearningDeltaCheckpoint LearningDeltaCheckpoint::fromJson(const json::Value& value) {
  LearningDeltaCheckpoint checkpoint;
  checkpoint.version = json::read<std::int64_t>(value, "version");
  checkpoint.group = json::read<encoding::Uuid>(value, "group");
  checkpoint.epoch = json::read<std::uint64_t>(value, "epoch");
  checkpoint.entries = digestsFromJson(json::member(value, "entries"));
  checkpoint.personalDigest = json::readIfPresent<Bytes>(value, "personalDigest");
  if (const auto* personal = json::findMember(value, "personalEntries")) {
    checkpoint.personalEntries = digestsFromJson(*personal);
  }
  return checkpoint;
}

LearningDeltaCheckpoint LearningDeltaCheckpoint::decode(ByteView stored) {
  return fromJson(json::parseMembers(stored, {"version", "group", "epoch", "entries", "personalDigest", "personalEntries"}));
}

}  // namespace quillix

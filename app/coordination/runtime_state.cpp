#include "app/coordination/runtime_state.h"

#include "kit/learning/input_data_error.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

json::Value RuntimeState::toJson() const {
  json::Value value = {{"version", formatVersion}, {"journal", encoding::base64(journal)}, {"recency", recency.toJson()}};
  if (group) value["group"] = group->text();
  if (membershipEpoch) value["membershipEpoch"] = *membershipEpoch;
  if (completedNativeNonce) value["completedNativeNonce"] = completedNativeNonce->text();
  if (personalEpoch) value["personalEpoch"] = *personalEpoch;
  return value;
}

Bytes RuntimeState::encoded() const {
  Bytes bytes = bytesOf(json::write(toJson()));
  if (bytes.size() > byteLimit) fail(InputDataError::oversized);
  return bytes;
}

RuntimeState RuntimeState::decode(ByteView bytes) {
  if (bytes.size() > byteLimit) fail(InputDataError::oversized);
  return fromJson(json::parseMembers(bytes, {"version", "journal",
                                             {"recency", json::Kept::object, RecencyCoordinator::Persisted::readMembers},
                                             "group", "membershipEpoch", "completedNativeNonce", "personalEpoch"}));
}

RuntimeState RuntimeState::fromJson(const json::Value& value) {
  json::asObject(value);
  if (json::read<std::int64_t>(value, "version") != formatVersion) fail(InputDataError::incompatibleSchema);
  RuntimeState state;
  state.journal = json::read<Bytes>(value, "journal");
  state.recency = RecencyCoordinator::Persisted::fromJson(json::member(value, "recency"));
  state.group = json::readIfPresent<encoding::Uuid>(value, "group");
  state.membershipEpoch = json::readIfPresent<std::uint64_t>(value, "membershipEpoch");
  state.completedNativeNonce = json::readIfPresent<encoding::Uuid>(value, "completedNativeNonce");
  state.personalEpoch = json::readIfPresent<std::string>(value, "personalEpoch");
  return state;
}

}  // namespace quillix

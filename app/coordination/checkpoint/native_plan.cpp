#include "app/coordination/checkpoint/native_plan.h"

#include "platform/encoding/base64.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

Bytes NativePlan::encoded() const {
  json::Value value = {{"version", version},
                       {"profile", profile.toJson()},
                       {"nonce", nonce.text()},
                       {"personalEpoch", personalEpoch},
                       {"runtimeVersion", runtimeVersion.toJson()},
                       {"legacyVersion", legacyVersion.toJson()},
                       {"journal", encoding::base64(journal)},
                       {"recency", recency.toJson()},
                       {"originalPending", originalPending},
                       {"requiresImport", requiresImport}};
  if (group) value["group"] = group->text();
  if (membershipEpoch) value["membershipEpoch"] = *membershipEpoch;
  return bytesOf(json::write(value));
}

NativePlan NativePlan::decode(ByteView bytes) {
  const json::Value value = json::parseMembers(
      bytes, {"version", "profile", "nonce", "personalEpoch", "runtimeVersion", "legacyVersion", "journal", "recency",
              "group", "membershipEpoch", "originalPending", "requiresImport"});
  json::asObject(value);
  return {.version = json::read<std::int64_t>(value, "version"),
          .profile = LearningCapacityReference::fromJson(json::member(value, "profile")),
          .nonce = json::read<encoding::Uuid>(value, "nonce"),
          .personalEpoch = json::read<std::string>(value, "personalEpoch"),
          .runtimeVersion = ObservationFileVersion::fromJson(json::member(value, "runtimeVersion")),
          .legacyVersion = ObservationFileVersion::fromJson(json::member(value, "legacyVersion")),
          .journal = json::read<Bytes>(value, "journal"),
          .recency = RecencyCoordinator::Persisted::fromJson(json::member(value, "recency")),
          .group = json::readIfPresent<encoding::Uuid>(value, "group"),
          .membershipEpoch = json::readIfPresent<std::uint64_t>(value, "membershipEpoch"),
          .originalPending = json::read<bool>(value, "originalPending"),
          .requiresImport = json::read<bool>(value, "requiresImport")};
}

}  // namespace quillix

#include "kit/learning/recency/recent_learning_archive.h"

#include "kit/learning/input_data_error.h"
#include "kit/learning/learning_capacity_reference.h"
#include "kit/learning/recency/recency_json.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::int64_t legacyVersion = 2;
constexpr std::int64_t profiledVersion = 3;

bool isLegacy(const LearningCapacityProfile& profile) { return profile == LearningCapacityProfiles::legacy5000(); }

}  // namespace

RecentLearningArchive::RecentLearningArchive(std::vector<RecentLearningEntry> entries_,
                                             std::optional<PersonalLexiconSync> personalLexicon_,
                                             const LearningCapacityProfile& capacityProfile)
    : version(isLegacy(capacityProfile) ? legacyVersion : profiledVersion),
      schemaID(schema),
      algorithmVersion(algorithm),
      entries(std::move(entries_)),
      personalLexicon(std::move(personalLexicon_)),
      capacityProfile_(capacityProfile) {}

json::Value RecentLearningArchive::toJson() const {
  const auto& profile = LearningCapacityProfiles::require(capacityProfile_.id(), capacityProfile_.version());
  if (version != (isLegacy(profile) ? legacyVersion : profiledVersion)) fail(InputDataError::incompatibleSchema);
  json::Value list = json::Value::array();
  for (const auto& entry : entries) list.push_back(quillix::toJson(entry));
  json::Value object = json::Value::object();
  object["version"] = version;
  object["schemaID"] = schemaID;
  object["algorithmVersion"] = algorithmVersion;
  object["entries"] = std::move(list);
  if (personalLexicon) object["personalLexicon"] = quillix::toJson(*personalLexicon);
  if (!isLegacy(profile)) object["capacity_profile"] = LearningCapacityReference(profile).toJson();
  return object;
}

Bytes RecentLearningArchive::encoded() const { return bytesOf(json::write(toJson())); }

RecentLearningArchive RecentLearningArchive::fromJson(const json::Value& value) {
  const auto version = json::read<std::int64_t>(value, "version");
  auto schemaID = json::read<std::string>(value, "schemaID");
  const auto algorithmVersion = json::read<std::int64_t>(value, "algorithmVersion");
  const LearningCapacityProfile* profile = nullptr;
  if (version == profiledVersion) {
    profile = &LearningCapacityReference::fromJson(json::member(value, "capacity_profile")).resolved();
    if (*profile != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
  } else if (version == legacyVersion) {
    if (json::findMember(value, "capacity_profile") != nullptr) fail(InputDataError::incompatibleSchema);
    profile = &LearningCapacityProfiles::legacy5000();
  } else {
    fail(InputDataError::incompatibleSchema);
  }
  std::vector<RecentLearningEntry> entries;
  const auto& list = json::asArray(json::member(value, "entries"));
  entries.reserve(list.size());
  for (const auto& item : list) entries.push_back(quillix::fromJson<RecentLearningEntry>(item));
  std::optional<PersonalLexiconSync> personalLexicon;
  if (const auto* set = json::findMember(value, "personalLexicon")) {
    personalLexicon = quillix::fromJson<PersonalLexiconSync>(*set);
  }
  RecentLearningArchive archive(std::move(entries), std::move(personalLexicon), *profile);
  archive.schemaID = std::move(schemaID);
  archive.algorithmVersion = algorithmVersion;
  return archive;
}

RecentLearningArchive RecentLearningArchive::decode(ByteView bytes) { return fromJson(json::parse(bytes)); }

}  // namespace quillix

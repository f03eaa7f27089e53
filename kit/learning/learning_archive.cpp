#include "kit/learning/learning_archive.h"

#include "kit/learning/input_data_error.h"
#include "kit/learning/learning_capacity_reference.h"
#include "kit/learning/record_json.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::int64_t legacyVersion = 1;
constexpr std::int64_t profiledVersion = 2;

bool isLegacy(const LearningCapacityProfile& profile) { return profile == LearningCapacityProfiles::legacy5000(); }

}  // namespace

LearningArchive::LearningArchive(std::vector<LearningEntry> entries_, std::optional<PersonalLexiconSync> personalLexicon_,
                                 const LearningCapacityProfile& capacityProfile)
    : version(isLegacy(capacityProfile) ? legacyVersion : profiledVersion),
      schemaID(schema),
      entries(std::move(entries_)),
      personalLexicon(std::move(personalLexicon_)),
      capacityProfile_(capacityProfile) {}

json::Value LearningArchive::toJson() const {
  const auto& profile = LearningCapacityProfiles::require(capacityProfile_.id(), capacityProfile_.version());
  if (version != (isLegacy(profile) ? legacyVersion : profiledVersion)) fail(InputDataError::incompatibleSchema);
  json::Value list = json::Value::array();
  for (const auto& entry : entries) list.push_back(quillix::toJson(entry));
  json::Value object{{"version", version}, {"schemaID", schemaID}, {"entries", std::move(list)}};
  if (personalLexicon) object["personalLexicon"] = quillix::toJson(*personalLexicon);
  if (!isLegacy(profile)) object["capacity_profile"] = LearningCapacityReference(profile).toJson();
  return object;
}

Bytes LearningArchive::encoded() const { return bytesOf(json::write(toJson())); }

LearningArchive LearningArchive::fromJson(const json::Value& value) {
  const auto version = json::read<std::int64_t>(value, "version");
  auto schemaID = json::read<std::string>(value, "schemaID");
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
  std::vector<LearningEntry> entries;
  const auto& list = json::asArray(json::member(value, "entries"));
  entries.reserve(list.size());
  for (const auto& item : list) entries.push_back(quillix::fromJson<LearningEntry>(item));
  std::optional<PersonalLexiconSync> personalLexicon;
  if (const auto* set = json::findMember(value, "personalLexicon")) personalLexicon = quillix::fromJson<PersonalLexiconSync>(*set);
  LearningArchive archive(std::move(entries), std::move(personalLexicon), *profile);
  archive.schemaID = std::move(schemaID);
  return archive;
}

LearningArchive LearningArchive::decode(ByteView bytes) { return fromJson(json::parse(bytes)); }

}  // namespace quillix

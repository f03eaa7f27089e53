#include "kit/learning/learning_archive.h"

#include "kit/learning/archive_profile.h"
#include "kit/learning/record_json.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr ArchiveProfileVersions versions{1, 2};

}  // namespace

LearningArchive::LearningArchive(std::vector<LearningEntry> entries_, std::optional<PersonalLexiconSync> personalLexicon_,
                                 const LearningCapacityProfile& capacityProfile)
    : version(versions.versionFor(capacityProfile)),
      schemaID(schema),
      entries(std::move(entries_)),
      personalLexicon(std::move(personalLexicon_)),
      capacityProfile_(capacityProfile) {}

json::Value LearningArchive::toJson() const {
  json::Value list = json::Value::array();
  for (const auto& entry : entries) list.push_back(quillix::toJson(entry));
  json::Value object{{"version", version}, {"schemaID", schemaID}, {"entries", std::move(list)}};
  if (personalLexicon) object["personalLexicon"] = quillix::toJson(*personalLexicon);
  versions.write(object, version, capacityProfile_);
  return object;
}

Bytes LearningArchive::encoded() const { return bytesOf(json::write(toJson())); }

LearningArchive LearningArchive::fromJson(const json::Value& value) {
  const auto version = json::read<std::int64_t>(value, "version");
  auto schemaID = json::read<std::string>(value, "schemaID");
  const LearningCapacityProfile* profile = &versions.read(value, version);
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

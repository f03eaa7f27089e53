#include "kit/learning/recency/recent_learning_archive.h"

#include "kit/learning/archive_profile.h"
#include "kit/learning/recency/recency_json.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr ArchiveProfileVersions versions{2, 3};

}  // namespace

RecentLearningArchive::RecentLearningArchive(std::vector<RecentLearningEntry> entries_,
                                             std::optional<PersonalLexiconSync> personalLexicon_,
                                             const LearningCapacityProfile& capacityProfile)
    : version(versions.versionFor(capacityProfile)),
      schemaID(schema),
      algorithmVersion(algorithm),
      entries(std::move(entries_)),
      personalLexicon(std::move(personalLexicon_)),
      capacityProfile_(capacityProfile) {}

json::Value RecentLearningArchive::toJson() const {
  json::Value list = json::Value::array();
  for (const auto& entry : entries) list.push_back(quillix::toJson(entry));
  json::Value object = json::Value::object();
  object["version"] = version;
  object["schemaID"] = schemaID;
  object["algorithmVersion"] = algorithmVersion;
  object["entries"] = std::move(list);
  if (personalLexicon) object["personalLexicon"] = quillix::toJson(*personalLexicon);
  versions.write(object, version, capacityProfile_);
  return object;
}

Bytes RecentLearningArchive::encoded() const { return bytesOf(json::write(toJson())); }

RecentLearningArchive RecentLearningArchive::fromJson(const json::Value& value) {
  const auto version = json::read<std::int64_t>(value, "version");
  auto schemaID = json::read<std::string>(value, "schemaID");
  const auto algorithmVersion = json::read<std::int64_t>(value, "algorithmVersion");
  const LearningCapacityProfile* profile = &versions.read(value, version);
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

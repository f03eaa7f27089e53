#include "kit/learning/recency/recent_learning_archive.h"

#include "kit/learning/archive/record_reading.h"
#include "kit/learning/capacity/archive_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/recency/recency_json.h"
#include "platform/failure.h"
#include "platform/json/json_stream_read.h"

namespace quillix {
namespace {

constexpr ArchiveProfileVersions versions{2, 3};

}  // namespace

RecentLearningArchive::RecentLearningArchive(std::vector<RecentLearningEntry> entries_,
                                             std::optional<PersonalLexiconSync> personalLexicon_,
                                             const LearningCapacityProfile& capacityProfile)
    : version(versionFor(capacityProfile)),
      schemaID(schema),
      algorithmVersion(algorithm),
      entries(std::move(entries_)),
      personalLexicon(std::move(personalLexicon_)),
      capacityProfile_(capacityProfile) {}

std::int64_t RecentLearningArchive::versionFor(const LearningCapacityProfile& profile) {
  return versions.versionFor(profile);
}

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

RecentLearningArchive RecentLearningArchive::decode(ByteView bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return json::decodeStrictly(text, [](json::Reader& reader) {
    std::int64_t version = 0;
    std::string schemaID;
    std::int64_t algorithmVersion = 0;
    std::optional<LearningCapacityReference> reference;
    std::vector<RecentLearningEntry> entries;
    std::optional<PersonalLexiconSync> personalLexicon;
    json::Field fields[] = {
        {"version", [&] { version = json::next<std::int64_t>(reader); }, {}},
        {"schemaID", [&] { schemaID = json::next<std::string>(reader); }, {}},
        {"algorithmVersion", [&] { algorithmVersion = json::next<std::int64_t>(reader); }, {}},
        {"capacity_profile", [&] { reference = readCapacityReference(reader); }, {}},
        {"entries", [&] { json::readArray(reader, [&] { entries.push_back(readRecentLearningEntry(reader)); }); }, {}},
        {"personalLexicon", [&] { personalLexicon = readPersonalLexiconSync(reader); }, {}},
    };
    json::readFields(reader, fields);
    const auto& [versionField, schemaField, algorithmField, profileField, entriesField, lexiconField] = fields;
    versionField.member.require();
    schemaField.member.require();
    algorithmField.member.require();
    if (version == versions.profiled) {
      profileField.member.require();
    } else if (profileField.member.present) {
      fail(InputDataError::incompatibleSchema);
    }
    const LearningCapacityProfile& profile = versions.resolve(version, reference ? &*reference : nullptr);
    entriesField.member.require();
    lexiconField.member.take();
    RecentLearningArchive archive(std::move(entries), std::move(personalLexicon), profile);
    archive.schemaID = std::move(schemaID);
    archive.algorithmVersion = algorithmVersion;
    return archive;
  });
}

}  // namespace quillix

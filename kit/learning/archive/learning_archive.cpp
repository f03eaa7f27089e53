#include "kit/learning/archive/learning_archive.h"

#include <limits>

#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/archive/record_reading.h"
#include "kit/learning/capacity/archive_profile.h"
#include "kit/learning/capacity/learning_capacity_reference.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"
#include "platform/json/json_stream_read.h"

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

const LearningCapacityProfile& LearningArchive::writableProfile() const {
  return versions.writable(version, capacityProfile_);
}

json::Value LearningArchive::toJson() const {
  json::Value list = json::Value::array();
  for (const auto& entry : entries) list.push_back(quillix::toJson(entry));
  json::Value object{{"version", version}, {"schemaID", schemaID}, {"entries", std::move(list)}};
  if (personalLexicon) object["personalLexicon"] = quillix::toJson(*personalLexicon);
  versions.write(object, version, capacityProfile_);
  return object;
}

Bytes LearningArchive::encoded() const {
  const auto& profile = writableProfile();
  json::TextSink sink(std::numeric_limits<std::size_t>::max(), [] {});
  writeArchive(
      sink, {version, schemaID, std::nullopt}, [&](auto write) { for (const auto& entry : entries) write(entry); }, personalLexicon,
      profile);
  return bytesOf(sink.text());
}

LearningArchive LearningArchive::decode(ByteView bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return json::decodeStrictly(text, [](json::Reader& reader) {
    std::int64_t version = 0;
    std::string schemaID;
    std::optional<LearningCapacityReference> reference;
    std::vector<LearningEntry> entries;
    std::optional<PersonalLexiconSync> personalLexicon;
    json::Field fields[] = {
        {"version", [&] { version = json::next<std::int64_t>(reader); }, {}},
        {"schemaID", [&] { schemaID = json::next<std::string>(reader); }, {}},
        {"capacity_profile", [&] { reference = readCapacityReference(reader); }, {}},
        {"entries", [&] { json::readArray(reader, [&] { entries.push_back(readLearningEntry(reader)); }); }, {}},
        {"personalLexicon", [&] { personalLexicon = readPersonalLexiconSync(reader); }, {}},
    };
    json::readFields(reader, fields);
    const auto& [versionField, schemaField, profileField, entriesField, lexiconField] = fields;
    versionField.member.require();
    schemaField.member.require();
    if (version == versions.profiled) {
      profileField.member.require();
    } else if (profileField.member.present) {
      fail(InputDataError::incompatibleSchema);
    }
    const LearningCapacityProfile* profile = &versions.resolve(version, reference ? &*reference : nullptr);
    entriesField.member.require();
    lexiconField.member.take();
    LearningArchive archive(std::move(entries), std::move(personalLexicon), *profile);
    archive.schemaID = std::move(schemaID);
    return archive;
  });
}

}  // namespace quillix

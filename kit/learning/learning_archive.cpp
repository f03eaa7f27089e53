#include "kit/learning/learning_archive.h"

#include <limits>

#include "kit/learning/archive_writing.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/learning_capacity_reference.h"
#include "kit/learning/record_json.h"
#include "kit/learning/record_reading.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"
#include "platform/json/json_stream_read.h"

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

const LearningCapacityProfile& LearningArchive::writableProfile() const {
  const auto& profile = LearningCapacityProfiles::require(capacityProfile_.id(), capacityProfile_.version());
  if (version != (isLegacy(profile) ? legacyVersion : profiledVersion)) fail(InputDataError::incompatibleSchema);
  return profile;
}

json::Value LearningArchive::toJson() const {
  const auto& profile = writableProfile();
  json::Value list = json::Value::array();
  for (const auto& entry : entries) list.push_back(quillix::toJson(entry));
  json::Value object{{"version", version}, {"schemaID", schemaID}, {"entries", std::move(list)}};
  if (personalLexicon) object["personalLexicon"] = quillix::toJson(*personalLexicon);
  if (!isLegacy(profile)) object["capacity_profile"] = LearningCapacityReference(profile).toJson();
  return object;
}

Bytes LearningArchive::encoded() const {
  const auto& profile = writableProfile();
  json::TextSink sink(std::numeric_limits<std::size_t>::max(), [] {});
  writeArchive(
      sink, version, schemaID, [&](auto write) { for (const auto& entry : entries) write(entry); }, personalLexicon,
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
        {"entries",
         [&] {
           json::requireKind(reader, json::Reader::Kind::array);
           reader.beginArray();
           // Entries count in document order: the first that fails is the
           // failure, and what follows it is read for its syntax alone.
           std::exception_ptr failure;
           while (reader.nextElement()) {
             if (failure) {
               reader.skip();
             } else {
               failure = json::readOrKeepFailure(reader, [&] { entries.push_back(readLearningEntry(reader)); });
             }
           }
           if (failure) std::rethrow_exception(failure);
         },
         {}},
        {"personalLexicon", [&] { personalLexicon = readPersonalLexiconSync(reader); }, {}},
    };
    json::readFields(reader, fields);
    const auto& [versionField, schemaField, profileField, entriesField, lexiconField] = fields;
    versionField.member.require();
    schemaField.member.require();
    const LearningCapacityProfile* profile = nullptr;
    if (version == profiledVersion) {
      profileField.member.require();
      profile = &reference->resolved();
      if (*profile != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
    } else if (version == legacyVersion) {
      if (profileField.member.present) fail(InputDataError::incompatibleSchema);
      profile = &LearningCapacityProfiles::legacy5000();
    } else {
      fail(InputDataError::incompatibleSchema);
    }
    entriesField.member.require();
    lexiconField.member.take();
    LearningArchive archive(std::move(entries), std::move(personalLexicon), *profile);
    archive.schemaID = std::move(schemaID);
    return archive;
  });
}

}  // namespace quillix

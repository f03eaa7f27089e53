#include "kit/learning/archive/record_reading.h"

#include "platform/failure.h"
#include "platform/json/json_error.h"

namespace quillix {

using json::next;

LogicalVersion readLogicalVersion(json::Reader& reader) {
  LogicalVersion version;
  json::Field fields[] = {
      {"sequence", [&] { version.sequence = next<std::uint64_t>(reader); }, {}},
      {"device", [&] { version.device = next<std::string>(reader); }, {}},
  };
  json::readFields(reader, fields);
  for (const auto& field : fields) field.member.require();
  return version;
}

LearningEntry readLearningEntry(json::Reader& reader, std::size_t deviceLimit) {
  LearningEntry entry;
  // A device more than the limit keeps the map one past it: enough to fail.
  const std::size_t kept = deviceLimit == std::numeric_limits<std::size_t>::max() ? deviceLimit : deviceLimit + 1;
  json::Field fields[] = {
      {"reading", [&] { entry.reading = next<std::string>(reader); }, {}},
      {"text", [&] { entry.text = next<std::string>(reader); }, {}},
      {"generation", [&] { entry.generation = next<std::uint64_t>(reader); }, {}},
      {"deleted", [&] { entry.deleted = next<bool>(reader); }, {}},
      {"counts", [&] { entry.counts = readCounts<decltype(entry.counts)>(reader, kept); }, {}},
      {"pinned", [&] { entry.pinned = next<bool>(reader); }, {}},
      {"pinVersion", [&] { entry.pinVersion = readLogicalVersion(reader); }, {}},
  };
  json::readFields(reader, fields);
  for (const auto& field : fields) field.member.require();
  return entry;
}

PersonalLexiconEntry readPersonalLexiconEntry(json::Reader& reader) {
  PersonalLexiconEntry entry;
  std::string kind;
  json::Field fields[] = {
      {"id", [&] { entry.id = next<encoding::Uuid>(reader); }, {}},
      {"kind", [&] { kind = next<std::string>(reader); }, {}},
      {"text", [&] { entry.text = next<std::string>(reader); }, {}},
      {"trigger", [&] { entry.trigger = next<std::string>(reader); }, {}},
  };
  json::readFields(reader, fields);
  fields[0].member.require();
  fields[1].member.require();
  const auto named = PersonalLexiconEntry::kindNamed(kind);
  if (!named) fail(json::JsonError::invalidValue);
  entry.kind = *named;
  fields[2].member.require();
  fields[3].member.require();
  return entry;
}

namespace {

PersonalLexiconSync::Record readPersonalLexiconRecord(json::Reader& reader) {
  PersonalLexiconSync::Record record;
  json::Field fields[] = {
      {"entry", [&] { record.entry = readPersonalLexiconEntry(reader); }, {}},
      {"deleted", [&] { record.deleted = next<bool>(reader); }, {}},
      {"revision", [&] { record.revision = readLogicalVersion(reader); }, {}},
      {"created", [&] { record.created = readLogicalVersion(reader); }, {}},
  };
  json::readFields(reader, fields);
  for (const auto& field : fields) field.member.require();
  return record;
}

}  // namespace

PersonalLexiconSync readPersonalLexiconSync(json::Reader& reader) {
  PersonalLexiconSync set;
  json::Field fields[] = {
      {"version", [&] { set.version = next<std::int64_t>(reader); }, {}},
      {"records",
       [&] {
         json::readMap(reader, [&](const std::string& key) { set.records.emplace(key, readPersonalLexiconRecord(reader)); });
       },
       {}},
  };
  json::readFields(reader, fields);
  for (const auto& field : fields) field.member.require();
  return set;
}

LearningCapacityReference readCapacityReference(json::Reader& reader) {
  LearningCapacityReference reference("", 0);
  json::Field fields[] = {
      {"profile_id", [&] { reference.profileID = next<std::string>(reader); }, {}},
      {"profile_version", [&] { reference.profileVersion = next<std::int64_t>(reader); }, {}},
  };
  json::readFields(reader, fields);
  for (const auto& field : fields) field.member.require();
  reference.resolved();
  return reference;
}

}  // namespace quillix

#include "kit/learning/record_json.h"

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {

json::Value toJson(const LogicalVersion& version) {
  return {{"sequence", version.sequence}, {"device", version.device}};
}

template <>
LogicalVersion fromJson<LogicalVersion>(const json::Value& value) {
  return {json::read<std::uint64_t>(value, "sequence"), json::read<std::string>(value, "device")};
}

json::Value toJson(const LearningEntry& entry) {
  // Member by member: an archive holds up to ten thousand of these.
  json::Value object = json::Value::object();
  object["reading"] = entry.reading;
  object["text"] = entry.text;
  object["generation"] = entry.generation;
  object["deleted"] = entry.deleted;
  object["counts"] = countsToJson(entry.counts);
  object["pinned"] = entry.pinned;
  object["pinVersion"] = toJson(entry.pinVersion);
  return object;
}

template <>
LearningEntry fromJson<LearningEntry>(const json::Value& value) {
  LearningEntry entry;
  entry.reading = json::read<std::string>(value, "reading");
  entry.text = json::read<std::string>(value, "text");
  entry.generation = json::read<std::uint64_t>(value, "generation");
  entry.deleted = json::read<bool>(value, "deleted");
  entry.counts = countsFromJson<decltype(entry.counts)>(json::member(value, "counts"));
  entry.pinned = json::read<bool>(value, "pinned");
  entry.pinVersion = fromJson<LogicalVersion>(json::member(value, "pinVersion"));
  return entry;
}

json::Value toJson(const PersonalLexiconEntry& entry) {
  return {{"id", entry.id.text()},
          {"kind", PersonalLexiconEntry::kindName(entry.kind)},
          {"text", entry.text},
          {"trigger", entry.trigger}};
}

template <>
PersonalLexiconEntry fromJson<PersonalLexiconEntry>(const json::Value& value) {
  PersonalLexiconEntry entry;
  entry.id = json::read<encoding::Uuid>(value, "id");
  const auto kind = json::read<std::string>(value, "kind");
  if (kind == PersonalLexiconEntry::kindName(PersonalLexiconEntry::Kind::word)) {
    entry.kind = PersonalLexiconEntry::Kind::word;
  } else if (kind == PersonalLexiconEntry::kindName(PersonalLexiconEntry::Kind::phrase)) {
    entry.kind = PersonalLexiconEntry::Kind::phrase;
  } else {
    fail(json::JsonError::invalidValue);
  }
  entry.text = json::read<std::string>(value, "text");
  entry.trigger = json::read<std::string>(value, "trigger");
  return entry;
}

json::Value toJson(const PersonalLexiconSync::Record& record) {
  return {{"entry", toJson(record.entry)},
          {"deleted", record.deleted},
          {"revision", toJson(record.revision)},
          {"created", toJson(record.created)}};
}

template <>
PersonalLexiconSync::Record fromJson<PersonalLexiconSync::Record>(const json::Value& value) {
  return {fromJson<PersonalLexiconEntry>(json::member(value, "entry")), json::read<bool>(value, "deleted"),
          fromJson<LogicalVersion>(json::member(value, "revision")),
          fromJson<LogicalVersion>(json::member(value, "created"))};
}

json::Value toJson(const PersonalLexiconSync& set) {
  json::Value records = json::Value::object();
  for (const auto& [key, record] : set.records) records[key] = toJson(record);
  return {{"version", set.version}, {"records", std::move(records)}};
}

template <>
PersonalLexiconSync fromJson<PersonalLexiconSync>(const json::Value& value) {
  PersonalLexiconSync set;
  set.version = json::read<std::int64_t>(value, "version");
  for (const auto& [key, record] : json::asObject(json::member(value, "records")).items()) {
    set.records.emplace(key, fromJson<PersonalLexiconSync::Record>(record));
  }
  return set;
}

}  // namespace quillix

#include "kit/learning/archive/record_json.h"

namespace quillix {

json::Value toJson(const LogicalVersion& version) {
  return {{"sequence", version.sequence}, {"device", version.device}};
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

json::Value toJson(const PersonalLexiconEntry& entry) {
  return {{"id", entry.id.text()},
          {"kind", PersonalLexiconEntry::kindName(entry.kind)},
          {"text", entry.text},
          {"trigger", entry.trigger}};
}

json::Value toJson(const PersonalLexiconSync::Record& record) {
  return {{"entry", toJson(record.entry)},
          {"deleted", record.deleted},
          {"revision", toJson(record.revision)},
          {"created", toJson(record.created)}};
}

json::Value toJson(const PersonalLexiconSync& set) {
  json::Value records = json::Value::object();
  for (const auto& [key, record] : set.records) records[key] = toJson(record);
  return {{"version", set.version}, {"records", std::move(records)}};
}

}  // namespace quillix

#pragma once

#include "kit/learning/learning_entry.h"
#include "kit/learning/logical_version.h"
#include "kit/learning/personal_lexicon_sync.h"
#include "kit/lexicon/personal_lexicon_entry.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix {

// The JSON forms of the learning records. Readers check JSON types only
// (failing with the JSON reader's errors); callers validate the records.
json::Value toJson(const LogicalVersion& version);
json::Value toJson(const LearningEntry& entry);
json::Value toJson(const PersonalLexiconEntry& entry);
json::Value toJson(const PersonalLexiconSync::Record& record);
json::Value toJson(const PersonalLexiconSync& set);

template <typename Record>
Record fromJson(const json::Value& value);
template <> LogicalVersion fromJson<LogicalVersion>(const json::Value& value);
template <> LearningEntry fromJson<LearningEntry>(const json::Value& value);
template <> PersonalLexiconEntry fromJson<PersonalLexiconEntry>(const json::Value& value);
template <> PersonalLexiconSync::Record fromJson<PersonalLexiconSync::Record>(const json::Value& value);
template <> PersonalLexiconSync fromJson<PersonalLexiconSync>(const json::Value& value);

// An object of unsigned counts (per device, or per learned-word id).
template <typename Counts>
json::Value countsToJson(const Counts& counts) {
  json::Value object = json::Value::object();
  for (const auto& [key, count] : counts) object[key] = count;
  return object;
}

template <typename Counts>
Counts countsFromJson(const json::Value& value) {
  Counts counts;
  for (const auto& [key, count] : json::asObject(value).items()) counts.emplace(key, json::read<std::uint64_t>(count));
  return counts;
}

}  // namespace quillix

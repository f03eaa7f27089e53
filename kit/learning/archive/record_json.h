#pragma once

#include "kit/learning/model/learning_entry.h"
#include "kit/learning/model/logical_version.h"
#include "kit/learning/model/personal_lexicon_sync.h"
#include "kit/lexicon/personal/personal_lexicon_entry.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix {

// The JSON forms of the learning records, as written (record_reading.h
// reads them).
json::Value toJson(const LogicalVersion& version);
json::Value toJson(const LearningEntry& entry);
json::Value toJson(const PersonalLexiconEntry& entry);
json::Value toJson(const PersonalLexiconSync::Record& record);
json::Value toJson(const PersonalLexiconSync& set);

// An object of unsigned counts (per device, or per learned-word id).
template <typename Counts>
json::Value countsToJson(const Counts& counts) {
  json::Value object = json::Value::object();
  for (const auto& [key, count] : counts) object[key] = count;
  return object;
}

}  // namespace quillix

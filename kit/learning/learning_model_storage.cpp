#include "kit/learning/canonical_text.h"
#include "kit/learning/learning_capacity_reference.h"
#include "kit/learning/learning_model.h"
#include "kit/learning/record_json.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr const char* flatKeys[] = {"entries", "learningEnabled", "personalLexicon"};

}  // namespace

json::Value LearningModel::stored() const {
  validateStoredEntries();
  json::Value entries = json::Value::object();
  for (const auto& [key, entry] : entries_) entries[entry.id()] = toJson(entry);
  json::Value body{{"entries", std::move(entries)}, {"learningEnabled", learningEnabled_}};
  if (personalLexicon_) body["personalLexicon"] = toJson(*personalLexicon_);
  if (*capacityProfile_ == LearningCapacityProfiles::legacy5000()) return body;
  return {{"capacity_profile", LearningCapacityReference(*capacityProfile_).toJson()},
          {"profiled_model", std::move(body)}};
}

LearningModel LearningModel::fromStored(const json::Value& value) {
  LearningModel model;
  const json::Value* body = &json::asObject(value);
  if (const auto* reference = json::findMember(value, "capacity_profile")) {
    const auto& profile = LearningCapacityReference::fromJson(*reference).resolved();
    if (profile != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
    for (const char* key : flatKeys) {
      if (json::findMember(value, key) != nullptr) fail(InputDataError::incompatibleSchema);
    }
    body = &json::member(value, "profiled_model");
    model.capacityProfile_ = &profile;
  } else if (json::findMember(value, "profiled_model") != nullptr) {
    fail(InputDataError::incompatibleSchema);
  }
  for (const auto& [id, entry] : json::asObject(json::member(*body, "entries")).items()) {
    // Two keys that differ only in composition name one word.
    if (!model.entries_.emplace(canonicalText(id), fromJson<LearningEntry>(entry)).second) {
      fail(InputDataError::duplicateEntry);
    }
  }
  model.learningEnabled_ = json::read<bool>(*body, "learningEnabled");
  if (const auto* records = json::findMember(*body, "personalLexicon")) {
    model.personalLexicon_ = fromJson<PersonalLexiconSync>(*records);
  }
  model.validateStoredEntries();
  return model;
}

}  // namespace quillix
